/*
 * Checks small scripts against the exact action bytes they must turn into, and checks the messages
 * for scripts that are refused. The helper that compiles runs both steps, parsing and encoding;
 * the one that collects messages only parses. In the expected bytes, an action code from 0x80 up
 * is followed by a two-byte length, low byte first, and a single 0x00 ends the whole list.
 */
#include <gtest/gtest.h>

#include <string>

#include "swf/actions.h"
#include "swf/error.h"

namespace swf = tevrano::swf;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compile(const char* src, int version = 6) {
    return swf::ActionScript(src).compile(version);
}

// Only constructs the script and never compiles it, so the refusals tested through it come before
// a SWF version is known. An accepted script gives empty text, in which no expected message part
// is found, so the test fails.
std::string failure(const char* src) {
    try {
        swf::ActionScript a(src);
    } catch (const swf::Error& e) {
        return e.what();
    }
    return "";
}

TEST(Actions, TimelineCalls) {
    EXPECT_EQ(compile("stop();"), (Bytes{0x07, 0x00}));
    EXPECT_EQ(compile("play()"), (Bytes{0x06, 0x00}));
    EXPECT_EQ(compile(" nextFrame ( ) ;\n\tprevFrame();;"), (Bytes{0x04, 0x05, 0x00}));
    // Frame numbers count from 1; the record holds the index from 0.
    EXPECT_EQ(compile("gotoAndPlay(5);"), (Bytes{0x81, 0x02, 0x00, 0x04, 0x00, 0x06, 0x00}));
    // Frame 300 has index 299, which is 0x012B, stored low byte first as 2B 01.
    EXPECT_EQ(compile("gotoAndStop(300);"), (Bytes{0x81, 0x02, 0x00, 0x2B, 0x01, 0x07, 0x00}));
    EXPECT_EQ(compile(""), (Bytes{0x00}));
    EXPECT_EQ(compile(" ; // nothing\n /* at all */ "), (Bytes{0x00}));
}

TEST(Actions, AssignmentsOfLiterals) {
    // Push "stopped", true; SetVariable.
    EXPECT_EQ(compile("\n\tstop();\n\tstopped=true;"),
              (Bytes{0x07, 0x96, 0x0B, 0x00, 0x00, 's', 't', 'o', 'p', 'p', 'e', 'd', 0x00, 0x05,
                     0x01, 0x1D, 0x00}));
    // The push is 8 bytes long: type 0 with "n" and its NUL (3), then type 7 with a 32-bit integer
    // (5). -7 is stored in two's complement, low byte first.
    EXPECT_EQ(compile("n = -7;"),
              (Bytes{0x96, 0x08, 0x00, 0x00, 'n', 0x00, 0x07, 0xF9, 0xFF, 0xFF, 0xFF, 0x1D, 0x00}));
    // A double keeps its high 32 bits first: 1.5 is 3FF80000 00000000.
    EXPECT_EQ(compile("x=1.5"), (Bytes{0x96, 0x0C, 0x00, 0x00, 'x', 0x00, 0x06, 0x00, 0x00, 0xF8,
                                       0x3F, 0x00, 0x00, 0x00, 0x00, 0x1D, 0x00}));
    // The script holds a backslash before the inner quote; the pushed string keeps the quote and
    // drops the backslash.
    EXPECT_EQ(compile("s = 'a\\'b';"),
              (Bytes{0x96, 0x08, 0x00, 0x00, 's', 0x00, 0x00, 'a', '\'', 'b', 0x00, 0x1D, 0x00}));
    // Types 2 and 3 stand alone without value bytes, so each push is 4 bytes long.
    EXPECT_EQ(compile("u = null; v = undefined;"),
              (Bytes{0x96, 0x04, 0x00, 0x00, 'u', 0x00, 0x02, 0x1D, 0x96, 0x04, 0x00, 0x00, 'v',
                     0x00, 0x03, 0x1D, 0x00}));
    EXPECT_EQ(compile("h = 0x10;"),
              (Bytes{0x96, 0x08, 0x00, 0x00, 'h', 0x00, 0x07, 0x10, 0, 0, 0, 0x1D, 0x00}));
}

TEST(Actions, SwfFourHasOnlyStringsAndFloats) {
    // Two pushes; true is the number 1 (3F800000).
    EXPECT_EQ(compile("b=true;", 4), (Bytes{0x96, 0x03, 0x00, 0x00, 'b', 0x00, 0x96, 0x05, 0x00,
                                            0x01, 0x00, 0x00, 0x80, 0x3F, 0x1D, 0x00}));
    // The same literal compiles for version 6, so the refusal depends on the version given to
    // compile.
    EXPECT_THROW(compile("b=null;", 4), swf::Error);
}

TEST(Actions, NamesAreCaseInsensitive) {
    EXPECT_EQ(compile("STOP(); GotoAndPlay(1);"),
              (Bytes{0x07, 0x81, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00}));
}

// The upper limit of 65536 follows from the two-byte index: frame 65536 has index 65535, the
// largest that fits.
TEST(Actions, RefusesWhatItCannotCompileAndSaysWhat) {
    struct Case {
        const char* src;
        const char* part;
    } cases[] = {
        {"stop(); getURL('x');", "unknown function 'getURL'"},
        {"x = y;", "'y' is not a literal"},
        {"x = 1 + 2;", "expected ';'"},
        {"stop() play()", "expected ';'"},
        {"if (a) stop();", "unknown function 'if'"},
        {"gotoAndPlay(0);", "frame number from 1 to 65536"},
        {"gotoAndStop(1.5);", "frame number"},
        {"gotoAndStop('scene');", "frame number"},
        {"stop(1);", "takes no arguments"},
        {"s = 'open", "unterminated string"},
        {"true = 1;", "cannot assign"},
        {"x;", "neither a call nor an assignment"},
        {"x = ;", "a value is missing"},
        {"123;", "must start with a name"},
    };
    for (const Case& c : cases) {
        std::string msg = failure(c.src);
        EXPECT_NE(msg.find(c.part), std::string::npos) << c.src << " -> " << msg;
        EXPECT_NE(msg.find("cannot compile"), std::string::npos) << msg;
    }
    EXPECT_NE(failure("stop();\n  fly();").find("\"fly()\" (line 2"), std::string::npos)
        << failure("stop();\n  fly();");
}

}  // namespace
