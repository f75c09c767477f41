// SWFFill: a fill style of a shape, made by SWFShape::addFill and given to setLeftFill and
// setRightFill. It has no methods of its own.
#include "php_ming.h"

namespace tevrano::phpext {

void returnFill(zval* return_value, const std::shared_ptr<swf::Shape>& shape, uint32_t index) {
    object_init_ex(return_value, ming_fill_ce);
    FillObject& fill = fillOf(Z_OBJ_P(return_value));
    fill.shape = shape;
    fill.index = index;
}

uint32_t fillIndexIn(swf::Shape& shape, const FillObject& fill) {
    if (fill.shape.get() == &shape) {
        return fill.index;
    }
    // A fill made on another shape: this shape gets the same style.
    const swf::FillStyle& st = fill.shape->fills().at(fill.index - 1);
    return st.bitmap ? shape.addBitmapFill(
                           st.bitmap, st.type == swf::FillStyle::Type::ClippedBitmap, &st.matrix)
                     : shape.addSolidFill(st.color);
}

}  // namespace tevrano::phpext
