// A small ActionScript compiler: timeline calls, trace of a literal and assignments of
// literals to variables, statements separated by semicolons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tevrano::swf {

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
    // Statements read back from a movie; the source is their text ("stop();\nx = 1;").
    explicit ActionScript(std::vector<Statement> statements);

    const std::vector<Statement>& statements() const { return statements_; }
    const std::string& source() const { return source_; }

    // Action records for the given SWF version, ending with the end-of-actions byte.
    // Throws swf::Error for what the version cannot express.
    std::vector<uint8_t> compile(int version) const;

  private:
    std::string source_;
    std::vector<Statement> statements_;
};

// An action the statements above cannot express, found while decoding.
struct SkippedAction {
    uint8_t code = 0;
    std::string name;  // "GetURL", or "unknown action 0xNN"
};

// The statements of compiled action records: what compile() writes for any version (two
// records from gotoAndPlay/gotoAndStop, pushes consumed by SetVariable or Trace). Anything
// else is left out and listed in `skipped`, with the pushes it would have consumed. Throws
// swf::Error for a record that runs past the end.
std::vector<Statement> decodeActions(const uint8_t* data, size_t size,
                                     std::vector<SkippedAction>& skipped);

}  // namespace tevrano::swf
