// SWFAction: ActionScript compiled for the movie's version.
#include <string_view>

#include "php_ming.h"

using namespace tevrano::phpext;
namespace swf = tevrano::swf;

PHP_METHOD(SWFAction, __construct) {
    zend_string* text;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_STR(text)
    ZEND_PARSE_PARAMETERS_END();
    guard([&] {
        auto a = std::make_shared<swf::Action>(std::string_view(ZSTR_VAL(text), ZSTR_LEN(text)));
        // Refuse now what this movie version cannot express.
        (void)a->script().compile(MING_G(version));
        actionOf(ZEND_THIS).action = std::move(a);
    });
}
