// The "ming" extension for PHP 8.2: the movie API of the slideshow script on top of the
// tevrano swf library.
//
// Lengths given to the API are in units, multiplied by the scale (Ming_setScale, 20 by
// default: one unit is one pixel) into twips. Bad arguments raise TypeError or ValueError;
// failures of the library (a picture that is not a baseline JPEG, a movie past the format's
// limits, a file that cannot be written) raise Exception with the library's message.

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "swf/error.h"
#include "swf/movie.h"

// php.h comes first: the other PHP headers depend on it.
#include "php.h"

#include "ext/standard/info.h"
#include "main/php_streams.h"
#include "zend_exceptions.h"
#include "zend_interfaces.h"

#define PHP_MING_VERSION "1.0.0"

namespace {

// Settings of the running script; reset at the start of every request.
double g_scale = swf::kTwipsPerPixel;
int g_version = 6;

// What a PHP object of this extension holds.
struct Native {
    std::shared_ptr<swf::Movie> movie;
    std::shared_ptr<swf::Sprite> sprite;
    std::shared_ptr<swf::Shape> shape;
    std::shared_ptr<swf::Bitmap> bitmap;
    std::shared_ptr<swf::Button> button;
    std::shared_ptr<swf::Action> action;
    std::shared_ptr<swf::DisplayItem> item;
    uint32_t fill = 0;  // SWFFill: index in `shape`
};

struct MingObject {
    Native* native;
    zend_object std;
};

zend_object_handlers g_handlers;
zend_class_entry* ce_movie;
zend_class_entry* ce_sprite;
zend_class_entry* ce_shape;
zend_class_entry* ce_fill;
zend_class_entry* ce_bitmap;
zend_class_entry* ce_action;
zend_class_entry* ce_button;
zend_class_entry* ce_item;

MingObject* fetch(zend_object* obj) {
    return reinterpret_cast<MingObject*>(reinterpret_cast<char*>(obj) -
                                         XtOffsetOf(MingObject, std));
}

Native& native(zval* zv) {
    return *fetch(Z_OBJ_P(zv))->native;
}

zend_object* createObject(zend_class_entry* ce) {
    auto* o = static_cast<MingObject*>(zend_object_alloc(sizeof(MingObject), ce));
    o->native = new (std::nothrow) Native();
    if (!o->native) {
        zend_error_noreturn(E_ERROR, "ming: out of memory");
    }
    zend_object_std_init(&o->std, ce);
    object_properties_init(&o->std, ce);
    o->std.handlers = &g_handlers;
    return &o->std;
}

void freeObject(zend_object* obj) {
    MingObject* o = fetch(obj);
    zend_object_std_dtor(obj);
    delete o->native;
    o->native = nullptr;
}

// The message of a library failure, named after the PHP method that failed.
void throwFailure(const char* what) {
    const char* space = "";
    const char* cls = get_active_class_name(&space);
    const char* fn = get_active_function_name();
    zend_throw_exception_ex(zend_ce_exception, 0, "%s%s%s(): %s", cls ? cls : "", space,
                            fn ? fn : "", what);
}

void throwUninitialised(const char* cls) {
    zend_throw_error(nullptr, "%s object is not initialised (was its constructor called?)", cls);
}

}  // namespace

// Runs a method body, turning library failures into PHP exceptions. C++ exceptions never
// leave a PHP function.
#define MING_TRY try {
#define MING_CATCH                                        \
    }                                                     \
    catch (const swf::Error& e) {                         \
        throwFailure(e.what());                           \
        RETURN_THROWS();                                  \
    }                                                     \
    catch (const std::bad_alloc&) {                       \
        zend_throw_error(nullptr, "ming: out of memory"); \
        RETURN_THROWS();                                  \
    }                                                     \
    catch (const std::exception& e) {                     \
        throwFailure(e.what());                           \
        RETURN_THROWS();                                  \
    }

#define NEED(field, cls)              \
    Native& self = native(ZEND_THIS); \
    if (!self.field) {                \
        throwUninitialised(cls);      \
        RETURN_THROWS();              \
    }

namespace {

double units(double v) {
    return v * g_scale;
}

bool checkFinite(double v, uint32_t arg) {
    if (!std::isfinite(v)) {
        zend_argument_value_error(arg, "must be a finite number");
        return false;
    }
    return true;
}

bool colorComponent(zend_long v, uint32_t arg, uint8_t& out) {
    if (v < 0 || v > 255) {
        zend_argument_value_error(arg, "must be between 0 and 255");
        return false;
    }
    out = static_cast<uint8_t>(v);
    return true;
}

// r, g, b[, a] from the arguments starting at `first` (1-based).
bool colorArgs(zval* args, int argc, int first, swf::Color& c) {
    zend_long v[4] = {0, 0, 0, 255};
    for (int i = 0; i < argc - first + 1 && i < 4; ++i) {
        zval* z = &args[first - 1 + i];
        bool ok = false;
        if (Z_TYPE_P(z) == IS_LONG) {
            v[i] = Z_LVAL_P(z);
            ok = true;
        } else if (Z_TYPE_P(z) == IS_DOUBLE && std::isfinite(Z_DVAL_P(z))) {
            v[i] = static_cast<zend_long>(Z_DVAL_P(z));
            ok = true;
        } else if (Z_TYPE_P(z) == IS_STRING) {
            zend_long lv;
            double dv;
            zend_uchar t = is_numeric_string(Z_STRVAL_P(z), Z_STRLEN_P(z), &lv, &dv, false);
            if (t == IS_LONG) {
                v[i] = lv;
                ok = true;
            } else if (t == IS_DOUBLE && std::isfinite(dv)) {
                v[i] = static_cast<zend_long>(dv);
                ok = true;
            }
        } else if (Z_TYPE_P(z) == IS_TRUE || Z_TYPE_P(z) == IS_FALSE) {
            v[i] = Z_TYPE_P(z) == IS_TRUE;
            ok = true;
        }
        if (!ok) {
            zend_argument_type_error(first + i, "must be of type int, %s given",
                                     zend_zval_type_name(z));
            return false;
        }
    }
    uint8_t* parts[4] = {&c.r, &c.g, &c.b, &c.a};
    for (int i = 0; i < 4; ++i) {
        if (!colorComponent(v[i], first + i, *parts[i])) {
            return false;
        }
    }
    return true;
}

// The character that adding `obj` places: a shape, a sprite, a button or a bitmap's shape.
std::shared_ptr<swf::Character> characterOf(zval* obj) {
    if (Z_TYPE_P(obj) != IS_OBJECT) {
        return nullptr;
    }
    // Only objects of this extension carry a Native: look at the class first.
    zend_class_entry* ce = Z_OBJCE_P(obj);
    if (instanceof_function(ce, ce_shape)) {
        return native(obj).shape;
    }
    if (instanceof_function(ce, ce_sprite)) {
        return native(obj).sprite;
    }
    if (instanceof_function(ce, ce_button)) {
        return native(obj).button;
    }
    if (instanceof_function(ce, ce_bitmap)) {
        Native& n = native(obj);
        return n.bitmap ? std::shared_ptr<swf::Character>(n.bitmap->shape()) : nullptr;
    }
    return nullptr;
}

bool isOurs(zval* obj) {
    if (Z_TYPE_P(obj) != IS_OBJECT) {
        return false;
    }
    zend_class_entry* ce = Z_OBJCE_P(obj);
    return instanceof_function(ce, ce_shape) || instanceof_function(ce, ce_sprite) ||
           instanceof_function(ce, ce_button) || instanceof_function(ce, ce_bitmap) ||
           instanceof_function(ce, ce_action) || instanceof_function(ce, ce_movie) ||
           instanceof_function(ce, ce_fill) || instanceof_function(ce, ce_item);
}

void returnItem(zval* return_value, std::shared_ptr<swf::DisplayItem> item) {
    object_init_ex(return_value, ce_item);
    native(return_value).item = std::move(item);
}

// add() of a movie or a sprite.
void timelineAdd(INTERNAL_FUNCTION_PARAMETERS, swf::Timeline& tl, const swf::Sprite* self) {
    zval* obj;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_OBJECT(obj)
    ZEND_PARSE_PARAMETERS_END();
    MING_TRY
    if (instanceof_function(Z_OBJCE_P(obj), ce_action)) {
        Native& n = native(obj);
        if (!n.action) {
            throwUninitialised("SWFAction");
            RETURN_THROWS();
        }
        tl.addAction(n.action);
        RETURN_NULL();
    }
    std::shared_ptr<swf::Character> c = characterOf(obj);
    if (!c) {
        if (isOurs(obj) && !instanceof_function(Z_OBJCE_P(obj), ce_movie) &&
            !instanceof_function(Z_OBJCE_P(obj), ce_fill) &&
            !instanceof_function(Z_OBJCE_P(obj), ce_item)) {
            throwUninitialised(ZSTR_VAL(Z_OBJCE_P(obj)->name));
            RETURN_THROWS();
        }
        zend_argument_type_error(
            1, "must be of type SWFShape|SWFSprite|SWFBitmap|SWFButton|SWFAction, %s given",
            ZSTR_VAL(Z_OBJCE_P(obj)->name));
        RETURN_THROWS();
    }
    if (self && c.get() == self) {
        zend_argument_value_error(1, "cannot be the sprite itself");
        RETURN_THROWS();
    }
    returnItem(return_value, tl.add(std::move(c)));
    MING_CATCH
}

void timelineRemove(INTERNAL_FUNCTION_PARAMETERS, swf::Timeline& tl) {
    zval* obj;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_OBJECT_OF_CLASS(obj, ce_item)
    ZEND_PARSE_PARAMETERS_END();
    MING_TRY
    Native& n = native(obj);
    if (!n.item) {
        throwUninitialised("SWFDisplayItem");
        RETURN_THROWS();
    }
    tl.remove(*n.item);
    MING_CATCH
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Functions

PHP_FUNCTION(ming_setscale) {
    double scale;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_DOUBLE(scale)
    ZEND_PARSE_PARAMETERS_END();
    if (!std::isfinite(scale) || scale <= 0) {
        zend_argument_value_error(1, "must be a number above 0");
        RETURN_THROWS();
    }
    g_scale = scale;
}

PHP_FUNCTION(ming_useswfversion) {
    zend_long version;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_LONG(version)
    ZEND_PARSE_PARAMETERS_END();
    if (version < 4 || version > 19) {
        zend_argument_value_error(1, "must be between 4 and 19");
        RETURN_THROWS();
    }
    g_version = static_cast<int>(version);
}

PHP_FUNCTION(swfbutton_keypress) {
    zend_string* key;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_STR(key)
    ZEND_PARSE_PARAMETERS_END();
    if (ZSTR_LEN(key) != 1) {
        zend_argument_value_error(1, "must be one character");
        RETURN_THROWS();
    }
    RETURN_LONG(swf::Button::keyPress(static_cast<uint8_t>(ZSTR_VAL(key)[0])));
}

// ---------------------------------------------------------------------------------------------
// SWFMovie

PHP_METHOD(SWFMovie, __construct) {
    zend_long version = 0;
    bool versionNull = true;
    ZEND_PARSE_PARAMETERS_START(0, 1)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG_OR_NULL(version, versionNull)
    ZEND_PARSE_PARAMETERS_END();
    int v = versionNull ? g_version : static_cast<int>(version);
    if (!versionNull && (version < 4 || version > 19)) {
        zend_argument_value_error(1, "must be between 4 and 19");
        RETURN_THROWS();
    }
    MING_TRY
    native(ZEND_THIS).movie = std::make_shared<swf::Movie>(v);
    MING_CATCH
}

PHP_METHOD(SWFMovie, setRate) {
    double rate;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_DOUBLE(rate)
    ZEND_PARSE_PARAMETERS_END();
    NEED(movie, "SWFMovie");
    if (!std::isfinite(rate) || rate <= 0 || rate >= 256) {
        zend_argument_value_error(1, "must be above 0 and below 256");
        RETURN_THROWS();
    }
    MING_TRY
    self.movie->setRate(rate);
    MING_CATCH
}

PHP_METHOD(SWFMovie, setDimension) {
    double w, h;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_DOUBLE(w)
    Z_PARAM_DOUBLE(h)
    ZEND_PARSE_PARAMETERS_END();
    NEED(movie, "SWFMovie");
    if (!std::isfinite(w) || w <= 0) {
        zend_argument_value_error(1, "must be a number above 0");
        RETURN_THROWS();
    }
    if (!std::isfinite(h) || h <= 0) {
        zend_argument_value_error(2, "must be a number above 0");
        RETURN_THROWS();
    }
    MING_TRY
    self.movie->setDimension(units(w), units(h));
    MING_CATCH
}

PHP_METHOD(SWFMovie, setBackground) {
    zend_long r, g, b;
    ZEND_PARSE_PARAMETERS_START(3, 3)
    Z_PARAM_LONG(r)
    Z_PARAM_LONG(g)
    Z_PARAM_LONG(b)
    ZEND_PARSE_PARAMETERS_END();
    NEED(movie, "SWFMovie");
    swf::Color c;
    if (!colorComponent(r, 1, c.r) || !colorComponent(g, 2, c.g) || !colorComponent(b, 3, c.b)) {
        RETURN_THROWS();
    }
    self.movie->setBackground(c);
}

PHP_METHOD(SWFMovie, add) {
    Native& self = native(ZEND_THIS);
    if (!self.movie) {
        throwUninitialised("SWFMovie");
        RETURN_THROWS();
    }
    timelineAdd(INTERNAL_FUNCTION_PARAM_PASSTHRU, self.movie->timeline(), nullptr);
}

PHP_METHOD(SWFMovie, remove) {
    Native& self = native(ZEND_THIS);
    if (!self.movie) {
        throwUninitialised("SWFMovie");
        RETURN_THROWS();
    }
    timelineRemove(INTERNAL_FUNCTION_PARAM_PASSTHRU, self.movie->timeline());
}

PHP_METHOD(SWFMovie, nextFrame) {
    ZEND_PARSE_PARAMETERS_NONE();
    NEED(movie, "SWFMovie");
    MING_TRY
    self.movie->timeline().nextFrame();
    MING_CATCH
}

namespace {

class StreamSink : public swf::Sink {
  public:
    explicit StreamSink(php_stream* s) : s_(s) {}
    void write(const uint8_t* data, size_t n) override {
        while (n > 0) {
            ssize_t w = php_stream_write(s_, reinterpret_cast<const char*>(data), n);
            if (w <= 0) {
                throw swf::Error("cannot write the movie to the stream");
            }
            data += w;
            n -= static_cast<size_t>(w);
        }
    }

  private:
    php_stream* s_;
};

class OutputSink : public swf::Sink {
  public:
    void write(const uint8_t* data, size_t n) override {
        if (n && PHPWRITE(reinterpret_cast<const char*>(data), n) != n) {
            throw swf::Error("cannot write the movie to the output");
        }
    }
};

bool checkLevel(zend_long level, uint32_t arg, int version) {
    if (level > 9) {
        zend_argument_value_error(arg, "must be between 0 and 9, or -1 for no compression");
        return false;
    }
    if (level >= 0 && version < 6) {
        php_error_docref(nullptr, E_WARNING,
                         "SWF version %d movies cannot be compressed; saving it uncompressed",
                         version);
    }
    return true;
}

}  // namespace

PHP_METHOD(SWFMovie, save) {
    zend_string* path;
    zend_long level = -1;
    ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_PATH_STR(path)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(level)
    ZEND_PARSE_PARAMETERS_END();
    NEED(movie, "SWFMovie");
    if (ZSTR_LEN(path) == 0) {
        zend_argument_value_error(1, "cannot be empty");
        RETURN_THROWS();
    }
    if (!checkLevel(level, 2, self.movie->version())) {
        RETURN_THROWS();
    }
    MING_TRY
    const char* p = ZSTR_VAL(path);
    if (std::strstr(p, "://")) {
        // A stream wrapper (php://stdout, ...): written as it goes.
        php_stream* s = php_stream_open_wrapper(p, "wb", REPORT_ERRORS, nullptr);
        if (!s) {
            throwFailure((std::string("cannot write ") + p).c_str());
            RETURN_THROWS();
        }
        size_t n;
        try {
            StreamSink sink(s);
            n = self.movie->save(sink, static_cast<int>(level));
        } catch (...) {
            php_stream_close(s);
            throw;
        }
        php_stream_close(s);
        RETURN_LONG(static_cast<zend_long>(n));
    }
    if (php_check_open_basedir(p)) {
        throwFailure(
            (std::string("cannot write ") + p + ": outside the allowed folders (open_basedir)")
                .c_str());
        RETURN_THROWS();
    }
    RETURN_LONG(static_cast<zend_long>(self.movie->saveFile(p, static_cast<int>(level))));
    MING_CATCH
}

PHP_METHOD(SWFMovie, saveToFile) {
    zval* zstream;
    zend_long level = -1;
    ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_RESOURCE(zstream)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(level)
    ZEND_PARSE_PARAMETERS_END();
    NEED(movie, "SWFMovie");
    php_stream* s;
    php_stream_from_zval(s, zstream);
    if (!checkLevel(level, 2, self.movie->version())) {
        RETURN_THROWS();
    }
    MING_TRY
    StreamSink sink(s);
    RETURN_LONG(static_cast<zend_long>(self.movie->save(sink, static_cast<int>(level))));
    MING_CATCH
}

PHP_METHOD(SWFMovie, output) {
    zend_long level = -1;
    ZEND_PARSE_PARAMETERS_START(0, 1)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(level)
    ZEND_PARSE_PARAMETERS_END();
    NEED(movie, "SWFMovie");
    if (!checkLevel(level, 1, self.movie->version())) {
        RETURN_THROWS();
    }
    MING_TRY
    OutputSink sink;
    RETURN_LONG(static_cast<zend_long>(self.movie->save(sink, static_cast<int>(level))));
    MING_CATCH
}

// ---------------------------------------------------------------------------------------------
// SWFSprite

PHP_METHOD(SWFSprite, __construct) {
    ZEND_PARSE_PARAMETERS_NONE();
    MING_TRY
    native(ZEND_THIS).sprite = std::make_shared<swf::Sprite>();
    MING_CATCH
}

PHP_METHOD(SWFSprite, add) {
    Native& self = native(ZEND_THIS);
    if (!self.sprite) {
        throwUninitialised("SWFSprite");
        RETURN_THROWS();
    }
    timelineAdd(INTERNAL_FUNCTION_PARAM_PASSTHRU, self.sprite->timeline(), self.sprite.get());
}

PHP_METHOD(SWFSprite, remove) {
    Native& self = native(ZEND_THIS);
    if (!self.sprite) {
        throwUninitialised("SWFSprite");
        RETURN_THROWS();
    }
    timelineRemove(INTERNAL_FUNCTION_PARAM_PASSTHRU, self.sprite->timeline());
}

PHP_METHOD(SWFSprite, nextFrame) {
    ZEND_PARSE_PARAMETERS_NONE();
    NEED(sprite, "SWFSprite");
    MING_TRY
    self.sprite->timeline().nextFrame();
    MING_CATCH
}

// ---------------------------------------------------------------------------------------------
// SWFShape and SWFFill

PHP_METHOD(SWFShape, __construct) {
    ZEND_PARSE_PARAMETERS_NONE();
    MING_TRY
    native(ZEND_THIS).shape = std::make_shared<swf::Shape>();
    MING_CATCH
}

namespace {

// Parses the forms (SWFFill|null) and (r, g, b[, a]) into a fill index of `shape`.
bool fillArgument(INTERNAL_FUNCTION_PARAMETERS, swf::Shape& shape, uint32_t& index) {
    int argc = ZEND_NUM_ARGS();
    zval* args = nullptr;
    int n = 0;
    if (zend_parse_parameters(argc, "+", &args, &n) == FAILURE) {
        return false;
    }
    (void)return_value;
    if (n == 1) {
        zval* f = &args[0];
        if (Z_TYPE_P(f) == IS_NULL) {
            index = 0;
            return true;
        }
        if (Z_TYPE_P(f) == IS_OBJECT && instanceof_function(Z_OBJCE_P(f), ce_fill)) {
            Native& fill = native(f);
            if (!fill.shape) {
                throwUninitialised("SWFFill");
                return false;
            }
            if (fill.shape.get() == &shape) {
                index = fill.fill;
            } else {
                // A fill made on another shape: this shape gets the same style.
                const swf::FillStyle& st = fill.shape->fills().at(fill.fill - 1);
                index = st.bitmap ? shape.addBitmapFill(
                                        st.bitmap, st.type == swf::FillStyle::Type::ClippedBitmap,
                                        &st.matrix)
                                  : shape.addSolidFill(st.color);
            }
            return true;
        }
        zend_argument_type_error(1, "must be of type SWFFill|int|null, %s given",
                                 zend_zval_type_name(f));
        return false;
    }
    if (n != 3 && n != 4) {
        zend_argument_count_error(
            "%s() expects a fill, or red, green, blue and optional alpha, %d arguments given",
            get_active_function_name(), n);
        return false;
    }
    swf::Color c;
    if (!colorArgs(args, n, 1, c)) {
        return false;
    }
    index = shape.addSolidFill(c);
    return true;
}

void returnFill(zval* return_value, const std::shared_ptr<swf::Shape>& shape, uint32_t index) {
    object_init_ex(return_value, ce_fill);
    Native& n = native(return_value);
    n.shape = shape;
    n.fill = index;
}

}  // namespace

PHP_METHOD(SWFShape, setLeftFill) {
    NEED(shape, "SWFShape");
    MING_TRY
    uint32_t index;
    if (!fillArgument(INTERNAL_FUNCTION_PARAM_PASSTHRU, *self.shape, index)) {
        RETURN_THROWS();
    }
    self.shape->setLeftFill(index);
    MING_CATCH
}

PHP_METHOD(SWFShape, setRightFill) {
    NEED(shape, "SWFShape");
    MING_TRY
    uint32_t index;
    if (!fillArgument(INTERNAL_FUNCTION_PARAM_PASSTHRU, *self.shape, index)) {
        RETURN_THROWS();
    }
    self.shape->setRightFill(index);
    MING_CATCH
}

PHP_METHOD(SWFShape, addFill) {
    NEED(shape, "SWFShape");
    int argc = ZEND_NUM_ARGS();
    zval* args = nullptr;
    int n = 0;
    if (zend_parse_parameters(argc, "+", &args, &n) == FAILURE) {
        RETURN_THROWS();
    }
    MING_TRY
    if (Z_TYPE(args[0]) == IS_OBJECT && instanceof_function(Z_OBJCE(args[0]), ce_bitmap)) {
        if (n > 2) {
            zend_argument_count_error(
                "SWFShape::addFill() expects at most 2 arguments with a bitmap, %d given", n);
            RETURN_THROWS();
        }
        zend_long flags = 0x41;
        if (n == 2) {
            if (Z_TYPE(args[1]) != IS_LONG) {
                zend_argument_type_error(2, "must be of type int, %s given",
                                         zend_zval_type_name(&args[1]));
                RETURN_THROWS();
            }
            flags = Z_LVAL(args[1]);
        }
        if (flags != 0x40 && flags != 0x41) {
            zend_argument_value_error(2, "must be SWFFILL_CLIPPED_BITMAP or SWFFILL_TILED_BITMAP");
            RETURN_THROWS();
        }
        Native& b = native(&args[0]);
        if (!b.bitmap) {
            throwUninitialised("SWFBitmap");
            RETURN_THROWS();
        }
        uint32_t index = self.shape->addBitmapFill(b.bitmap, flags == 0x41);
        returnFill(return_value, self.shape, index);
        return;
    }
    if (n != 3 && n != 4) {
        zend_argument_count_error(
            "SWFShape::addFill() expects red, green, blue and optional alpha, or a bitmap, %d "
            "arguments given",
            n);
        RETURN_THROWS();
    }
    swf::Color c;
    if (!colorArgs(args, n, 1, c)) {
        RETURN_THROWS();
    }
    returnFill(return_value, self.shape, self.shape->addSolidFill(c));
    MING_CATCH
}

PHP_METHOD(SWFShape, setLine) {
    int argc = ZEND_NUM_ARGS();
    zval* args = nullptr;
    int n = 0;
    if (zend_parse_parameters(argc, "+", &args, &n) == FAILURE) {
        RETURN_THROWS();
    }
    NEED(shape, "SWFShape");
    double width = zval_get_double(&args[0]);
    if (Z_TYPE(args[0]) != IS_LONG && Z_TYPE(args[0]) != IS_DOUBLE &&
        !(Z_TYPE(args[0]) == IS_STRING &&
          is_numeric_string(Z_STRVAL(args[0]), Z_STRLEN(args[0]), nullptr, nullptr, false))) {
        zend_argument_type_error(1, "must be of type float, %s given",
                                 zend_zval_type_name(&args[0]));
        RETURN_THROWS();
    }
    if (!std::isfinite(width) || width < 0) {
        zend_argument_value_error(1, "must be a number of 0 or more");
        RETURN_THROWS();
    }
    swf::Color c;
    if (n == 1) {
        // width only: black
    } else if (n == 4 || n == 5) {
        if (!colorArgs(args, n, 2, c)) {
            RETURN_THROWS();
        }
    } else {
        zend_argument_count_error(
            "SWFShape::setLine() expects a width, then red, green, blue and optional alpha, %d "
            "arguments given",
            n);
        RETURN_THROWS();
    }
    MING_TRY
    self.shape->setLine(units(width), c);
    MING_CATCH
}

#define SHAPE_2D(method, call, a1, a2)                  \
    PHP_METHOD(SWFShape, method) {                      \
        double a, b;                                    \
        ZEND_PARSE_PARAMETERS_START(2, 2)               \
        Z_PARAM_DOUBLE(a)                               \
        Z_PARAM_DOUBLE(b)                               \
        ZEND_PARSE_PARAMETERS_END();                    \
        NEED(shape, "SWFShape");                        \
        if (!checkFinite(a, 1) || !checkFinite(b, 2)) { \
            RETURN_THROWS();                            \
        }                                               \
        MING_TRY                                        \
        self.shape->call(units(a), units(b));           \
        MING_CATCH                                      \
    }

SHAPE_2D(movePenTo, movePenTo, x, y)
SHAPE_2D(movePen, movePen, dx, dy)
SHAPE_2D(drawLineTo, drawLineTo, x, y)
SHAPE_2D(drawLine, drawLine, dx, dy)

#define SHAPE_4D(method, call)                                                \
    PHP_METHOD(SWFShape, method) {                                            \
        double a, b, c, d;                                                    \
        ZEND_PARSE_PARAMETERS_START(4, 4)                                     \
        Z_PARAM_DOUBLE(a)                                                     \
        Z_PARAM_DOUBLE(b)                                                     \
        Z_PARAM_DOUBLE(c)                                                     \
        Z_PARAM_DOUBLE(d)                                                     \
        ZEND_PARSE_PARAMETERS_END();                                          \
        NEED(shape, "SWFShape");                                              \
        if (!checkFinite(a, 1) || !checkFinite(b, 2) || !checkFinite(c, 3) || \
            !checkFinite(d, 4)) {                                             \
            RETURN_THROWS();                                                  \
        }                                                                     \
        MING_TRY                                                              \
        self.shape->call(units(a), units(b), units(c), units(d));             \
        MING_CATCH                                                            \
    }

SHAPE_4D(drawCurveTo, drawCurveTo)
SHAPE_4D(drawCurve, drawCurve)

PHP_METHOD(SWFShape, drawCircle) {
    double r;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_DOUBLE(r)
    ZEND_PARSE_PARAMETERS_END();
    NEED(shape, "SWFShape");
    if (!std::isfinite(r) || r < 0) {
        zend_argument_value_error(1, "must be a number of 0 or more");
        RETURN_THROWS();
    }
    MING_TRY
    self.shape->drawCircle(units(r));
    MING_CATCH
}

PHP_METHOD(SWFShape, getPenX) {
    ZEND_PARSE_PARAMETERS_NONE();
    NEED(shape, "SWFShape");
    RETURN_DOUBLE(self.shape->penX() / g_scale);
}

PHP_METHOD(SWFShape, getPenY) {
    ZEND_PARSE_PARAMETERS_NONE();
    NEED(shape, "SWFShape");
    RETURN_DOUBLE(self.shape->penY() / g_scale);
}

// ---------------------------------------------------------------------------------------------
// SWFBitmap

PHP_METHOD(SWFBitmap, __construct) {
    zval* file;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_ZVAL(file)
    ZEND_PARSE_PARAMETERS_END();
    php_stream* stream = nullptr;
    bool opened = false;
    if (Z_TYPE_P(file) == IS_RESOURCE) {
        stream = static_cast<php_stream*>(
            zend_fetch_resource2_ex(file, "stream", php_file_le_stream(), php_file_le_pstream()));
        if (!stream) {
            RETURN_THROWS();  // TypeError: not a valid stream resource (e.g. closed)
        }
    } else if (Z_TYPE_P(file) == IS_STRING) {
        if (Z_STRLEN_P(file) == 0 || std::strlen(Z_STRVAL_P(file)) != Z_STRLEN_P(file)) {
            zend_argument_value_error(1, "must be a file name without NUL bytes, or an open file");
            RETURN_THROWS();
        }
        stream = php_stream_open_wrapper(Z_STRVAL_P(file), "rb", REPORT_ERRORS, nullptr);
        if (!stream) {
            throwFailure((std::string("cannot open ") + Z_STRVAL_P(file)).c_str());
            RETURN_THROWS();
        }
        opened = true;
    } else {
        zend_argument_type_error(1, "must be an open file (resource) or a file name, %s given",
                                 zend_zval_type_name(file));
        RETURN_THROWS();
    }
    zend_string* data = php_stream_copy_to_mem(stream, PHP_STREAM_COPY_ALL, 0);
    if (opened) {
        php_stream_close(stream);
    }
    if (EG(exception)) {
        if (data) {
            zend_string_release(data);
        }
        RETURN_THROWS();
    }
    MING_TRY
    std::vector<uint8_t> bytes;
    if (data) {
        bytes.assign(reinterpret_cast<const uint8_t*>(ZSTR_VAL(data)),
                     reinterpret_cast<const uint8_t*>(ZSTR_VAL(data)) + ZSTR_LEN(data));
        zend_string_release(data);
        data = nullptr;
    }
    if (bytes.empty()) {
        throw swf::Error("JPEG: the file is empty or could not be read");
    }
    native(ZEND_THIS).bitmap = swf::Bitmap::fromJpeg(std::move(bytes));
    MING_CATCH
}

PHP_METHOD(SWFBitmap, getWidth) {
    ZEND_PARSE_PARAMETERS_NONE();
    NEED(bitmap, "SWFBitmap");
    RETURN_LONG(self.bitmap->width());
}

PHP_METHOD(SWFBitmap, getHeight) {
    ZEND_PARSE_PARAMETERS_NONE();
    NEED(bitmap, "SWFBitmap");
    RETURN_LONG(self.bitmap->height());
}

// ---------------------------------------------------------------------------------------------
// SWFAction

PHP_METHOD(SWFAction, __construct) {
    zend_string* text;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_STR(text)
    ZEND_PARSE_PARAMETERS_END();
    MING_TRY
    auto a = std::make_shared<swf::Action>(std::string_view(ZSTR_VAL(text), ZSTR_LEN(text)));
    // Refuse now what this movie version cannot express.
    (void)a->script().compile(g_version);
    native(ZEND_THIS).action = std::move(a);
    MING_CATCH
}

// ---------------------------------------------------------------------------------------------
// SWFButton

PHP_METHOD(SWFButton, __construct) {
    ZEND_PARSE_PARAMETERS_NONE();
    MING_TRY
    native(ZEND_THIS).button = std::make_shared<swf::Button>();
    MING_CATCH
}

PHP_METHOD(SWFButton, addShape) {
    zval* obj;
    zend_long flags;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_OBJECT(obj)
    Z_PARAM_LONG(flags)
    ZEND_PARSE_PARAMETERS_END();
    NEED(button, "SWFButton");
    zend_class_entry* ce = Z_OBJCE_P(obj);
    if (!instanceof_function(ce, ce_shape) && !instanceof_function(ce, ce_bitmap) &&
        !instanceof_function(ce, ce_sprite)) {
        zend_argument_type_error(1, "must be of type SWFShape|SWFBitmap|SWFSprite, %s given",
                                 ZSTR_VAL(ce->name));
        RETURN_THROWS();
    }
    if (flags < 0 || flags > 0x0f || (flags & 0x0f) == 0) {
        zend_argument_value_error(2,
                                  "must be a combination of SWFBUTTON_HIT, SWFBUTTON_UP, "
                                  "SWFBUTTON_DOWN and SWFBUTTON_OVER");
        RETURN_THROWS();
    }
    MING_TRY
    std::shared_ptr<swf::Character> c = characterOf(obj);
    if (!c) {
        throwUninitialised(ZSTR_VAL(ce->name));
        RETURN_THROWS();
    }
    self.button->addCharacter(std::move(c), static_cast<uint8_t>(flags));
    MING_CATCH
}

namespace {
void buttonAction(INTERNAL_FUNCTION_PARAMETERS, bool defaultEvents) {
    zval* obj;
    zend_long flags = swf::Button::kMouseUp;
    if (defaultEvents) {
        ZEND_PARSE_PARAMETERS_START(1, 2)
        Z_PARAM_OBJECT_OF_CLASS(obj, ce_action)
        Z_PARAM_OPTIONAL
        Z_PARAM_LONG(flags)
        ZEND_PARSE_PARAMETERS_END();
    } else {
        ZEND_PARSE_PARAMETERS_START(2, 2)
        Z_PARAM_OBJECT_OF_CLASS(obj, ce_action)
        Z_PARAM_LONG(flags)
        ZEND_PARSE_PARAMETERS_END();
    }
    NEED(button, "SWFButton");
    if (flags <= 0 || flags > 0xffff) {
        zend_argument_value_error(2,
                                  "must be a combination of SWFBUTTON_MOUSEUP, "
                                  "SWFBUTTON_MOUSEDOWN, SWFBUTTON_MOUSEOVER, ... events");
        RETURN_THROWS();
    }
    Native& a = native(obj);
    if (!a.action) {
        throwUninitialised("SWFAction");
        RETURN_THROWS();
    }
    MING_TRY
    self.button->addAction(a.action, static_cast<uint16_t>(flags));
    MING_CATCH
}
}  // namespace

PHP_METHOD(SWFButton, addAction) {
    buttonAction(INTERNAL_FUNCTION_PARAM_PASSTHRU, false);
}

PHP_METHOD(SWFButton, setAction) {
    buttonAction(INTERNAL_FUNCTION_PARAM_PASSTHRU, true);
}

// ---------------------------------------------------------------------------------------------
// SWFDisplayItem

#define ITEM_NEED() NEED(item, "SWFDisplayItem")

PHP_METHOD(SWFDisplayItem, moveTo) {
    double x, y;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_DOUBLE(x)
    Z_PARAM_DOUBLE(y)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    if (!checkFinite(x, 1) || !checkFinite(y, 2)) {
        RETURN_THROWS();
    }
    MING_TRY
    self.item->moveTo(units(x), units(y));
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, move) {
    double x, y;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_DOUBLE(x)
    Z_PARAM_DOUBLE(y)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    if (!checkFinite(x, 1) || !checkFinite(y, 2)) {
        RETURN_THROWS();
    }
    MING_TRY
    self.item->move(units(x), units(y));
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, scaleTo) {
    double x, y = 0;
    bool yNull = true;
    ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_DOUBLE(x)
    Z_PARAM_OPTIONAL
    Z_PARAM_DOUBLE_OR_NULL(y, yNull)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    if (yNull) {
        y = x;
    }
    if (!checkFinite(x, 1) || !checkFinite(y, 2)) {
        RETURN_THROWS();
    }
    MING_TRY
    self.item->scaleTo(x, y);
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, scale) {
    double x, y = 0;
    bool yNull = true;
    ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_DOUBLE(x)
    Z_PARAM_OPTIONAL
    Z_PARAM_DOUBLE_OR_NULL(y, yNull)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    if (yNull) {
        y = x;
    }
    if (!checkFinite(x, 1) || !checkFinite(y, 2)) {
        RETURN_THROWS();
    }
    MING_TRY
    self.item->scale(x, y);
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, rotateTo) {
    double a;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_DOUBLE(a)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    if (!checkFinite(a, 1)) {
        RETURN_THROWS();
    }
    MING_TRY
    self.item->rotateTo(a);
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, rotate) {
    double a;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_DOUBLE(a)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    if (!checkFinite(a, 1)) {
        RETURN_THROWS();
    }
    MING_TRY
    self.item->rotate(a);
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, setDepth) {
    zend_long d;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_LONG(d)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    if (d < 1 || d > 65535) {
        zend_argument_value_error(1, "must be between 1 and 65535");
        RETURN_THROWS();
    }
    MING_TRY
    self.item->setDepth(static_cast<int>(d));
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, setMaskLevel) {
    zend_long d;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_LONG(d)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    if (d < 1 || d > 65535) {
        zend_argument_value_error(1, "must be between 1 and 65535");
        RETURN_THROWS();
    }
    MING_TRY
    self.item->setMaskLevel(static_cast<int>(d));
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, setName) {
    zend_string* name;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_STR(name)
    ZEND_PARSE_PARAMETERS_END();
    ITEM_NEED();
    MING_TRY
    self.item->setName(std::string_view(ZSTR_VAL(name), ZSTR_LEN(name)));
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, remove) {
    ZEND_PARSE_PARAMETERS_NONE();
    ITEM_NEED();
    MING_TRY
    self.item->remove();
    MING_CATCH
}

PHP_METHOD(SWFDisplayItem, getDepth) {
    ZEND_PARSE_PARAMETERS_NONE();
    ITEM_NEED();
    RETURN_LONG(self.item->depth());
}

PHP_METHOD(SWFDisplayItem, getX) {
    ZEND_PARSE_PARAMETERS_NONE();
    ITEM_NEED();
    RETURN_DOUBLE(self.item->x() / g_scale);
}

PHP_METHOD(SWFDisplayItem, getY) {
    ZEND_PARSE_PARAMETERS_NONE();
    ITEM_NEED();
    RETURN_DOUBLE(self.item->y() / g_scale);
}

PHP_METHOD(SWFDisplayItem, getXScale) {
    ZEND_PARSE_PARAMETERS_NONE();
    ITEM_NEED();
    RETURN_DOUBLE(self.item->xScale());
}

PHP_METHOD(SWFDisplayItem, getYScale) {
    ZEND_PARSE_PARAMETERS_NONE();
    ITEM_NEED();
    RETURN_DOUBLE(self.item->yScale());
}

PHP_METHOD(SWFDisplayItem, getRotation) {
    ZEND_PARSE_PARAMETERS_NONE();
    ITEM_NEED();
    RETURN_DOUBLE(self.item->rotation());
}

// ---------------------------------------------------------------------------------------------
// Argument information and registration

ZEND_BEGIN_ARG_INFO_EX(ai_none, 0, 0, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_scale, 0, 0, 1)
ZEND_ARG_INFO(0, scale)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_version, 0, 0, 1)
ZEND_ARG_INFO(0, version)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_opt_version, 0, 0, 0)
ZEND_ARG_INFO(0, version)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_key, 0, 0, 1)
ZEND_ARG_INFO(0, key)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_rate, 0, 0, 1)
ZEND_ARG_INFO(0, rate)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_dimension, 0, 0, 2)
ZEND_ARG_INFO(0, width)
ZEND_ARG_INFO(0, height)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_rgb, 0, 0, 3)
ZEND_ARG_INFO(0, red)
ZEND_ARG_INFO(0, green)
ZEND_ARG_INFO(0, blue)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_object, 0, 0, 1)
ZEND_ARG_INFO(0, object)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_item, 0, 0, 1)
ZEND_ARG_INFO(0, item)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_save, 0, 0, 1)
ZEND_ARG_INFO(0, filename)
ZEND_ARG_INFO(0, compression)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_save_stream, 0, 0, 1)
ZEND_ARG_INFO(0, stream)
ZEND_ARG_INFO(0, compression)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_output, 0, 0, 0)
ZEND_ARG_INFO(0, compression)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_fill, 0, 0, 1)
ZEND_ARG_INFO(0, fill_or_red)
ZEND_ARG_INFO(0, green)
ZEND_ARG_INFO(0, blue)
ZEND_ARG_INFO(0, alpha)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_line, 0, 0, 1)
ZEND_ARG_INFO(0, width)
ZEND_ARG_INFO(0, red)
ZEND_ARG_INFO(0, green)
ZEND_ARG_INFO(0, blue)
ZEND_ARG_INFO(0, alpha)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_xy, 0, 0, 2)
ZEND_ARG_INFO(0, x)
ZEND_ARG_INFO(0, y)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_x_opt_y, 0, 0, 1)
ZEND_ARG_INFO(0, x)
ZEND_ARG_INFO(0, y)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_curve, 0, 0, 4)
ZEND_ARG_INFO(0, controlx)
ZEND_ARG_INFO(0, controly)
ZEND_ARG_INFO(0, anchorx)
ZEND_ARG_INFO(0, anchory)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_radius, 0, 0, 1)
ZEND_ARG_INFO(0, radius)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_file, 0, 0, 1)
ZEND_ARG_INFO(0, file)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_script, 0, 0, 1)
ZEND_ARG_INFO(0, script)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_shape_flags, 0, 0, 2)
ZEND_ARG_INFO(0, character)
ZEND_ARG_INFO(0, flags)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_action_flags, 0, 0, 2)
ZEND_ARG_INFO(0, action)
ZEND_ARG_INFO(0, flags)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_action_opt_flags, 0, 0, 1)
ZEND_ARG_INFO(0, action)
ZEND_ARG_INFO(0, flags)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_angle, 0, 0, 1)
ZEND_ARG_INFO(0, degrees)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_depth, 0, 0, 1)
ZEND_ARG_INFO(0, depth)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(ai_name, 0, 0, 1)
ZEND_ARG_INFO(0, name)
ZEND_END_ARG_INFO()

static const zend_function_entry ming_functions[] = {PHP_FE(ming_setscale, ai_scale) PHP_FE(
    ming_useswfversion, ai_version) PHP_FE(swfbutton_keypress, ai_key) PHP_FE_END};

static const zend_function_entry movie_methods[] = {
    PHP_ME(SWFMovie, __construct, ai_opt_version, ZEND_ACC_PUBLIC)
        PHP_ME(SWFMovie, setRate, ai_rate, ZEND_ACC_PUBLIC)
            PHP_ME(SWFMovie, setDimension, ai_dimension, ZEND_ACC_PUBLIC)
                PHP_ME(SWFMovie, setBackground, ai_rgb, ZEND_ACC_PUBLIC)
                    PHP_ME(SWFMovie, add, ai_object, ZEND_ACC_PUBLIC)
                        PHP_ME(SWFMovie, remove, ai_item, ZEND_ACC_PUBLIC)
                            PHP_ME(SWFMovie, nextFrame, ai_none, ZEND_ACC_PUBLIC)
                                PHP_ME(SWFMovie, save, ai_save, ZEND_ACC_PUBLIC)
                                    PHP_ME(SWFMovie, saveToFile, ai_save_stream, ZEND_ACC_PUBLIC)
                                        PHP_ME(SWFMovie, output, ai_output, ZEND_ACC_PUBLIC)
                                            PHP_FE_END};

static const zend_function_entry sprite_methods[] = {
    PHP_ME(SWFSprite, __construct, ai_none, ZEND_ACC_PUBLIC)
        PHP_ME(SWFSprite, add, ai_object, ZEND_ACC_PUBLIC)
            PHP_ME(SWFSprite, remove, ai_item, ZEND_ACC_PUBLIC)
                PHP_ME(SWFSprite, nextFrame, ai_none, ZEND_ACC_PUBLIC) PHP_FE_END};

static const zend_function_entry shape_methods[] = {
    PHP_ME(SWFShape, __construct, ai_none, ZEND_ACC_PUBLIC)
        PHP_ME(SWFShape, setLine, ai_line, ZEND_ACC_PUBLIC)
            PHP_ME(SWFShape, setLeftFill, ai_fill, ZEND_ACC_PUBLIC)
                PHP_ME(SWFShape, setRightFill, ai_fill, ZEND_ACC_PUBLIC)
                    PHP_ME(SWFShape, addFill, ai_fill, ZEND_ACC_PUBLIC)
                        PHP_ME(SWFShape, movePenTo, ai_xy, ZEND_ACC_PUBLIC)
                            PHP_ME(SWFShape, movePen, ai_xy, ZEND_ACC_PUBLIC)
                                PHP_ME(SWFShape, drawLineTo, ai_xy, ZEND_ACC_PUBLIC) PHP_ME(
                                    SWFShape, drawLine, ai_xy, ZEND_ACC_PUBLIC)
                                    PHP_ME(SWFShape, drawCurveTo, ai_curve, ZEND_ACC_PUBLIC) PHP_ME(
                                        SWFShape, drawCurve, ai_curve, ZEND_ACC_PUBLIC)
                                        PHP_ME(SWFShape, drawCircle, ai_radius, ZEND_ACC_PUBLIC)
                                            PHP_ME(SWFShape, getPenX, ai_none, ZEND_ACC_PUBLIC)
                                                PHP_ME(SWFShape, getPenY, ai_none, ZEND_ACC_PUBLIC)
                                                    PHP_FE_END};

static const zend_function_entry fill_methods[] = {PHP_FE_END};

static const zend_function_entry bitmap_methods[] = {
    PHP_ME(SWFBitmap, __construct, ai_file, ZEND_ACC_PUBLIC)
        PHP_ME(SWFBitmap, getWidth, ai_none, ZEND_ACC_PUBLIC)
            PHP_ME(SWFBitmap, getHeight, ai_none, ZEND_ACC_PUBLIC) PHP_FE_END};

static const zend_function_entry action_methods[] = {
    PHP_ME(SWFAction, __construct, ai_script, ZEND_ACC_PUBLIC) PHP_FE_END};

static const zend_function_entry button_methods[] = {
    PHP_ME(SWFButton, __construct, ai_none, ZEND_ACC_PUBLIC)
        PHP_ME(SWFButton, addShape, ai_shape_flags, ZEND_ACC_PUBLIC)
            PHP_ME(SWFButton, addAction, ai_action_flags, ZEND_ACC_PUBLIC)
                PHP_ME(SWFButton, setAction, ai_action_opt_flags, ZEND_ACC_PUBLIC) PHP_FE_END};

static const zend_function_entry item_methods[] = {
    PHP_ME(SWFDisplayItem, moveTo, ai_xy, ZEND_ACC_PUBLIC)
        PHP_ME(SWFDisplayItem, move, ai_xy, ZEND_ACC_PUBLIC)
            PHP_ME(SWFDisplayItem, scaleTo, ai_x_opt_y, ZEND_ACC_PUBLIC)
                PHP_ME(SWFDisplayItem, scale, ai_x_opt_y, ZEND_ACC_PUBLIC)
                    PHP_ME(SWFDisplayItem, rotateTo, ai_angle, ZEND_ACC_PUBLIC) PHP_ME(
                        SWFDisplayItem, rotate, ai_angle, ZEND_ACC_PUBLIC)
                        PHP_ME(SWFDisplayItem, setDepth, ai_depth, ZEND_ACC_PUBLIC) PHP_ME(
                            SWFDisplayItem, setMaskLevel, ai_depth, ZEND_ACC_PUBLIC)
                            PHP_ME(SWFDisplayItem, setName, ai_name, ZEND_ACC_PUBLIC) PHP_ME(
                                SWFDisplayItem, remove, ai_none, ZEND_ACC_PUBLIC)
                                PHP_ME(SWFDisplayItem, getDepth, ai_none, ZEND_ACC_PUBLIC) PHP_ME(
                                    SWFDisplayItem, getX, ai_none, ZEND_ACC_PUBLIC)
                                    PHP_ME(SWFDisplayItem, getY, ai_none, ZEND_ACC_PUBLIC) PHP_ME(
                                        SWFDisplayItem, getXScale, ai_none, ZEND_ACC_PUBLIC)
                                        PHP_ME(SWFDisplayItem, getYScale, ai_none, ZEND_ACC_PUBLIC)
                                            PHP_ME(SWFDisplayItem, getRotation, ai_none,
                                                   ZEND_ACC_PUBLIC) PHP_FE_END};

namespace {
zend_class_entry* registerClass(const char* name, const zend_function_entry* methods) {
    zend_class_entry ce;
    INIT_CLASS_ENTRY_EX(ce, name, std::strlen(name), methods);
    zend_class_entry* reg = zend_register_internal_class(&ce);
    reg->create_object = createObject;
    // Scripts hang their own values on these objects ($mask->tl = 50).
    reg->ce_flags |= ZEND_ACC_ALLOW_DYNAMIC_PROPERTIES | ZEND_ACC_NOT_SERIALIZABLE;
    return reg;
}
}  // namespace

PHP_MINIT_FUNCTION(ming) {
    (void)type;
    std::memcpy(&g_handlers, zend_get_std_object_handlers(), sizeof g_handlers);
    g_handlers.offset = XtOffsetOf(MingObject, std);
    g_handlers.free_obj = freeObject;
    g_handlers.clone_obj = nullptr;

    ce_movie = registerClass("SWFMovie", movie_methods);
    ce_sprite = registerClass("SWFSprite", sprite_methods);
    zend_register_class_alias("SWFMovieClip", ce_sprite);
    ce_shape = registerClass("SWFShape", shape_methods);
    ce_fill = registerClass("SWFFill", fill_methods);
    ce_bitmap = registerClass("SWFBitmap", bitmap_methods);
    ce_action = registerClass("SWFAction", action_methods);
    ce_button = registerClass("SWFButton", button_methods);
    ce_item = registerClass("SWFDisplayItem", item_methods);

    REGISTER_LONG_CONSTANT("SWFBUTTON_UP", swf::Button::kUp, CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_OVER", swf::Button::kOver, CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_DOWN", swf::Button::kDown, CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_HIT", swf::Button::kHit, CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_MOUSEOVER", swf::Button::kMouseOver,
                           CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_MOUSEOUT", swf::Button::kMouseOut,
                           CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_MOUSEDOWN", swf::Button::kMouseDown,
                           CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_MOUSEUP", swf::Button::kMouseUp, CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_DRAGOUT", swf::Button::kDragOut, CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_DRAGOVER", swf::Button::kDragOver,
                           CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFBUTTON_MOUSEUPOUTSIDE", swf::Button::kMouseUpOutside,
                           CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFFILL_SOLID", 0x00, CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFFILL_TILED_BITMAP", 0x40, CONST_CS | CONST_PERSISTENT);
    REGISTER_LONG_CONSTANT("SWFFILL_CLIPPED_BITMAP", 0x41, CONST_CS | CONST_PERSISTENT);
    return SUCCESS;
}

PHP_RINIT_FUNCTION(ming) {
    (void)type;
    (void)module_number;
    g_scale = swf::kTwipsPerPixel;
    g_version = 6;
    return SUCCESS;
}

PHP_MINFO_FUNCTION(ming) {
    (void)zend_module;
    php_info_print_table_start();
    php_info_print_table_header(2, "ming support (tevrano)", "enabled");
    php_info_print_table_row(2, "Version", PHP_MING_VERSION);
    php_info_print_table_end();
}

zend_module_entry ming_module_entry = {
    STANDARD_MODULE_HEADER, "ming",  ming_functions,  PHP_MINIT(ming),  nullptr,
    PHP_RINIT(ming),        nullptr, PHP_MINFO(ming), PHP_MING_VERSION, STANDARD_MODULE_PROPERTIES};

ZEND_GET_MODULE(ming)
