/*
 * Keeps an object's members in a list and dispatches calls to them by name. Derived classes fill
 * the list with AddProperty and AddMethod; Get and Put then find the member, and Get also binds
 * the arguments to its parameters before running the stored function. Every misuse, from an
 * unknown name to a missing argument, ends in an AutomationError that names the class and the
 * member.
 */
#include "office/AutomationObject.h"

#include "support/Text.h"

namespace tevrano::automation {

// Names are not checked for duplicates: Find takes the first match, so a second member of the same
// name would never be reached.
void Object::AddProperty(std::string name, Getter get, Putter put) {
    Member m;
    m.name = std::move(name);
    m.get = std::move(get);
    m.put = std::move(put);
    members_.push_back(std::move(m));
}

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

// The reference points into `members_`, so it holds only until another member is added.
const Object::Member& Object::Find(std::string_view name) const {
    for (const Member& m : members_) {
        if (SameIgnoringCase(m.name, name))
            return m;
    }
    throw AutomationError("Object doesn't support this property or method: " + ClassName() + "." +
                          std::string(name));
}

// Puts the arguments into parameter order. For parameters A, B and C with one required, the call
// (1, C: 3) gives [1, empty, 3].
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
            // The parameter count serves as "not found", since no valid index reaches it.
            index = member.parameters.size();
            for (std::size_t i = 0; i < member.parameters.size(); ++i) {
                if (SameIgnoringCase(member.parameters[i], a.name))
                    index = i;
            }
            if (index == member.parameters.size())
                throw AutomationError(where + ": named argument not found: " + a.name);
        }
        // Catches a named argument that repeats a positional one: in (1, A: 2) both land on index
        // 0.
        if (given[index])
            throw AutomationError(where + ": argument given twice: " + member.parameters[index]);
        given[index] = true;
        bound[index] = a.value;
    }
    // Looks at what was given, not at the values, so an empty Value passed explicitly satisfies a
    // required parameter.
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
    // A property added without a putter holds an empty function here, which makes it read-only.
    if (m.method || !m.put)
        throw AutomationError(ClassName() + "." + m.name + ": the property cannot be set");
    m.put(value);
}

Value Object::Call(std::string_view member, const Arguments& arguments) {
    return Get(member, arguments);
}

}  // namespace tevrano::automation
