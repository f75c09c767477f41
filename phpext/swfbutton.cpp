// SWFButton: shapes for its states and actions for its events; swfbutton_keypress.
#include "php_ming.h"

using namespace tevrano::phpext;
namespace swf = tevrano::swf;

namespace {

swf::Button* thisButton(zval* self) {
    return initialised(buttonOf(self).button, "SWFButton");
}

// addAction and setAction, once their arguments are parsed: the action and its event flags.
// Each method parses its own arguments: PHP's parsing macros assume that Z_PARAM_OPTIONAL
// stands exactly where the required arguments end, and an optimiser that sees one parser
// shared by a method with one required argument and a method with two takes the second
// method's success path for unreachable.
void addButtonAction(zval* self, zval* obj, zend_long flags) {
    swf::Button* button = thisButton(self);
    if (!button) {
        return;
    }
    if (flags <= 0 || flags > 0xffff) {
        zend_argument_value_error(2,
                                  "must be a combination of SWFBUTTON_MOUSEUP, "
                                  "SWFBUTTON_MOUSEDOWN, SWFBUTTON_MOUSEOVER, ... events");
        return;
    }
    const std::shared_ptr<swf::Action>& action = actionOf(obj).action;
    if (!initialised(action, "SWFAction")) {
        return;
    }
    guard([&] { button->addAction(action, static_cast<uint16_t>(flags)); });
}

}  // namespace

PHP_FUNCTION(swfbutton_keypress) {
    zend_string* key;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_STR(key)
    ZEND_PARSE_PARAMETERS_END();
    // The condition holds a 7-bit key code: 1 to 6 and 8 to 19 for the special keys, the
    // rest for ASCII characters.
    const auto code = ZSTR_LEN(key) == 1 ? static_cast<uint8_t>(ZSTR_VAL(key)[0]) : 0;
    if (code == 0 || code > 127) {
        zend_argument_value_error(1, "must be one character from chr(1) to chr(127)");
        RETURN_THROWS();
    }
    RETURN_LONG(swf::Button::keyPress(code));
}

PHP_METHOD(SWFButton, __construct) {
    ZEND_PARSE_PARAMETERS_NONE();
    guard([&] { buttonOf(ZEND_THIS).button = std::make_shared<swf::Button>(); });
}

PHP_METHOD(SWFButton, addShape) {
    zval* obj;
    zend_long flags;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_ZVAL(obj)
    Z_PARAM_LONG(flags)
    ZEND_PARSE_PARAMETERS_END();
    swf::Button* button = thisButton(ZEND_THIS);
    if (!button) {
        RETURN_THROWS();
    }
    zend_class_entry* ce = Z_TYPE_P(obj) == IS_OBJECT ? Z_OBJCE_P(obj) : nullptr;
    if (!ce ||
        !(instanceof_function(ce, ming_shape_ce) || instanceof_function(ce, ming_bitmap_ce) ||
          instanceof_function(ce, ming_sprite_ce))) {
        wrongArgument(execute_data, 1, obj);
        RETURN_THROWS();
    }
    if (flags < 0 || flags > swf::Button::kAllStates || (flags & swf::Button::kAllStates) == 0) {
        zend_argument_value_error(2,
                                  "must be a combination of SWFBUTTON_HIT, SWFBUTTON_UP, "
                                  "SWFBUTTON_DOWN and SWFBUTTON_OVER");
        RETURN_THROWS();
    }
    std::shared_ptr<swf::Character> c = characterOf(obj);
    if (!c) {
        RETURN_THROWS();  // constructor not called
    }
    if (holds(*c, button)) {
        zend_argument_value_error(1, "already holds this button (through sprites)");
        RETURN_THROWS();
    }
    guard([&] { button->addCharacter(std::move(c), static_cast<uint8_t>(flags)); });
}

PHP_METHOD(SWFButton, addAction) {
    zval* obj;
    zend_long flags;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_OBJECT_OF_CLASS(obj, ming_action_ce)
    Z_PARAM_LONG(flags)
    ZEND_PARSE_PARAMETERS_END();
    addButtonAction(ZEND_THIS, obj, flags);
}

PHP_METHOD(SWFButton, setAction) {
    zval* obj;
    zend_long flags = swf::Button::kMouseUp;
    ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_OBJECT_OF_CLASS(obj, ming_action_ce)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(flags)
    ZEND_PARSE_PARAMETERS_END();
    addButtonAction(ZEND_THIS, obj, flags);
}
