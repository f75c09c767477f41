// The "ming" extension for PHP 8.2: the movie API of the slideshow script on top of the
// tevrano swf library. This file starts the module: its settings, the classes (whose
// signatures ming.stub.php gives and gen_arginfo.sh turns into generated/ming_arginfo.h),
// the constants, and the functions ming_setscale and ming_useswfversion. Each class has a
// source file of its own (swfmovie.cpp, swfshape.cpp, ...).
#include <cmath>
#include <cstring>

#include "php_ming.h"

// After php.h, which php_ming.h includes.
#include "ext/standard/info.h"
#include "zend_attributes.h"

#include "generated/ming_arginfo.h"

// This is the storage behind MING_G. The scale is read each time units() turns a length into twips
// and each time getX or getY turns one back; the version is read when a movie is constructed
// without one and when an action is compiled. A change therefore affects later calls only.
ZEND_DECLARE_MODULE_GLOBALS(ming)

zend_class_entry* ming_movie_ce;
zend_class_entry* ming_sprite_ce;
zend_class_entry* ming_shape_ce;
zend_class_entry* ming_fill_ce;
zend_class_entry* ming_bitmap_ce;
zend_class_entry* ming_action_ce;
zend_class_entry* ming_button_ce;
zend_class_entry* ming_item_ce;

using namespace tevrano::phpext;
namespace swf = tevrano::swf;

PHP_FUNCTION(ming_setscale) {
    double scale;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_DOUBLE(scale)
    ZEND_PARSE_PARAMETERS_END();
    // The isfinite test is needed as well as the comparison, because NaN <= 0 is false and NaN
    // would get through. Zero is refused because getX and getY divide by the scale.
    if (!std::isfinite(scale) || scale <= 0) {
        zend_argument_value_error(1, "must be a number above 0");
        RETURN_THROWS();
    }
    MING_G(scale) = scale;
}

PHP_FUNCTION(ming_useswfversion) {
    zend_long version;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_LONG(version)
    ZEND_PARSE_PARAMETERS_END();
    // The range is checked on the full zend_long, so the cast to int below cannot cut off a large
    // value and make it look valid.
    if (version < 4 || version > 19) {
        zend_argument_value_error(1, "must be between 4 and 19");
        RETURN_THROWS();
    }
    MING_G(version) = static_cast<int>(version);
}

namespace {
// CONST_PERSISTENT keeps a constant for the life of the module instead of one request, and
// module_number ties it to this module so that PHP can drop it when the module is unloaded.
void registerConstant(const char* name, zend_long value, int module_number) {
    zend_register_long_constant(name, std::strlen(name), value, CONST_CS | CONST_PERSISTENT,
                                module_number);
}
}  // namespace

PHP_MINIT_FUNCTION(ming) {
    (void)type;
    // Each class entry passes through registerObjects before it is stored, so that objects of the
    // class are allocated as the matching struct. Without that step the accessors would compute
    // addresses from a plain zend_object and read outside it.
    ming_movie_ce = registerObjects<MovieObject>(register_class_SWFMovie());
    ming_sprite_ce = registerObjects<SpriteObject>(register_class_SWFSprite());
    // An alias is a second name for the same class entry, so checks against ming_sprite_ce accept
    // objects created under either name.
    zend_register_class_alias("SWFMovieClip", ming_sprite_ce);
    ming_shape_ce = registerObjects<ShapeObject>(register_class_SWFShape());
    ming_fill_ce = registerObjects<FillObject>(register_class_SWFFill());
    ming_bitmap_ce = registerObjects<BitmapObject>(register_class_SWFBitmap());
    ming_action_ce = registerObjects<ActionObject>(register_class_SWFAction());
    ming_button_ce = registerObjects<ButtonObject>(register_class_SWFButton());
    ming_item_ce = registerObjects<DisplayItemObject>(register_class_SWFDisplayItem());

    // The values come straight from the library's enums, so the flags a script passes to addShape
    // or addAction need no translation, only a range check and a cast.
    const struct {
        const char* name;
        zend_long value;
    } constants[] = {
        {"SWFBUTTON_UP", swf::Button::kUp},
        {"SWFBUTTON_OVER", swf::Button::kOver},
        {"SWFBUTTON_DOWN", swf::Button::kDown},
        {"SWFBUTTON_HIT", swf::Button::kHit},
        {"SWFBUTTON_MOUSEOVER", swf::Button::kMouseOver},
        {"SWFBUTTON_MOUSEOUT", swf::Button::kMouseOut},
        {"SWFBUTTON_MOUSEDOWN", swf::Button::kMouseDown},
        {"SWFBUTTON_MOUSEUP", swf::Button::kMouseUp},
        {"SWFBUTTON_DRAGOUT", swf::Button::kDragOut},
        {"SWFBUTTON_DRAGOVER", swf::Button::kDragOver},
        {"SWFBUTTON_MOUSEUPOUTSIDE", swf::Button::kMouseUpOutside},
        {"SWFFILL_SOLID", static_cast<zend_long>(swf::FillStyle::Type::Solid)},
        {"SWFFILL_TILED_BITMAP", static_cast<zend_long>(swf::FillStyle::Type::TiledBitmap)},
        {"SWFFILL_CLIPPED_BITMAP", static_cast<zend_long>(swf::FillStyle::Type::ClippedBitmap)},
    };
    for (const auto& c : constants) {
        registerConstant(c.name, c.value, module_number);
    }
    return SUCCESS;
}

PHP_RINIT_FUNCTION(ming) {
    (void)type;
    (void)module_number;
    // Globals outlive a request when one process serves several, so without this reset a script's
    // ming_setscale or ming_useswfversion would carry over into the next script.
    MING_G(scale) = swf::kTwipsPerPixel;
    MING_G(version) = 6;
    return SUCCESS;
}

PHP_MINFO_FUNCTION(ming) {
    (void)zend_module;
    php_info_print_table_start();
    php_info_print_table_header(2, "ming support (tevrano)", "enabled");
    php_info_print_table_row(2, "Version", PHP_MING_VERSION);
    php_info_print_table_end();
}

// PHP calls this when it creates the block of globals and passes that block as ming_globals, hence
// the direct access instead of MING_G. The defaults must stay equal to those in the request start
// above.
PHP_GINIT_FUNCTION(ming) {
    ming_globals->scale = swf::kTwipsPerPixel;
    ming_globals->version = 6;
}

// clang-format off
zend_module_entry ming_module_entry = {
    STANDARD_MODULE_HEADER,
    "ming",
    ext_functions,
    PHP_MINIT(ming),
    nullptr,            // module shutdown
    PHP_RINIT(ming),
    nullptr,            // request shutdown
    PHP_MINFO(ming),
    PHP_MING_VERSION,
    PHP_MODULE_GLOBALS(ming),
    PHP_GINIT(ming),
    nullptr,            // globals shutdown
    nullptr,            // post-deactivate
    STANDARD_MODULE_PROPERTIES_EX,
};
// clang-format on

ZEND_GET_MODULE(ming)
