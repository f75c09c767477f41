// Tags of a movie being saved, and the character ids given to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "swf/character.h"
#include "swf/format.h"
#include "swf/timeline.h"

namespace tevrano::swf {

// Tags of a movie being saved: small tags are gathered in owned buffers; picture data is
// referenced where it lies, so saving does not copy it.
class WriteContext {
  public:
    explicit WriteContext(int version) : version_(version) {}
    int version() const { return version_; }

    // Gives the character an id and defines it (and first what it depends on) unless
    // that is done already. Throws swf::Error for a sprite that contains itself or when
    // ids run out.
    uint16_t require(const Character* c);
    uint16_t idOf(const Character* c) const;

    // Where the next encoded tags go.
    std::vector<uint8_t>& out();
    // A tag whose body is `head` followed by `data`, which is not copied.
    void tagWithData(TagCode code, const std::vector<uint8_t>& head, const uint8_t* data, size_t n);
    // Control tags of one frame (no ShowFrame).
    void frameTags(std::vector<uint8_t>& out, const Frame& frame) const;

    struct Chunk {
        std::vector<uint8_t> owned;
        const uint8_t* ref = nullptr;
        size_t refSize = 0;
    };
    const std::vector<Chunk>& chunks() const { return chunks_; }
    // Bytes of all the tags so far.
    size_t size() const;

  private:
    int version_;
    std::vector<Chunk> chunks_;
    std::unordered_map<const Character*, uint16_t> ids_;
    std::unordered_map<const Character*, bool> inProgress_;
    uint32_t lastId_ = 0;
};

}  // namespace tevrano::swf
