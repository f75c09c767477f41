// Encoding statements as action records for a given SWF version.
#include "swf/actions.h"

#include <cmath>
#include <cstring>
#include <string>

#include "swf/bits.h"
#include "swf/error.h"
#include "swf/format.h"

namespace tevrano::swf {
namespace {

void pushType(BitWriter& w, PushType t) {
    w.u8(static_cast<uint8_t>(t));
}

// Appends one value: a type byte and then its data, if it has any. Strings take the same path for
// each version; below version 5 the rest must become a single-precision number or be refused.
void pushValue(BitWriter& w, const Literal& v, int version) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        pushType(w, PushType::String);
        w.str(*s);
        return;
    }
    if (version < 5) {
        // SWF 4 knows only strings and single-precision numbers; true and false are 1 and 0.
        double d;
        if (const auto* b = std::get_if<bool>(&v)) {
            d = *b ? 1 : 0;
        } else if (const auto* n = std::get_if<double>(&v)) {
            d = *n;
        } else {
            throw Error("ActionScript: null and undefined need SWF version 5 or later");
        }
        // Rounds to single precision, so 0.1 comes back from decodeActions as about 0.1000000015.
        float f = static_cast<float>(d);
        uint32_t bitsF;
        std::memcpy(&bitsF, &f, 4);
        pushType(w, PushType::Float);
        w.u32(bitsF);
        return;
    }
    if (const auto* n = std::get_if<double>(&v)) {
        double d = *n;
        // A whole number within int32 range takes the shorter Integer form: 3 does, while 3.5 and
        // 2147483648 go on as Double. The range test must come before the cast, which is undefined
        // for larger values. Minus zero is kept out because an integer would lose its sign; NaN
        // fails the first comparison.
        if (d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0 &&
            !(d == 0 && std::signbit(d))) {
            pushType(w, PushType::Integer);
            w.u32(static_cast<uint32_t>(static_cast<int32_t>(d)));
        } else {
            uint64_t bitsD;
            std::memcpy(&bitsD, &d, 8);
            // Doubles in a push record store their high 32 bits first.
            pushType(w, PushType::Double);
            w.u32(static_cast<uint32_t>(bitsD >> 32));
            w.u32(static_cast<uint32_t>(bitsD & 0xffffffffu));
        }
    } else if (const auto* b = std::get_if<bool>(&v)) {
        pushType(w, PushType::Boolean);
        w.u8(*b ? 1 : 0);
    } else if (std::holds_alternative<Null>(v)) {
        pushType(w, PushType::Null);
    } else {
        pushType(w, PushType::Undefined);
    }
}

void actionRecord(std::vector<uint8_t>& out, ActionCode code,
                  const std::vector<uint8_t>& payload = {}) {
    out.push_back(static_cast<uint8_t>(code));
    if (static_cast<uint8_t>(code) >= 0x80) {
        // The length field has 16 bits, so 65535 bytes is the limit. From version 5 on, a name and
        // its value share one Push and count together.
        if (payload.size() > 0xffff) {
            throw Error("ActionScript: a value is too long for one action");
        }
        // Low byte first: 300 is 0x012C and is written 2C 01.
        out.push_back(static_cast<uint8_t>(payload.size() & 0xff));
        out.push_back(static_cast<uint8_t>(payload.size() >> 8));
        out.insert(out.end(), payload.begin(), payload.end());
    }
}

}  // namespace
// Turns each statement into one or more records, in order, and throws if the version cannot
// express one. An empty script still gives a complete result: the end marker alone.
std::vector<uint8_t> ActionScript::compile(int version) const {
    std::vector<uint8_t> out;
    for (const Statement& s : statements_) {
        switch (s.kind) {
            case Statement::Kind::Stop:
                actionRecord(out, ActionCode::Stop);
                break;
            case Statement::Kind::Play:
                actionRecord(out, ActionCode::Play);
                break;
            case Statement::Kind::NextFrame:
                actionRecord(out, ActionCode::NextFrame);
                break;
            case Statement::Kind::PrevFrame:
                actionRecord(out, ActionCode::PreviousFrame);
                break;
            case Statement::Kind::GotoAndPlay:
            case Statement::Kind::GotoAndStop: {
                // Needs a frame from 1 to 65536, which the parser enforces, so the index fits two
                // bytes: frame 300 gives 299, written 2B 01. decodeActions adds the 1 back.
                uint32_t index = s.frame - 1;
                actionRecord(
                    out, ActionCode::GotoFrame,
                    {static_cast<uint8_t>(index & 0xff), static_cast<uint8_t>(index >> 8)});
                actionRecord(out, s.kind == Statement::Kind::GotoAndPlay ? ActionCode::Play
                                                                         : ActionCode::Stop);
                break;
            }
            case Statement::Kind::Assign: {
                if (version < 4) {
                    throw Error("ActionScript: assignments need SWF version 4 or later");
                }
                if (version < 5) {
                    // Each value gets a Push record of its own here. The name goes first in both
                    // branches, because SetVariable takes the value from the top of the stack and
                    // the name from below it.
                    BitWriter n;
                    pushValue(n, s.name, version);
                    actionRecord(out, ActionCode::Push, n.data());
                    BitWriter v;
                    pushValue(v, s.value, version);
                    actionRecord(out, ActionCode::Push, v.data());
                } else {
                    BitWriter p;
                    pushValue(p, s.name, version);
                    pushValue(p, s.value, version);
                    actionRecord(out, ActionCode::Push, p.data());
                }
                actionRecord(out, ActionCode::SetVariable);
                break;
            }
            case Statement::Kind::Trace: {
                if (version < 4) {
                    throw Error("ActionScript: trace() needs SWF version 4 or later");
                }
                BitWriter p;
                pushValue(p, s.value, version);
                actionRecord(out, ActionCode::Push, p.data());
                actionRecord(out, ActionCode::Trace);
                break;
            }
        }
    }
    out.push_back(static_cast<uint8_t>(ActionCode::End));
    return out;
}

}  // namespace tevrano::swf
