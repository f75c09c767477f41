// SWFShape: fill and line styles, and the pen that draws edges with them.
#include <cmath>

#include "php_ming.h"

using namespace tevrano::phpext;
namespace swf = tevrano::swf;

namespace {

// The pointer is borrowed from the PHP object, which goes on owning the shape. A null result means
// the Error is already raised, so callers only have to return.
swf::Shape* thisShape(zval* self) {
    return initialised(shapeOf(self).shape, "SWFShape");
}

// Parses `N` lengths, checks that they are finite and calls `draw` on $this shape with
// them in twips.
template <uint32_t N, class Draw>
void drawWith(INTERNAL_FUNCTION_PARAMETERS, Draw draw) {
    double v[N];
    if (!finiteArgs(execute_data, v, N)) {
        RETURN_THROWS();
    }
    // Arguments are parsed before the object is checked, so a wrong argument is reported first
    // even when the object has no shape yet.
    swf::Shape* shape = thisShape(ZEND_THIS);
    if (!shape) {
        RETURN_THROWS();
    }
    for (double& x : v) {
        x = units(x);
    }
    guard([&] { draw(*shape, v); });
}

// The fill index that the forms (SWFFill|null) and (red, green, blue[, alpha]) of
// setLeftFill and setRightFill name in `shape`, adding the style where needed; false with
// the error raised.
bool fillArgument(INTERNAL_FUNCTION_PARAMETERS, swf::Shape& shape, uint32_t& index) {
    // One parameter fills three variables: an object sets `fill`, null sets `none`, and an integer
    // lands in `red`.
    zend_object* fill = nullptr;
    zend_long red = 0, green = 0, blue = 0, alpha = 255;
    bool none = false;
    // The END_EX form takes the statement to run when parsing fails. The plain END returns without
    // a value, which a function returning bool cannot do.
    ZEND_PARSE_PARAMETERS_START(1, 4)
    Z_PARAM_OBJ_OF_CLASS_OR_LONG_OR_NULL(fill, ming_fill_ce, red, none)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(green)
    Z_PARAM_LONG(blue)
    Z_PARAM_LONG(alpha)
    ZEND_PARSE_PARAMETERS_END_EX(return false);
    (void)return_value;
    uint32_t n = ZEND_NUM_ARGS();
    bool byColor = !fill && !none;
    // The parser lets 1 to 4 arguments through for either form, so the count is checked again
    // here. (255, 0) is a colour with n = 2 and is refused, (fill, 1) is refused because a fill
    // stands alone, and (255, 0, 0) passes with alpha left at 255.
    if (byColor ? n < 3 : n != 1) {
        zend_argument_count_error(
            "%s() expects a fill, or red, green, blue and optional alpha, %d arguments given",
            get_active_function_name(), n);
        return false;
    }
    if (none) {
        // Null selects index 0, which is "no fill" in SWF, and adds no style to the shape.
        index = 0;
        return true;
    }
    if (fill) {
        const FillObject& f = fillOf(fill);
        if (!initialised(f.shape, "SWFFill")) {
            return false;
        }
        // The fill carries the shape it belongs to, so its index is worked out for `shape` instead
        // of being taken over as it stands.
        index = fillIndexIn(shape, f);
        return true;
    }
    swf::Color c;
    // The 1 matches the position of red among the arguments; setLine passes 2 because its width
    // comes first.
    if (!makeColor(red, green, blue, alpha, 1, c)) {
        return false;
    }
    index = shape.addSolidFill(c);
    return true;
}

// setLeftFill and setRightFill.
void setFill(INTERNAL_FUNCTION_PARAMETERS, void (swf::Shape::*set)(uint32_t)) {
    // `set` picks the side. `index` has no value until fillArgument succeeds, so the setter must
    // stay behind that test; after a failure it is not called and the error is left pending. Here
    // the object is checked before the arguments are parsed.
    if (swf::Shape* shape = thisShape(ZEND_THIS)) {
        guard([&] {
            uint32_t index;
            if (fillArgument(INTERNAL_FUNCTION_PARAM_PASSTHRU, *shape, index)) {
                (shape->*set)(index);
            }
        });
    }
}

}  // namespace

PHP_METHOD(SWFShape, __construct) {
    ZEND_PARSE_PARAMETERS_NONE();
    // Until this has run the object holds no shape, and the other methods stop at initialised().
    guard([&] { shapeOf(ZEND_THIS).shape = std::make_shared<swf::Shape>(); });
}

PHP_METHOD(SWFShape, setLine) {
    double width;
    zend_long red = 0, green = 0, blue = 0, alpha = 255;
    ZEND_PARSE_PARAMETERS_START(1, 5)
    Z_PARAM_DOUBLE(width)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(red)
    Z_PARAM_LONG(green)
    Z_PARAM_LONG(blue)
    Z_PARAM_LONG(alpha)
    ZEND_PARSE_PARAMETERS_END();
    swf::Shape* shape = thisShape(ZEND_THIS);
    if (!shape) {
        RETURN_THROWS();
    }
    // NaN compares false with everything, so `width < 0` alone would let it pass; isfinite refuses
    // it along with the infinities. A width of 0 is accepted.
    if (!std::isfinite(width) || width < 0) {
        zend_argument_value_error(1, "must be a number of 0 or more");
        RETURN_THROWS();
    }
    uint32_t n = ZEND_NUM_ARGS();
    // Valid counts are 1 (width alone), 4 (with a colour) and 5 (with alpha). Without this test
    // setLine(1, 255) would quietly take green and blue as 0 and draw in red.
    if (n == 2 || n == 3) {
        zend_argument_count_error(
            "SWFShape::setLine() expects a width, then red, green, blue and optional alpha, %d "
            "arguments given",
            n);
        RETURN_THROWS();
    }
    swf::Color c;  // a width alone: black
    if (!makeColor(red, green, blue, alpha, 2, c)) {
        RETURN_THROWS();
    }
    guard([&] { shape->setLine(units(width), c); });
}

PHP_METHOD(SWFShape, setLeftFill) {
    setFill(INTERNAL_FUNCTION_PARAM_PASSTHRU, &swf::Shape::setLeftFill);
}

PHP_METHOD(SWFShape, setRightFill) {
    setFill(INTERNAL_FUNCTION_PARAM_PASSTHRU, &swf::Shape::setRightFill);
}

PHP_METHOD(SWFShape, addFill) {
    // returnFill takes the shared_ptr itself, so the raw pointer from thisShape would not do here.
    const std::shared_ptr<swf::Shape>& shape = shapeOf(ZEND_THIS).shape;
    if (!initialised(shape, "SWFShape")) {
        RETURN_THROWS();
    }
    zend_object* bitmap = nullptr;
    zend_long red = 0, green = 0, blue = 0, alpha = 255;
    // The first parameter is a bitmap or the red value. With a bitmap the second integer, parsed
    // into `green`, holds the flags instead of a colour part.
    ZEND_PARSE_PARAMETERS_START(1, 4)
    Z_PARAM_OBJ_OF_CLASS_OR_LONG(bitmap, ming_bitmap_ce, red)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(green)
    Z_PARAM_LONG(blue)
    Z_PARAM_LONG(alpha)
    ZEND_PARSE_PARAMETERS_END();
    uint32_t n = ZEND_NUM_ARGS();
    if (bitmap) {
        if (n > 2) {
            zend_argument_count_error(
                "SWFShape::addFill() expects at most 2 arguments with a bitmap, %d given", n);
            RETURN_THROWS();
        }
        // The second argument is the bitmap's flags.
        const zend_long clipped = static_cast<zend_long>(swf::FillStyle::Type::ClippedBitmap);
        const zend_long tiled = static_cast<zend_long>(swf::FillStyle::Type::TiledBitmap);
        // The argument count decides, not the value of `green`: its default of 0 must not pass for
        // a flag, and a 0 that was really given has to reach the test below.
        zend_long flags = n == 2 ? green : clipped;
        if (flags != clipped && flags != tiled) {
            zend_argument_value_error(2, "must be SWFFILL_CLIPPED_BITMAP or SWFFILL_TILED_BITMAP");
            RETURN_THROWS();
        }
        const std::shared_ptr<swf::Bitmap>& b = bitmapOf(bitmap).bitmap;
        if (!initialised(b, "SWFBitmap")) {
            RETURN_THROWS();
        }
        // Only two values get past the check above, so a false comparison here means tiled.
        guard([&] { returnFill(return_value, shape, shape->addBitmapFill(b, flags == clipped)); });
        return;
    }
    // The parser also accepts one or two integers, which make no complete colour.
    if (n != 3 && n != 4) {
        zend_argument_count_error(
            "SWFShape::addFill() expects red, green, blue and optional alpha, or a bitmap, %d "
            "arguments given",
            n);
        RETURN_THROWS();
    }
    swf::Color c;
    if (!makeColor(red, green, blue, alpha, 1, c)) {
        RETURN_THROWS();
    }
    guard([&] { returnFill(return_value, shape, shape->addSolidFill(c)); });
}

PHP_METHOD(SWFShape, movePenTo) {
    // The template argument is the number of doubles the PHP method takes: 2 for a point or an
    // offset, 4 for the curves. The lambda must not read beyond v[N - 1].
    drawWith<2>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                [](swf::Shape& s, const double* v) { s.movePenTo(v[0], v[1]); });
}

PHP_METHOD(SWFShape, movePen) {
    drawWith<2>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                [](swf::Shape& s, const double* v) { s.movePen(v[0], v[1]); });
}

PHP_METHOD(SWFShape, drawLineTo) {
    drawWith<2>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                [](swf::Shape& s, const double* v) { s.drawLineTo(v[0], v[1]); });
}

PHP_METHOD(SWFShape, drawLine) {
    drawWith<2>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                [](swf::Shape& s, const double* v) { s.drawLine(v[0], v[1]); });
}

PHP_METHOD(SWFShape, drawCurveTo) {
    drawWith<4>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                [](swf::Shape& s, const double* v) { s.drawCurveTo(v[0], v[1], v[2], v[3]); });
}

PHP_METHOD(SWFShape, drawCurve) {
    drawWith<4>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                [](swf::Shape& s, const double* v) { s.drawCurve(v[0], v[1], v[2], v[3]); });
}

PHP_METHOD(SWFShape, drawCircle) {
    double r;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_DOUBLE(r)
    ZEND_PARSE_PARAMETERS_END();
    swf::Shape* shape = thisShape(ZEND_THIS);
    if (!shape) {
        RETURN_THROWS();
    }
    // As in setLine, isfinite is needed to catch NaN, and 0 is allowed.
    if (!std::isfinite(r) || r < 0) {
        zend_argument_value_error(1, "must be a number of 0 or more");
        RETURN_THROWS();
    }
    guard([&] { shape->drawCircle(units(r)); });
}

PHP_METHOD(SWFShape, getPenX) {
    ZEND_PARSE_PARAMETERS_NONE();
    if (swf::Shape* shape = thisShape(ZEND_THIS)) {
        // The pen is kept in twips, and dividing by the scale gives the script's units: at a scale
        // of 20, a pen at 200 reads as 10. The scale is read at the time of the call, so changing
        // it changes the number reported for an unmoved pen.
        RETURN_DOUBLE(shape->penX() / MING_G(scale));
    }
}

PHP_METHOD(SWFShape, getPenY) {
    ZEND_PARSE_PARAMETERS_NONE();
    if (swf::Shape* shape = thisShape(ZEND_THIS)) {
        RETURN_DOUBLE(shape->penY() / MING_G(scale));
    }
}
