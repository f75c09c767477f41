// A small ActionScript compiler: timeline calls, trace of a literal and assignments of
// literals to variables, statements separated by semicolons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace swf {

struct Null {
    bool operator==(const Null&) const = default;
};
struct Undefined {
    bool operator==(const Undefined&) const = default;
};
using Literal = std::variant<double, std::string, bool, Null, Undefined>;

struct Statement {
    enum class Kind { Stop, Play, NextFrame, PrevFrame, GotoAndPlay, GotoAndStop, Assign, Trace };
    Kind kind = Kind::Stop;
    uint32_t frame = 0;  // GotoAndPlay / GotoAndStop: 1-based frame number
    std::string name;    // Assign: variable name
    Literal value;       // Assign / Trace
};

class ActionScript {
  public:
    ActionScript() = default;
    // Parses the text; throws swf::Error naming what could not be compiled and where.
    explicit ActionScript(std::string_view source);

    const std::vector<Statement>& statements() const { return statements_; }
    const std::string& source() const { return source_; }

    // Action records for the given SWF version, ending with the end-of-actions byte.
    // Throws swf::Error for what the version cannot express.
    std::vector<uint8_t> compile(int version) const;

  private:
    std::string source_;
    std::vector<Statement> statements_;
};

}  // namespace swf
