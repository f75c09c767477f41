// Helpers of every class: failures as PHP exceptions, checks of argument values, and the
// characters that objects stand for.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "php_ming.h"
#include "zend_exceptions.h"

namespace tevrano::phpext {

// Inside method m of class C the message reads "C::m(): what"; in a plain function the class part
// is empty. The exception is only recorded in the engine and control comes back, so the caller
// must still return.
void throwFailure(const char* what) {
    const char* space = "";
    const char* cls = get_active_class_name(&space);
    const char* fn = get_active_function_name();
    zend_throw_exception_ex(zend_ce_exception, 0, "%s%s%s(): %s", cls ? cls : "", space,
                            fn ? fn : "", what);
}

// Without a class given, this throws PHP's Error, which a script's catch of Exception does not
// catch.
void throwUninitialised(const char* cls) {
    zend_throw_error(nullptr, "%s object is not initialised (was its constructor called?)", cls);
}

// `out` needs room for n values. After false a PHP exception is pending and `out` may be partly
// filled.
bool finiteArgs(zend_execute_data* execute_data, double* out, uint32_t n) {
    // The count must match before the loop, which would otherwise read argument slots that the
    // call did not fill.
    if (ZEND_NUM_ARGS() != n) {
        zend_wrong_parameters_count_error(n, n);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        zval* arg = ZEND_CALL_ARG(execute_data, i + 1);
        // Follows the calling script's typing mode: the string "1.5" passes as 1.5 unless
        // strict_types is on.
        if (!zend_parse_arg_double(arg, &out[i], nullptr, false, i + 1)) {
            zend_wrong_parameter_type_error(i + 1, Z_EXPECTED_DOUBLE, arg);
            return false;
        }
    }
    return checkFinite(out, n);
}

// Refuses NaN as well as both infinities. values[0] must be the call's first argument, since the
// error names argument i + 1.
bool checkFinite(const double* values, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!std::isfinite(values[i])) {
            zend_argument_value_error(i + 1, "must be a finite number");
            return false;
        }
    }
    return true;
}

// `first` is the argument number of r: when it is 3, a bad b is reported as argument 5. The range
// is checked before narrowing, which would turn 256 into 0. On failure, `out` may already hold the
// parts before the bad one.
bool makeColor(zend_long r, zend_long g, zend_long b, zend_long a, uint32_t first,
               swf::Color& out) {
    const zend_long v[4] = {r, g, b, a};
    uint8_t* parts[4] = {&out.r, &out.g, &out.b, &out.a};
    for (uint32_t i = 0; i < 4; ++i) {
        if (v[i] < 0 || v[i] > 255) {
            zend_argument_value_error(first + i, "must be between 0 and 255");
            return false;
        }
        *parts[i] = static_cast<uint8_t>(v[i]);
    }
    return true;
}

// `arg` counts from 1 and must be a declared parameter, as it indexes arg_info. The type string is
// ours to release, after the message is built from it.
void wrongArgument(zend_execute_data* execute_data, uint32_t arg, zval* given) {
    zend_string* type = zend_type_to_string(EX(func)->common.arg_info[arg - 1].type);
    zend_argument_type_error(arg, "must be of type %s, %s given", ZSTR_VAL(type),
                             zend_zval_type_name(given));
    zend_string_release(type);
}

// Null comes back both for a value of another kind and for one of our objects that is not
// initialised. Classes that a script derives from ours are accepted too. The result shares
// ownership, so it may outlive the PHP object.
std::shared_ptr<swf::Character> characterOf(zval* obj) {
    if (Z_TYPE_P(obj) != IS_OBJECT) {
        return nullptr;
    }
    // Only objects of these classes are read as ours: look at the class first.
    zend_class_entry* ce = Z_OBJCE_P(obj);
    if (instanceof_function(ce, ming_shape_ce)) {
        const auto& shape = shapeOf(obj).shape;
        return initialised(shape, "SWFShape") ? shape : nullptr;
    }
    if (instanceof_function(ce, ming_sprite_ce)) {
        const auto& sprite = spriteOf(obj).sprite;
        return initialised(sprite, "SWFSprite") ? sprite : nullptr;
    }
    if (instanceof_function(ce, ming_button_ce)) {
        const auto& button = buttonOf(obj).button;
        return initialised(button, "SWFButton") ? button : nullptr;
    }
    if (instanceof_function(ce, ming_bitmap_ce)) {
        swf::Bitmap* bitmap = initialised(bitmapOf(obj).bitmap, "SWFBitmap");
        return bitmap ? bitmap->shape() : nullptr;
    }
    return nullptr;
}

bool holds(const swf::Character& from, const swf::Character* target) {
    // With a list of our own: sprites may nest deeper than the call stack would allow.
    std::vector<const swf::Character*> work{&from};
    // Each character is expanded once, so shared ones cost no repeated work and a cycle ends.
    std::unordered_set<const swf::Character*> seen{&from};
    std::vector<const swf::Character*> placed;
    while (!work.empty()) {
        const swf::Character* c = work.back();
        work.pop_back();
        placed.clear();
        c->dependencies(placed);
        for (const swf::Character* d : placed) {
            // Tested before `seen`, so that a path leading back to `from` is found when `from` is
            // itself the target; without such a path, a character does not hold itself.
            if (d == target) {
                return true;
            }
            if (seen.insert(d).second) {
                work.push_back(d);
            }
        }
    }
    return false;
}

}  // namespace tevrano::phpext
