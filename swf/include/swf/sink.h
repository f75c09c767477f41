// Where a saved movie goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tevrano::swf {

class Sink {
  public:
    virtual ~Sink() = default;
    // Throws swf::Error on failure.
    virtual void write(const uint8_t* data, size_t n) = 0;
};

// An open file, written as it comes (Movie::saveFile picks the file and replaces the name).
class FileSink : public Sink {
  public:
    // Takes over an open file; `name` is used in messages.
    FileSink(std::FILE* f, const std::string& name);
    ~FileSink() override;
    void write(const uint8_t* data, size_t n) override;
    // Flushes and closes; throws swf::Error when the data could not be written.
    void close();

  private:
    std::string path_;
    std::FILE* f_ = nullptr;
};

class MemorySink : public Sink {
  public:
    void write(const uint8_t* data, size_t n) override {
        bytes.insert(bytes.end(), data, data + n);
    }
    std::vector<uint8_t> bytes;
};

}  // namespace tevrano::swf
