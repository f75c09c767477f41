// An object of the late-bound automation objects (Automation.h), whose members are looked up
// by name at the time of the call, and the arguments of a call.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/AutomationValue.h"

namespace tevrano::automation {

// One argument of a call: named when `name` is not empty, positional otherwise.
struct Argument {
    Argument(Value v) : value(std::move(v)) {}
    Argument(std::string n, Value v) : name(std::move(n)), value(std::move(v)) {}
    Argument(const char* n, Value v) : name(n), value(std::move(v)) {}
    std::string name;
    Value value;
};
using Arguments = std::vector<Argument>;

// An object whose members are found by name. Properties are read with Get and written with
// Put; methods are called with Call (Get on a method calls it too, as late binding allows).
class Object : public std::enable_shared_from_this<Object> {
  public:
    virtual ~Object() = default;
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Value Get(std::string_view member, const Arguments& arguments = {});
    void Put(std::string_view member, Value value);
    Value Call(std::string_view member, const Arguments& arguments = {});

    // The class's name, for messages.
    virtual std::string ClassName() const = 0;
    // True when the object has a member of that name (any letter case).
    bool HasMember(std::string_view member) const;

  protected:
    // Arguments bound to the member's parameters, in parameter order; a parameter that the
    // call left out is an empty Value.
    using Bound = std::vector<Value>;
    using Getter = std::function<Value(const Bound&)>;
    using Putter = std::function<void(const Value&)>;

    void AddProperty(std::string name, Getter get, Putter put = nullptr);
    // A method with named parameters, the first `required` of which must be given.
    void AddMethod(std::string name, std::vector<std::string> parameters, std::size_t required,
                   Getter body);

  private:
    struct Member {
        std::string name;
        std::vector<std::string> parameters;
        std::size_t required = 0;
        bool method = false;
        Getter get;
        Putter put;
    };
    const Member& Find(std::string_view name) const;
    Bound Bind(const Member& member, const Arguments& arguments) const;
    std::vector<Member> members_;
};

}  // namespace tevrano::automation
