/*
 * Carries out late-bound calls: a member name and loosely typed arguments become a call of a
 * stored function. Classes derived from Object fill a member table through AddProperty and
 * AddMethod; Get looks a name up there, lets Bind put the arguments in parameter order and runs
 * the stored getter or method body. Call is the same path, while Put hands its value to the setter
 * without binding. Those functions read their arguments through Value's conversions. CreateObject
 * finds the factory for the first object in a process-wide registry, which a mutex guards.
 */
#include "platform/automation/Automation.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>

#include "platform/automation/PowerPoint.h"
#include "support/Text.h"

namespace tevrano::automation {
namespace {

// The range is checked after rounding, so for 16 bits 32767.4 becomes 32767 and fits, while
// 32767.5 goes to the even 32768 and overflows. NaN and the infinities are refused first, since
// converting them to an integer is undefined.
std::int64_t RoundToWhole(double v, std::int64_t low, std::int64_t high) {
    if (!std::isfinite(v))
        throw AutomationError("Overflow");
    const double r = std::nearbyint(v);  // the default rounding mode: halves to even
    if (r < static_cast<double>(low) || r > static_cast<double>(high))
        throw AutomationError("Overflow");
    return static_cast<std::int64_t>(r);
}

// Keys are kept in lower case; both lookup and registration must lower the identifier first, or
// the entry is not found.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::function<ObjectPtr()>> factories;
    Registry() {
        factories["powerpoint.application"] = [] {
            return platform::CreatePowerPointApplication();
        };
    }
};

// Built on first use, which the language makes thread-safe, so a static initialiser elsewhere may
// already register a class.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

// True counts as -1, not 1, and empty as 0. Any object, even a null one, is a type mismatch.
double Value::ToDouble() const {
    if (auto* b = std::get_if<bool>(&v_))
        return *b ? -1.0 : 0.0;
    if (auto* i = std::get_if<std::int16_t>(&v_))
        return *i;
    if (auto* i = std::get_if<std::int32_t>(&v_))
        return *i;
    if (auto* d = std::get_if<double>(&v_))
        return *d;
    if (auto* s = std::get_if<std::string>(&v_)) {
        if (const auto v = ReadNumber(*s))
            return *v;
        throw AutomationError("Type mismatch: '" + *s + "' is not a number");
    }
    if (IsEmpty())
        return 0.0;
    throw AutomationError("Type mismatch: an object is not a number");
}

// Going through double loses nothing, as it holds each 32-bit integer exactly. A 32-bit 40000
// therefore throws "Overflow" here instead of wrapping.
std::int16_t Value::ToInt16() const {
    return static_cast<std::int16_t>(RoundToWhole(ToDouble(),
                                                  std::numeric_limits<std::int16_t>::min(),
                                                  std::numeric_limits<std::int16_t>::max()));
}

std::int32_t Value::ToInt32() const {
    return static_cast<std::int32_t>(RoundToWhole(ToDouble(),
                                                  std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

bool Value::ToBool() const {
    if (auto* b = std::get_if<bool>(&v_))
        return *b;
    if (auto* s = std::get_if<std::string>(&v_)) {
        if (SameIgnoringCase(*s, "true"))
            return true;
        if (SameIgnoringCase(*s, "false"))
            return false;
    }
    return ToDouble() != 0.0;
}

std::string Value::ToString() const {
    if (auto* s = std::get_if<std::string>(&v_))
        return *s;
    if (auto* b = std::get_if<bool>(&v_))
        return *b ? "True" : "False";
    if (auto* i = std::get_if<std::int16_t>(&v_))
        return std::to_string(*i);
    if (auto* i = std::get_if<std::int32_t>(&v_))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v_)) {
        char buf[64];
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", and 2.0 gives
        // "2" without a decimal point.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (IsEmpty())
        return {};
    throw AutomationError("Type mismatch: an object is not a string");
}

ObjectPtr Value::ToObject() const {
    if (auto* o = std::get_if<ObjectPtr>(&v_)) {
        // A null pointer is refused like a non-object, so callers may dereference the result
        // unchecked.
        if (*o)
            return *o;
    }
    throw AutomationError("Object required");
}

void Object::AddProperty(std::string name, Getter get, Putter put) {
    Member m;
    m.name = std::move(name);
    m.get = std::move(get);
    m.put = std::move(put);
    members_.push_back(std::move(m));
}

// `required` must not exceed the number of parameters, because Bind uses it to index them.
void Object::AddMethod(std::string name, std::vector<std::string> parameters, std::size_t required,
                       Getter body) {
    Member m;
    m.name = std::move(name);
    m.parameters = std::move(parameters);
    m.required = required;
    m.method = true;
    m.get = std::move(body);
    members_.push_back(std::move(m));
}

bool Object::HasMember(std::string_view member) const {
    for (const Member& m : members_) {
        if (SameIgnoringCase(m.name, member))
            return true;
    }
    return false;
}

// The first match wins, so a second member of the same name is never reached. The reference points
// into members_ and would dangle if a member were added while it is in use.
const Object::Member& Object::Find(std::string_view name) const {
    for (const Member& m : members_) {
        if (SameIgnoringCase(m.name, name))
            return m;
    }
    throw AutomationError("Object doesn't support this property or method: " + ClassName() + "." +
                          std::string(name));
}

// The result has one entry per parameter, so member bodies may index it without a size check. For
// Open(FileName, ReadOnly, Untitled, WithWindow), the call ("a", WithWindow: 0) binds to "a",
// empty, empty, 0.
Object::Bound Object::Bind(const Member& member, const Arguments& arguments) const {
    const std::string where = ClassName() + "." + member.name;
    Bound bound(member.parameters.size());
    std::vector<bool> given(member.parameters.size(), false);
    std::size_t position = 0;
    bool namedSeen = false;
    for (const Argument& a : arguments) {
        std::size_t index = 0;
        if (a.name.empty()) {
            if (namedSeen)
                throw AutomationError(where + ": a positional argument follows a named one");
            index = position++;
            if (index >= member.parameters.size())
                throw AutomationError(where + ": wrong number of arguments");
        } else {
            namedSeen = true;
            // The parameter count, one past the last valid index, stands for "not found".
            index = member.parameters.size();
            for (std::size_t i = 0; i < member.parameters.size(); ++i) {
                if (SameIgnoringCase(member.parameters[i], a.name))
                    index = i;
            }
            if (index == member.parameters.size())
                throw AutomationError(where + ": named argument not found: " + a.name);
        }
        // Catches a name used twice as well as a name that repeats a parameter already filled by
        // position.
        if (given[index])
            throw AutomationError(where + ": argument given twice: " + member.parameters[index]);
        given[index] = true;
        bound[index] = a.value;
    }
    // What counts is that an argument was passed, not what it holds: an explicit empty Value
    // satisfies a required parameter.
    for (std::size_t i = 0; i < member.required; ++i) {
        if (!given[i])
            throw AutomationError(where + ": argument not optional: " + member.parameters[i]);
    }
    return bound;
}

Value Object::Get(std::string_view member, const Arguments& arguments) {
    const Member& m = Find(member);
    if (!m.method && !arguments.empty())
        throw AutomationError(ClassName() + "." + m.name + ": wrong number of arguments");
    return m.get(Bind(m, arguments));
}

void Object::Put(std::string_view member, Value value) {
    const Member& m = Find(member);
    if (m.method || !m.put)
        throw AutomationError(ClassName() + "." + m.name + ": the property cannot be set");
    m.put(value);
}

Value Object::Call(std::string_view member, const Arguments& arguments) {
    return Get(member, arguments);
}

ObjectPtr CreateObject(std::string_view progId) {
    std::function<ObjectPtr()> factory;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(AsciiLower(progId));
        if (it == r.factories.end())
            throw AutomationError("Cannot create object '" + std::string(progId) +
                                  "': no such class is registered");
        // The copy lets the factory run after the lock is released. It may then create or register
        // classes itself without deadlocking on the mutex, and a replacement registered meanwhile
        // cannot destroy it in mid-call.
        factory = it->second;
    }
    return factory();
}

void RegisterClass(std::string progId, std::function<ObjectPtr()> factory) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.factories[AsciiLower(progId)] = std::move(factory);
}

}  // namespace tevrano::automation
