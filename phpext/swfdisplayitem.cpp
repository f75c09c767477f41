// SWFDisplayItem: a character placed on a timeline, as add() returns it.
#include <cmath>

#include "php_ming.h"

using namespace tevrano::phpext;
namespace swf = tevrano::swf;

namespace {

// The member is filled by returnItem, not by a constructor in this file. An object that came about
// in another way gives null here, with the Error raised.
swf::DisplayItem* thisItem(zval* self) {
    return initialised(itemOf(self).item, "SWFDisplayItem");
}

// Parses `N` finite numbers and calls `change` on $this item with them.
template <uint32_t N, class Change>
void changeWith(INTERNAL_FUNCTION_PARAMETERS, Change change) {
    // N sets both the size of the array and the number of arguments parsed, so a `change` callback
    // may read v[0] to v[N - 1] and nothing beyond.
    double v[N];
    // Arguments are parsed before the item is looked up, so a wrong argument is reported first,
    // even on an uninitialised object.
    if (!finiteArgs(execute_data, v, N)) {
        RETURN_THROWS();
    }
    swf::DisplayItem* item = thisItem(ZEND_THIS);
    if (!item) {
        RETURN_THROWS();
    }
    guard([&] { change(*item, v); });
}

// scaleTo and scale: x, and y (x when left out or null).
template <class Change>
void scaleWith(INTERNAL_FUNCTION_PARAMETERS, Change change) {
    double v[2] = {0, 0};
    // Starts as true because the parser leaves it alone when y is left out; it becomes false only
    // when a number is given.
    bool yNull = true;
    ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_DOUBLE(v[0])
    Z_PARAM_OPTIONAL
    Z_PARAM_DOUBLE_OR_NULL(v[1], yNull)
    ZEND_PARSE_PARAMETERS_END();
    swf::DisplayItem* item = thisItem(ZEND_THIS);
    // The flag decides, not the value: scale(2) gives 2 and 2, while scale(2, 0) keeps its 0.
    // Copying before the check below means that both values are finite when `change` runs.
    if (yNull) {
        v[1] = v[0];
    }
    // The item is tested first, so checkFinite does not run, and raises no second error, when the
    // uninitialised Error is already pending.
    if (!item || !checkFinite(v, 2)) {
        RETURN_THROWS();
    }
    guard([&] { change(*item, v[0], v[1]); });
}

// setDepth and setMaskLevel: a depth from 1 to 65535.
template <class Change>
void depthWith(INTERNAL_FUNCTION_PARAMETERS, Change change) {
    zend_long d;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_LONG(d)
    ZEND_PARSE_PARAMETERS_END();
    swf::DisplayItem* item = thisItem(ZEND_THIS);
    if (!item) {
        RETURN_THROWS();
    }
    // SWF stores depths in 16 bits, hence the upper limit. Checking before the cast keeps large
    // values from being cut down to an int within the range.
    if (d < 1 || d > 65535) {
        zend_argument_value_error(1, "must be between 1 and 65535");
        RETURN_THROWS();
    }
    guard([&] { change(*item, static_cast<int>(d)); });
}

// The getters: no arguments, a float.
template <class Get>
void returnDouble(INTERNAL_FUNCTION_PARAMETERS, Get get) {
    ZEND_PARSE_PARAMETERS_NONE();
    if (swf::DisplayItem* item = thisItem(ZEND_THIS)) {
        RETURN_DOUBLE(get(*item));
    }
}

}  // namespace

namespace tevrano::phpext {
// object_init_ex allocates the object without running a constructor, so the item is set directly
// afterwards. It has to come first, since itemOf finds the struct from the object in return_value.
// The PHP object then shares ownership of the item.
void returnItem(zval* return_value, std::shared_ptr<swf::DisplayItem> item) {
    object_init_ex(return_value, ming_item_ce);
    itemOf(return_value).item = std::move(item);
}
}  // namespace tevrano::phpext

// Lengths become twips at the call, with the scale then in force: moveTo(10, 5) at the default
// scale of 20 passes 200 and 100.
PHP_METHOD(SWFDisplayItem, moveTo) {
    changeWith<2>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                  [](swf::DisplayItem& i, const double* v) { i.moveTo(units(v[0]), units(v[1])); });
}

PHP_METHOD(SWFDisplayItem, move) {
    changeWith<2>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                  [](swf::DisplayItem& i, const double* v) { i.move(units(v[0]), units(v[1])); });
}

// Scale factors are ratios, not lengths, so they do not go through units().
PHP_METHOD(SWFDisplayItem, scaleTo) {
    scaleWith(INTERNAL_FUNCTION_PARAM_PASSTHRU,
              [](swf::DisplayItem& i, double x, double y) { i.scaleTo(x, y); });
}

PHP_METHOD(SWFDisplayItem, scale) {
    scaleWith(INTERNAL_FUNCTION_PARAM_PASSTHRU,
              [](swf::DisplayItem& i, double x, double y) { i.scale(x, y); });
}

PHP_METHOD(SWFDisplayItem, rotateTo) {
    changeWith<1>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                  [](swf::DisplayItem& i, const double* v) { i.rotateTo(v[0]); });
}

PHP_METHOD(SWFDisplayItem, rotate) {
    changeWith<1>(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                  [](swf::DisplayItem& i, const double* v) { i.rotate(v[0]); });
}

PHP_METHOD(SWFDisplayItem, setDepth) {
    depthWith(INTERNAL_FUNCTION_PARAM_PASSTHRU, [](swf::DisplayItem& i, int d) { i.setDepth(d); });
}

PHP_METHOD(SWFDisplayItem, setMaskLevel) {
    depthWith(INTERNAL_FUNCTION_PARAM_PASSTHRU,
              [](swf::DisplayItem& i, int d) { i.setMaskLevel(d); });
}

// The length is passed along with the text, so a name is not cut at a NUL byte.
PHP_METHOD(SWFDisplayItem, setName) {
    zend_string* name;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_STR(name)
    ZEND_PARSE_PARAMETERS_END();
    if (swf::DisplayItem* item = thisItem(ZEND_THIS)) {
        guard([&] { item->setName(std::string_view(ZSTR_VAL(name), ZSTR_LEN(name))); });
    }
}

// The PHP object keeps its pointer to the item after this, so later calls on it still reach the
// library's item and do not raise the uninitialised Error.
PHP_METHOD(SWFDisplayItem, remove) {
    ZEND_PARSE_PARAMETERS_NONE();
    if (swf::DisplayItem* item = thisItem(ZEND_THIS)) {
        guard([&] { item->remove(); });
    }
}

PHP_METHOD(SWFDisplayItem, getDepth) {
    ZEND_PARSE_PARAMETERS_NONE();
    if (swf::DisplayItem* item = thisItem(ZEND_THIS)) {
        RETURN_LONG(item->depth());
    }
}

// The reverse of units(), using the scale at the time of this call. An x of 200 twips reads as 10
// at scale 20, but as 200 after ming_setscale(1).
PHP_METHOD(SWFDisplayItem, getX) {
    returnDouble(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                 [](const swf::DisplayItem& i) { return i.x() / MING_G(scale); });
}

PHP_METHOD(SWFDisplayItem, getY) {
    returnDouble(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                 [](const swf::DisplayItem& i) { return i.y() / MING_G(scale); });
}

PHP_METHOD(SWFDisplayItem, getXScale) {
    returnDouble(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                 [](const swf::DisplayItem& i) { return i.xScale(); });
}

PHP_METHOD(SWFDisplayItem, getYScale) {
    returnDouble(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                 [](const swf::DisplayItem& i) { return i.yScale(); });
}

// The angle is returned just as the library holds it, as rotateTo and rotate pass theirs on
// unchanged.
PHP_METHOD(SWFDisplayItem, getRotation) {
    returnDouble(INTERNAL_FUNCTION_PARAM_PASSTHRU,
                 [](const swf::DisplayItem& i) { return i.rotation(); });
}
