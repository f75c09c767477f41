// What the extension's source files share: the module's settings, the class entries, one
// object struct per class with its accessor, and the helpers that the methods use.
//
// Lengths given to the API are in units, multiplied by the scale (ming_setscale, 20 by
// default: one unit is one pixel) into twips. PHP's parameter parsing raises TypeError for
// arguments of the wrong type; the methods raise ValueError for values out of range, Error
// for an object whose constructor did not run, and Exception with the library's message
// for failures of the library (a picture that is not a baseline JPEG, a movie past the
// format's limits, a file that cannot be written).
#pragma once

#include <memory>
#include <new>

#include "swf/movie.h"

// php.h comes first: the other PHP headers depend on it.
#include "php.h"

#define PHP_MING_VERSION "1.0.0"

// Settings of the running script; reset at the start of every request.
ZEND_BEGIN_MODULE_GLOBALS(ming)
double scale;
int version;
ZEND_END_MODULE_GLOBALS(ming)

ZEND_EXTERN_MODULE_GLOBALS(ming)
#define MING_G(v) ZEND_MODULE_GLOBALS_ACCESSOR(ming, v)

extern zend_module_entry ming_module_entry;

extern zend_class_entry* ming_movie_ce;
extern zend_class_entry* ming_sprite_ce;
extern zend_class_entry* ming_shape_ce;
extern zend_class_entry* ming_fill_ce;
extern zend_class_entry* ming_bitmap_ce;
extern zend_class_entry* ming_action_ce;
extern zend_class_entry* ming_button_ce;
extern zend_class_entry* ming_item_ce;

namespace tevrano::phpext {

// ---------------------------------------------------------------------------------------------
// Objects: the library's object first, PHP's part last (its properties follow it in memory).
// A member is empty until the constructor runs (a subclass may skip it).

struct MovieObject {
    std::shared_ptr<swf::Movie> movie;
    zend_object std;
};

struct SpriteObject {
    std::shared_ptr<swf::Sprite> sprite;
    zend_object std;
};

struct ShapeObject {
    std::shared_ptr<swf::Shape> shape;
    zend_object std;
};

// A fill style of a shape: the shape and the style's index in it.
struct FillObject {
    std::shared_ptr<swf::Shape> shape;
    uint32_t index = 0;
    zend_object std;
};

struct BitmapObject {
    std::shared_ptr<swf::Bitmap> bitmap;
    zend_object std;
};

struct ActionObject {
    std::shared_ptr<swf::Action> action;
    zend_object std;
};

struct ButtonObject {
    std::shared_ptr<swf::Button> button;
    zend_object std;
};

struct DisplayItemObject {
    std::shared_ptr<swf::DisplayItem> item;
    zend_object std;
};

template <class T>
T& objectOf(zend_object* obj) {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(obj) - XtOffsetOf(T, std));
}

// Accessors; the zval must hold an object of that class (or of a subclass).
inline MovieObject& movieOf(zval* zv) {
    return objectOf<MovieObject>(Z_OBJ_P(zv));
}
inline SpriteObject& spriteOf(zval* zv) {
    return objectOf<SpriteObject>(Z_OBJ_P(zv));
}
inline ShapeObject& shapeOf(zval* zv) {
    return objectOf<ShapeObject>(Z_OBJ_P(zv));
}
inline FillObject& fillOf(zend_object* obj) {
    return objectOf<FillObject>(obj);
}
inline BitmapObject& bitmapOf(zval* zv) {
    return objectOf<BitmapObject>(Z_OBJ_P(zv));
}
inline BitmapObject& bitmapOf(zend_object* obj) {
    return objectOf<BitmapObject>(obj);
}
inline ActionObject& actionOf(zval* zv) {
    return objectOf<ActionObject>(Z_OBJ_P(zv));
}
inline ButtonObject& buttonOf(zval* zv) {
    return objectOf<ButtonObject>(Z_OBJ_P(zv));
}
inline DisplayItemObject& itemOf(zval* zv) {
    return objectOf<DisplayItemObject>(Z_OBJ_P(zv));
}

// Handlers of each object type, filled in by registerObjects when the module starts.
template <class T>
inline zend_object_handlers objectHandlers;

template <class T>
zend_object* createObject(zend_class_entry* ce) {
    T* o = static_cast<T*>(zend_object_alloc(sizeof(T), ce));
    new (o) T;  // the library's part; PHP's part is set up below
    zend_object_std_init(&o->std, ce);
    object_properties_init(&o->std, ce);
    o->std.handlers = &objectHandlers<T>;
    return &o->std;
}

template <class T>
void freeObject(zend_object* obj) {
    zend_object_std_dtor(obj);
    objectOf<T>(obj).~T();
}

// Makes objects of the class (and of its subclasses) objects of type T: not clonable.
template <class T>
zend_class_entry* registerObjects(zend_class_entry* ce) {
    zend_object_handlers& h = objectHandlers<T>;
    h = *zend_get_std_object_handlers();
    h.offset = XtOffsetOf(T, std);
    h.free_obj = freeObject<T>;
    h.clone_obj = nullptr;
    ce->create_object = createObject<T>;
    return ce;
}

// ---------------------------------------------------------------------------------------------
// Failures

// An Exception with the library's message, named after the PHP method that failed.
void throwFailure(const char* what);
// The Error of an object whose constructor was not called.
void throwUninitialised(const char* cls);

// The library's object, or null after raising the Error of an uninitialised object.
template <class N>
N* initialised(const std::shared_ptr<N>& p, const char* cls) {
    if (!p) {
        throwUninitialised(cls);
    }
    return p.get();
}

// Runs a call into the movie library; its failures become PHP exceptions. C++ exceptions
// never leave a PHP function.
template <class Fn>
void guard(Fn&& fn) {
    try {
        fn();
    } catch (const swf::Error& e) {
        throwFailure(e.what());
    } catch (const std::bad_alloc&) {
        zend_throw_error(nullptr, "ming: out of memory");
    } catch (const std::exception& e) {
        throwFailure(e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Arguments

inline double units(double v) {
    return v * MING_G(scale);
}

// Parses the method's `n` arguments as floats, as PHP's parameter parsing does (the same
// TypeError and ArgumentCountError), and checks that they are finite numbers (a
// ValueError); false, with the error raised, when they are not.
bool finiteArgs(zend_execute_data* execute_data, double* out, uint32_t n);

// False, with a ValueError for the first of `n` values (arguments counted from 1) that is
// not a finite number.
bool checkFinite(const double* values, uint32_t n);

// Red, green, blue and alpha from arguments `first` to `first` + 3; false, with a
// ValueError, for a component outside 0 to 255.
bool makeColor(zend_long r, zend_long g, zend_long b, zend_long a, uint32_t first, swf::Color& out);

// The TypeError that PHP's own parsing raises for an argument that is not of the type the
// method's signature (its argument information) gives; `arg` counted from 1. For the
// unions of classes that the parsing macros cannot check.
void wrongArgument(zend_execute_data* execute_data, uint32_t arg, zval* given);

// The character that adding `obj` places: a shape, a sprite, a button or a bitmap's shape.
// Null for anything else, and (with the Error raised) for one of ours whose constructor did
// not run.
std::shared_ptr<swf::Character> characterOf(zval* obj);

// Whether `from` holds `target` through the characters it places, at any depth of sprites
// and buttons. Adding `from` into `target` would then make a sprite or button that contains
// itself, which the format cannot hold and whose objects would own each other.
bool holds(const swf::Character& from, const swf::Character* target);

// add(), remove() and nextFrame() of $this movie or sprite.
void timelineAdd(INTERNAL_FUNCTION_PARAMETERS);
void timelineRemove(INTERNAL_FUNCTION_PARAMETERS);
void timelineNextFrame(INTERNAL_FUNCTION_PARAMETERS);

// A new SWFFill object for the style `index` of `shape`.
void returnFill(zval* return_value, const std::shared_ptr<swf::Shape>& shape, uint32_t index);
// The index in `shape` of the style of a fill object, which may belong to another shape
// (whose style is then copied into `shape`).
uint32_t fillIndexIn(swf::Shape& shape, const FillObject& fill);

// A new SWFDisplayItem object for `item`.
void returnItem(zval* return_value, std::shared_ptr<swf::DisplayItem> item);

}  // namespace tevrano::phpext
