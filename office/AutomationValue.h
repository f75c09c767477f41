// A value of the late-bound automation objects (Automation.h): an argument or a result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "office/AutomationError.h"

namespace tevrano::automation {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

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

}  // namespace tevrano::automation
