// Decoding action records back into statements, and the text of decoded statements.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "swf/actions.h"
#include "swf/error.h"
#include "swf/format.h"

namespace tevrano::swf {
namespace {

// Names of the actions of the format, for the list of what was left out.
const char* actionName(uint8_t code) {
    struct Entry {
        uint8_t code;
        const char* name;
    };
    static const Entry kNames[] = {
        {0x08, "ToggleQuality"},
        {0x09, "StopSounds"},
        {0x0A, "Add"},
        {0x0B, "Subtract"},
        {0x0C, "Multiply"},
        {0x0D, "Divide"},
        {0x0E, "Equals"},
        {0x0F, "Less"},
        {0x10, "And"},
        {0x11, "Or"},
        {0x12, "Not"},
        {0x13, "StringEquals"},
        {0x14, "StringLength"},
        {0x15, "StringExtract"},
        {0x17, "Pop"},
        {0x18, "ToInteger"},
        {0x1C, "GetVariable"},
        {0x20, "SetTarget2"},
        {0x21, "StringAdd"},
        {0x22, "GetProperty"},
        {0x23, "SetProperty"},
        {0x24, "CloneSprite"},
        {0x25, "RemoveSprite"},
        {0x27, "StartDrag"},
        {0x28, "EndDrag"},
        {0x29, "StringLess"},
        {0x2A, "Throw"},
        {0x2B, "CastOp"},
        {0x2C, "ImplementsOp"},
        {0x30, "RandomNumber"},
        {0x31, "MBStringLength"},
        {0x32, "CharToAscii"},
        {0x33, "AsciiToChar"},
        {0x34, "GetTime"},
        {0x35, "MBStringExtract"},
        {0x36, "MBCharToAscii"},
        {0x37, "MBAsciiToChar"},
        {0x3A, "Delete"},
        {0x3B, "Delete2"},
        {0x3C, "DefineLocal"},
        {0x3D, "CallFunction"},
        {0x3E, "Return"},
        {0x3F, "Modulo"},
        {0x40, "NewObject"},
        {0x41, "DefineLocal2"},
        {0x42, "InitArray"},
        {0x43, "InitObject"},
        {0x44, "TypeOf"},
        {0x45, "TargetPath"},
        {0x46, "Enumerate"},
        {0x47, "Add2"},
        {0x48, "Less2"},
        {0x49, "Equals2"},
        {0x4A, "ToNumber"},
        {0x4B, "ToString"},
        {0x4C, "PushDuplicate"},
        {0x4D, "StackSwap"},
        {0x4E, "GetMember"},
        {0x4F, "SetMember"},
        {0x50, "Increment"},
        {0x51, "Decrement"},
        {0x52, "CallMethod"},
        {0x53, "NewMethod"},
        {0x54, "InstanceOf"},
        {0x55, "Enumerate2"},
        {0x60, "BitAnd"},
        {0x61, "BitOr"},
        {0x62, "BitXor"},
        {0x63, "BitLShift"},
        {0x64, "BitRShift"},
        {0x65, "BitURShift"},
        {0x66, "StrictEquals"},
        {0x67, "Greater"},
        {0x68, "StringGreater"},
        {0x69, "Extends"},
        {0x83, "GetURL"},
        {0x87, "StoreRegister"},
        {0x88, "ConstantPool"},
        {0x8A, "WaitForFrame"},
        {0x8B, "SetTarget"},
        {0x8C, "GoToLabel"},
        {0x8D, "WaitForFrame2"},
        {0x8E, "DefineFunction2"},
        {0x8F, "Try"},
        {0x94, "With"},
        {0x99, "Jump"},
        {0x9A, "GetURL2"},
        {0x9B, "DefineFunction"},
        {0x9D, "If"},
        {0x9E, "Call"},
        {0x9F, "GotoFrame2"},
    };
    for (const Entry& e : kNames) {
        if (e.code == code) {
            return e.name;
        }
    }
    // Null tells the caller that the code is not in the table; decodeActions then reports it in
    // hexadecimal.
    return nullptr;
}

std::string hex(uint8_t code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", code);
    return buf;
}

// Lowest byte first: 2C 01 00 00 gives 300. Each byte is widened before its shift, since 0x80 or
// more shifted by 24 as a signed int would overflow.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The values of one Push record; nullopt for a value the statements cannot hold (a register
// or a constant-pool entry).
std::vector<std::optional<Literal>> pushValues(const uint8_t* p, size_t n) {
    // Each value is a type byte followed by as many bytes as its type calls for, and each adds one
    // entry here in record order. decodeActions depends on that count: a dropped entry would shift
    // the operands that later actions pop.
    std::vector<std::optional<Literal>> out;
    size_t i = 0;
    auto need = [&](size_t k) {
        if (n - i < k) {
            throw Error("a Push action's value runs past the end of the action");
        }
    };
    while (i < n) {
        uint8_t type = p[i++];
        switch (static_cast<PushType>(type)) {
            case PushType::String: {
                // The search stops at the end of the record, so a string without its zero byte is
                // refused rather than read on into the next action. For a type byte followed by 61
                // 62 00, i is 1 here, len becomes 2 and i ends at 4.
                const void* nul = std::memchr(p + i, 0, n - i);
                if (!nul) {
                    throw Error("a string in a Push action has no end");
                }
                size_t len = static_cast<const uint8_t*>(nul) - (p + i);
                out.emplace_back(std::string(reinterpret_cast<const char*>(p + i), len));
                i += len + 1;
                break;
            }
            case PushType::Float: {
                need(4);
                // The bytes 00 00 C0 3F give the bits 0x3FC00000, which is 1.5. memcpy avoids the
                // undefined behaviour of reading a uint32_t through a float pointer.
                uint32_t bits = le32(p + i);
                float f;
                std::memcpy(&f, &bits, 4);
                out.emplace_back(static_cast<double>(f));
                i += 4;
                break;
            }
            case PushType::Null:
                out.emplace_back(Null{});
                break;
            case PushType::Undefined:
                out.emplace_back(Undefined{});
                break;
            case PushType::Boolean:
                need(1);
                out.emplace_back(p[i++] != 0);
                break;
            case PushType::Double: {
                // One check covers both halves. Each half is itself lowest byte first, so 1.0,
                // bits 0x3FF0000000000000, is stored as 00 00 F0 3F 00 00 00 00.
                need(8);
                // The high 32 bits come first.
                uint64_t bits = (uint64_t(le32(p + i)) << 32) | le32(p + i + 4);
                double d;
                std::memcpy(&d, &bits, 8);
                out.emplace_back(d);
                i += 8;
                break;
            }
            case PushType::Integer:
                need(4);
                // The step through int32_t restores the sign: FF FF FF FF becomes -1, not
                // 4294967295.
                out.emplace_back(static_cast<double>(static_cast<int32_t>(le32(p + i))));
                i += 4;
                break;
            default:
                // 4: a register number (1 byte); 8 and 9: a constant-pool index (1 or 2 bytes).
                if (type == 4 || type == 8 || type == 9) {
                    need(type == 9 ? 2 : 1);
                    i += type == 9 ? 2 : 1;
                    // The empty entry holds the value's place on the stack, so an action that pops
                    // it sees a value it cannot use instead of the one below.
                    out.emplace_back(std::nullopt);
                    break;
                }
                // The size of an unknown type is not known either, so the next value could not be
                // found; the whole decoding ends here.
                throw Error("a Push action holds a value of unknown type " + std::to_string(type));
        }
    }
    return out;
}

std::string literalText(const Literal& v) {
    if (const auto* d = std::get_if<double>(&v)) {
        if (std::isnan(*d)) {
            return "NaN";
        }
        char buf[32];
        // Without a format or precision, to_chars gives the shortest text that reads back as the
        // same double: 0.1 stays 0.1 and 3.0 becomes 3. It adds no NUL, hence the end at r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        // Uses escapes that the script parser turns back into the same characters. A line feed
        // needs one, since the parser refuses a string that runs over a line end.
        std::string out = "\"";
        for (char c : *s) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    out += c;
            }
        }
        return out + "\"";
    }
    if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? "true" : "false";
    }
    return std::holds_alternative<Null>(v) ? "null" : "undefined";
}

std::string statementText(const Statement& s) {
    switch (s.kind) {
        case Statement::Kind::Stop:
            return "stop();";
        case Statement::Kind::Play:
            return "play();";
        case Statement::Kind::NextFrame:
            return "nextFrame();";
        case Statement::Kind::PrevFrame:
            return "prevFrame();";
        case Statement::Kind::GotoAndPlay:
            return "gotoAndPlay(" + std::to_string(s.frame) + ");";
        case Statement::Kind::GotoAndStop:
            return "gotoAndStop(" + std::to_string(s.frame) + ");";
        case Statement::Kind::Assign:
            return s.name + " = " + literalText(s.value) + ";";
        case Statement::Kind::Trace:
            return "trace(" + literalText(s.value) + ");";
    }
    return {};
}

}  // namespace

// Rebuilds source text from the statements, one a line: Stop and Play give "stop();" and "play();"
// with a line feed between and none at the end. The loop must read statements_, because the
// parameter has been moved from.
ActionScript::ActionScript(std::vector<Statement> statements) : statements_(std::move(statements)) {
    for (const Statement& s : statements_) {
        if (!source_.empty()) {
            source_ += '\n';
        }
        source_ += statementText(s);
    }
}

// Walks the records with pos and keeps a model of the player's stack that holds literals only.
// Push fills it, and SetVariable and Trace take their operands from it. Other actions that give no
// statement are appended to `skipped` and decoding goes on, but a record or pushed value cut short
// throws, and the statements read so far are lost.
std::vector<Statement> decodeActions(const uint8_t* data, size_t size,
                                     std::vector<SkippedAction>& skipped) {
    std::vector<Statement> out;
    // Values pushed and not yet consumed.
    std::vector<std::optional<Literal>> stack;
    // An empty stack and an entry that could not be held both come back as nullopt, so callers
    // treat them alike: the operand is unknown.
    auto pop = [&]() -> std::optional<Literal> {
        if (stack.empty()) {
            return std::nullopt;
        }
        std::optional<Literal> v = std::move(stack.back());
        stack.pop_back();
        return v;
    };
    auto skip = [&](uint8_t code) {
        const char* name = actionName(code);
        skipped.push_back(SkippedAction{code, name ? name : "unknown action " + hex(code)});
    };
    size_t pos = 0;
    while (pos < size) {
        size_t at = pos;
        uint8_t code = data[pos++];
        // Bytes after the end marker are not looked at. Input that stops without a marker is
        // accepted too, since the loop then ends at size.
        if (code == static_cast<uint8_t>(ActionCode::End)) {
            break;
        }
        const uint8_t* payload = nullptr;
        size_t length = 0;
        // Codes from 0x80 up carry a two-byte length, low byte first, and a payload; lower ones
        // are a single byte. Both checks subtract pos from size, which cannot wrap as pos never
        // exceeds size.
        if (code >= 0x80) {
            if (size - pos < 2) {
                throw Error("action " + hex(code) + " at byte " + std::to_string(at) +
                            " runs past the end of the actions");
            }
            length = data[pos] | (size_t(data[pos + 1]) << 8);
            pos += 2;
            if (size - pos < length) {
                throw Error("action " + hex(code) + " at byte " + std::to_string(at) +
                            " runs past the end of the actions");
            }
            payload = data + pos;
            // Passing the payload before the switch puts pos on the next record whatever the case
            // does, which lets unknown actions be stepped over and GotoFrame look ahead.
            pos += length;
        }
        Statement s;
        switch (static_cast<ActionCode>(code)) {
            case ActionCode::Stop:
                s.kind = Statement::Kind::Stop;
                out.push_back(s);
                break;
            case ActionCode::Play:
                s.kind = Statement::Kind::Play;
                out.push_back(s);
                break;
            case ActionCode::NextFrame:
                s.kind = Statement::Kind::NextFrame;
                out.push_back(s);
                break;
            case ActionCode::PreviousFrame:
                s.kind = Statement::Kind::PrevFrame;
                out.push_back(s);
                break;
            case ActionCode::GotoFrame: {
                if (length < 2) {
                    throw Error("a GotoFrame action at byte " + std::to_string(at) +
                                " has no frame number");
                }
                // The file counts frames from 0 and statements from 1, so 04 00 becomes frame 5.
                // With the sum in uint32_t, FF FF gives 65536 rather than wrapping to 0.
                s.frame = (payload[0] | (uint32_t(payload[1]) << 8)) + 1;
                // A GotoFrame alone stops at the frame; a Play right after it plays on.
                s.kind = Statement::Kind::GotoAndStop;
                // compile writes a goto as GotoFrame and then Play or Stop, so the follower is
                // absorbed here. Were it left, gotoAndStop(5) would decode with an extra stop()
                // after it. Both followers are single-byte records, so one step of pos passes
                // them.
                if (pos < size && (data[pos] == static_cast<uint8_t>(ActionCode::Play) ||
                                   data[pos] == static_cast<uint8_t>(ActionCode::Stop))) {
                    if (data[pos] == static_cast<uint8_t>(ActionCode::Play)) {
                        s.kind = Statement::Kind::GotoAndPlay;
                    }
                    ++pos;
                }
                out.push_back(s);
                break;
            }
            case ActionCode::Push:
                for (auto& v : pushValues(payload, length)) {
                    stack.push_back(std::move(v));
                }
                break;
            case ActionCode::SetVariable: {
                // The name is pushed before the value, so the value comes off first. Both are
                // popped before either is checked, which keeps the stack right for later actions
                // even when this one is skipped.
                std::optional<Literal> value = pop();
                std::optional<Literal> name = pop();
                const std::string* n = name ? std::get_if<std::string>(&*name) : nullptr;
                if (!value || !n) {
                    skip(code);
                    break;
                }
                s.kind = Statement::Kind::Assign;
                s.name = *n;
                s.value = std::move(*value);
                out.push_back(std::move(s));
                break;
            }
            case ActionCode::Trace: {
                std::optional<Literal> value = pop();
                if (!value) {
                    skip(code);
                    break;
                }
                s.kind = Statement::Kind::Trace;
                s.value = std::move(*value);
                out.push_back(std::move(s));
                break;
            }
            default:
                // What it does to the stack is not known: nothing pushed before it can be
                // trusted any more.
                skip(code);
                // Take a Push of "x" and "y", then GetVariable and SetVariable: without this the
                // last would decode as x = "y", though the script assigns the value of the
                // variable y. With the stack empty, SetVariable is skipped as well.
                stack.clear();
                break;
        }
    }
    return out;
}

}  // namespace tevrano::swf
