// Reading ActionScript text: the statements of a script, with errors that name the
// statement and its line and column.
#include "swf/actions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "swf/error.h"

namespace tevrano::swf {
namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool identStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}
bool identChar(char c) {
    return identStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

// A single pass over the text with pos_ as the cursor. Each reading method begins at pos_ and
// leaves it just past what it took; parse calls statement, which hands on to call or literal. An
// error leaves through fail, which throws, so no partial list is returned. src_ is only a view, so
// the text must outlive the parser.
class Parser {
  public:
    explicit Parser(std::string_view src) : src_(src) {}

    // Semicolons separate statements: extra ones are passed over and the last may be left out, so
    // "stop();; play()" gives two statements. A line break does not replace one, so "stop()" and
    // "play()" on two lines without it fail.
    std::vector<Statement> parse() {
        std::vector<Statement> out;
        for (;;) {
            skipSpace();
            if (atEnd()) {
                break;
            }
            if (peek() == ';') {
                ++pos_;
                continue;
            }
            // fail quotes the statement from here, so this must be set before statement() can
            // throw.
            stmtStart_ = pos_;
            out.push_back(statement());
            skipSpace();
            if (atEnd()) {
                break;
            }
            if (peek() != ';') {
                fail("expected ';' after the statement");
            }
            ++pos_;
        }
        return out;
    }

  private:
    std::string_view src_;
    size_t pos_ = 0;
    size_t stmtStart_ = 0;

    bool atEnd() const { return pos_ >= src_.size(); }
    // Gives a NUL past the end, so lookahead needs no bounds check and the digit loops stop by
    // themselves.
    char peek(size_t ahead = 0) const {
        return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
    }

    // Reports pos_ as the place of the error, so some callers first move it back to the start of
    // the bad token.
    [[noreturn]] void fail(const std::string& why) const {
        // Name the statement that failed: from its start to the next ';' or line break.
        size_t start = std::min(stmtStart_, pos_);
        size_t end = start;
        while (end < src_.size() && src_[end] != ';' && src_[end] != '\n' && src_[end] != '\r') {
            ++end;
        }
        std::string text(src_.substr(start, end - start));
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
            text.pop_back();
        }
        if (text.size() > 60) {
            text = text.substr(0, 57) + "...";
        }
        size_t line = 1, col = 1;
        for (size_t i = 0; i < pos_ && i < src_.size(); ++i) {
            if (src_[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        throw Error("ActionScript: cannot compile \"" + text + "\" (line " + std::to_string(line) +
                    ", column " + std::to_string(col) + "): " + why);
    }

    void skipSpace() {
        for (;;) {
            while (!atEnd() && std::isspace(static_cast<unsigned char>(peek()))) {
                ++pos_;
            }
            // The line feed stays for the next round, which skips it as space; the outer loop goes
            // on until neither space nor comment follows.
            if (peek() == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') {
                    ++pos_;
                }
                continue;
            }
            if (peek() == '/' && peek(1) == '*') {
                size_t end = src_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                }
                pos_ = end + 2;
                continue;
            }
            break;
        }
    }

    std::string identifier() {
        size_t start = pos_;
        while (!atEnd() && identChar(peek())) {
            ++pos_;
        }
        return std::string(src_.substr(start, pos_ - start));
    }

    Statement statement() {
        if (!identStart(peek())) {
            fail("a statement must start with a name");
        }
        std::string name = identifier();
        skipSpace();
        if (peek() == '(') {
            ++pos_;
            return call(name);
        }
        // A second '=' makes it a comparison, which falls through to the unsupported expression
        // error below.
        if (peek() == '=' && peek(1) != '=') {
            ++pos_;
            static const char* reserved[] = {"true", "false",    "null", "undefined", "this",
                                             "var",  "function", "new",  "delete",    "typeof"};
            for (const char* r : reserved) {
                if (iequals(name, r)) {
                    fail("cannot assign to '" + name + "'");
                }
            }
            skipSpace();
            Statement s;
            s.kind = Statement::Kind::Assign;
            s.name = name;
            s.value = literal();
            return s;
        }
        if (atEnd() || peek() == ';') {
            fail("'" + name + "' is neither a call nor an assignment");
        }
        fail("unsupported expression after '" + name + "'");
    }

    // Entered just past the '('; a branch that succeeds has also consumed the ')'. Function names
    // match in any case, so "GOTOANDPLAY(5)" works.
    Statement call(const std::string& name) {
        struct Simple {
            const char* name;
            Statement::Kind kind;
        };
        static const Simple simple[] = {{"stop", Statement::Kind::Stop},
                                        {"play", Statement::Kind::Play},
                                        {"nextFrame", Statement::Kind::NextFrame},
                                        {"prevFrame", Statement::Kind::PrevFrame}};
        Statement s;
        for (const Simple& f : simple) {
            if (iequals(name, f.name)) {
                skipSpace();
                if (peek() != ')') {
                    fail(std::string(f.name) + "() takes no arguments");
                }
                ++pos_;
                s.kind = f.kind;
                return s;
            }
        }
        bool gotoPlay = iequals(name, "gotoAndPlay");
        bool gotoStop = iequals(name, "gotoAndStop");
        if (gotoPlay || gotoStop) {
            skipSpace();
            // Kept so that a bad argument is reported at its own column and not after it.
            size_t at = pos_;
            Literal v = literal();
            const double* d = std::get_if<double>(&v);
            // The null test must come first, since the rest reads through d. 2.5, 0 and 65537
            // fail; 65536 is the highest frame because compile writes the frame less 1 in two
            // bytes.
            if (!d || *d != std::floor(*d) || *d < 1 || *d > 65536) {
                pos_ = at;
                fail(name + "() needs a frame number from 1 to 65536");
            }
            skipSpace();
            if (peek() != ')') {
                fail("expected ')' after the frame number");
            }
            ++pos_;
            s.kind = gotoPlay ? Statement::Kind::GotoAndPlay : Statement::Kind::GotoAndStop;
            s.frame = static_cast<uint32_t>(*d);
            return s;
        }
        if (iequals(name, "trace")) {
            skipSpace();
            s.kind = Statement::Kind::Trace;
            s.value = literal();
            skipSpace();
            if (peek() != ')') {
                fail("trace() takes one literal value");
            }
            ++pos_;
            return s;
        }
        fail("unknown function '" + name + "'");
    }

    // The first character picks the kind. Nothing is evaluated: a name other than the four words,
    // such as x in "y = x", is an error.
    Literal literal() {
        char c = peek();
        if (c == '"' || c == '\'') {
            return stringLiteral();
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+') {
            return numberLiteral();
        }
        if (identStart(c)) {
            size_t at = pos_;
            std::string word = identifier();
            if (word == "true") {
                return true;
            }
            if (word == "false") {
                return false;
            }
            if (word == "null") {
                return Null{};
            }
            if (word == "undefined") {
                return Undefined{};
            }
            pos_ = at;
            fail("'" + word +
                 "' is not a literal (only numbers, strings, true, false, null and "
                 "undefined can be assigned)");
        }
        if (atEnd() || c == ';') {
            fail("a value is missing");
        }
        fail(std::string("unexpected '") + c + "'");
    }

    // The closing quote must match the opening one, so the other kind may stand inside unescaped,
    // as in 'say "hi"'.
    Literal stringLiteral() {
        char quote = peek();
        ++pos_;
        std::string out;
        for (;;) {
            if (atEnd() || peek() == '\n') {
                fail("unterminated string");
            }
            char c = src_[pos_++];
            if (c == quote) {
                break;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash may be the last character, and the read below has no bounds check of its
            // own.
            if (atEnd()) {
                fail("unterminated string");
            }
            char e = src_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case '\\':
                case '"':
                case '\'':
                    out += e;
                    break;
                case '0':
                    // fail does not return, so this cannot run on into the default case. A zero
                    // byte would end the string early in a Push record.
                    fail("a string may not contain a NUL character");
                default:
                    fail(std::string("unknown escape '\\") + e + "' in a string");
            }
        }
        return out;
    }

    // The sign is taken off first and applied to the result, so "-0" gives minus zero, which
    // pushValue writes as a Double from version 5 on.
    Literal numberLiteral() {
        size_t start = pos_;
        bool negative = false;
        if (peek() == '-' || peek() == '+') {
            negative = peek() == '-';
            ++pos_;
        }
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            pos_ += 2;
            size_t digits = pos_;
            double v = 0;
            while (std::isxdigit(static_cast<unsigned char>(peek()))) {
                char h = static_cast<char>(std::tolower(static_cast<unsigned char>(peek())));
                // After lower-casing, h is a digit or a to f: "0x1F" runs 0, 1, 16 + 15 = 31. The
                // sum is a double, so above 2^53 low digits can be rounded off.
                v = v * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
                ++pos_;
            }
            if (pos_ == digits) {
                fail("bad hexadecimal number");
            }
            if (identChar(peek())) {
                fail("bad number");
            }
            return negative ? -v : v;
        }
        size_t digitsStart = pos_;
        bool any = false;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            ++pos_;
            any = true;
        }
        if (peek() == '.') {
            ++pos_;
            while (std::isdigit(static_cast<unsigned char>(peek()))) {
                ++pos_;
                any = true;
            }
        }
        // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
        if (!any) {
            pos_ = start;
            fail("bad number");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') {
                ++pos_;
            }
            if (!std::isdigit(static_cast<unsigned char>(peek()))) {
                fail("bad exponent in a number");
            }
            while (std::isdigit(static_cast<unsigned char>(peek()))) {
                ++pos_;
            }
        }
        // Catches text glued to the number, such as "12ab" or "1.2.3", which would otherwise be
        // reported as a missing ';' or ')'.
        if (identChar(peek()) || peek() == '.') {
            fail("bad number");
        }
        // strtod needs a terminated string, which a view does not promise. It does not read a
        // leading zero as octal, so "010" is 10.
        std::string text(src_.substr(digitsStart, pos_ - digitsStart));
        double v = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(v)) {
            fail("number out of range");
        }
        return negative ? -v : v;
    }
};

}  // namespace

// Keeps the text as written, comments included; if the parser throws, no object comes to exist.
ActionScript::ActionScript(std::string_view source) : source_(source) {
    statements_ = Parser(source).parse();
}

}  // namespace tevrano::swf
