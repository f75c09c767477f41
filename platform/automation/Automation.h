// Late-bound automation objects: members are looked up by name at the time of the call,
// without regard to letter case, and take positional and named arguments.
//
//   auto app = automation::CreateObject("powerpoint.application");
//   app->Put("Visible", automation::Value::Int16(-1));
//   app->Get("Presentations").ToObject()->Call("Open", {{"FileName", path}});
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tevrano::automation {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// A failed automation call or object creation; the description says what went wrong.
class AutomationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An argument or a result: empty, a truth value, a 16- or 32-bit integer, a double, a
// string or an object.
class Value {
  public:
    Value() = default;
    Value(const char* text) : v_(std::string(text)) {}
    Value(std::string text) : v_(std::move(text)) {}
    Value(std::int16_t number) : v_(number) {}
    Value(std::int32_t number) : v_(number) {}
    Value(double number) : v_(number) {}
    Value(ObjectPtr object) : v_(std::move(object)) {}
    static Value Int16(std::int16_t number) { return Value(number); }
    static Value Bool(bool truth) {
        Value v;
        v.v_ = truth;
        return v;
    }

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsObject() const { return std::holds_alternative<ObjectPtr>(v_); }

    // Conversions as late binding does them: numbers convert between their kinds (a
    // fraction rounds to the nearest whole number, halves to the even one), a string
    // converts to a number when it reads as one. "Type mismatch" or "Overflow" otherwise.
    std::int16_t ToInt16() const;
    std::int32_t ToInt32() const;
    double ToDouble() const;
    bool ToBool() const;
    std::string ToString() const;
    // The object held; "Object required" otherwise.
    ObjectPtr ToObject() const;

  private:
    std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, std::string, ObjectPtr>
        v_;
};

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

// Creates an object of a registered class by its program identifier (any letter case).
// Throws AutomationError when the class is unknown or cannot be created here.
ObjectPtr CreateObject(std::string_view progId);

// Makes `progId` creatable; a later registration of the same identifier replaces it.
void RegisterClass(std::string progId, std::function<ObjectPtr()> factory);

}  // namespace tevrano::automation
