// SWFSprite (also SWFMovieClip): a timeline of its own, placed like a shape.
#include "php_ming.h"

using namespace tevrano::phpext;
namespace swf = tevrano::swf;

PHP_METHOD(SWFSprite, __construct) {
    ZEND_PARSE_PARAMETERS_NONE();
    guard([&] { spriteOf(ZEND_THIS).sprite = std::make_shared<swf::Sprite>(); });
}

PHP_METHOD(SWFSprite, add) {
    timelineAdd(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

PHP_METHOD(SWFSprite, remove) {
    timelineRemove(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

PHP_METHOD(SWFSprite, nextFrame) {
    timelineNextFrame(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}
