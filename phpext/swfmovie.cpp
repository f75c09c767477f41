// SWFMovie: the movie's settings, its main timeline, and saving it.
#include <cmath>
#include <cstring>
#include <string>

#include "php_ming.h"

// After php.h, which php_ming.h includes.
#include "main/php_streams.h"

using namespace tevrano::phpext;
namespace swf = tevrano::swf;

namespace {

// The pointer is borrowed from the PHP object. On null the Error is already raised and the caller
// must return without using the movie.
swf::Movie* thisMovie(zval* self) {
    return initialised(movieOf(self).movie, "SWFMovie");
}

// Passes the library's output to a PHP stream without owning it. Whoever opened the stream closes
// it: saveToWrapper closes its own, while saveToFile leaves the script's stream open.
class StreamSink : public swf::Sink {
  public:
    explicit StreamSink(php_stream* s) : s_(s) {}
    void write(const uint8_t* data, size_t n) override {
        // A stream may take only part of the data, so the rest is offered again: if 8192 of 10000
        // bytes are taken, the next round writes the last 1808.
        while (n > 0) {
            ssize_t w = php_stream_write(s_, reinterpret_cast<const char*>(data), n);
            // Zero counts as a failure too, since a stream that takes nothing would keep this loop
            // running forever. The exception travels through the library's save to guard.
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

// Writes through PHP's output layer, so the movie follows what the script has already echoed and
// ob_start can capture it. Unlike StreamSink it does not retry: a short count is a failure.
class OutputSink : public swf::Sink {
  public:
    void write(const uint8_t* data, size_t n) override {
        if (n && PHPWRITE(reinterpret_cast<const char*>(data), n) != n) {
            throw swf::Error("cannot write the movie to the output");
        }
    }
};

// Checks the compression level (argument `levelArg`) for $this movie, then saves it with
// `save` and returns the number of bytes written.
template <class Save>
void saveWith(zval* self, zval* return_value, zend_long level, uint32_t levelArg, Save save) {
    swf::Movie* movie = thisMovie(self);
    if (!movie) {
        return;
    }
    // levelArg is the position of the level in the calling method, 2 for save and saveToFile and 1
    // for output, so that the message names the right argument.
    if (level < -1 || level > 9) {
        zend_argument_value_error(levelArg, "must be between 0 and 9, or -1 for no compression");
        return;
    }
    // SWF has compression only from version 6 on. This only warns: the level goes to the library
    // unchanged. The default of -1 never gets here.
    if (level >= 0 && movie->version() < 6) {
        php_error_docref(nullptr, E_WARNING,
                         "SWF version %d movies cannot be compressed; saving it uncompressed",
                         movie->version());
    }
    // RETVAL_LONG only stores the byte count, which suits a lambda that has nothing to return. If
    // save throws, return_value is left alone and guard raises the exception.
    guard([&] { RETVAL_LONG(static_cast<zend_long>(save(*movie, static_cast<int>(level)))); });
}

// Saves into a stream wrapper's stream (php://stdout, ...), written as it goes.
size_t saveToWrapper(const swf::Movie& movie, const char* path, int level) {
    php_stream* s = php_stream_open_wrapper(path, "wb", REPORT_ERRORS, nullptr);
    if (!s) {
        // This runs inside saveWith's guard, so failures are thrown as C++ exceptions, not raised
        // in PHP directly.
        throw swf::Error(std::string("cannot write ") + path);
    }
    try {
        StreamSink sink(s);
        size_t n = movie.save(sink, level);
        php_stream_close(s);
        return n;
    } catch (...) {
        // Closes the stream on failure as well, then rethrows so that guard still sees the
        // original exception.
        php_stream_close(s);
        throw;
    }
}

}  // namespace

PHP_METHOD(SWFMovie, __construct) {
    zend_long version = 0;
    bool versionNull = true;
    ZEND_PARSE_PARAMETERS_START(0, 1)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG_OR_NULL(version, versionNull)
    ZEND_PARSE_PARAMETERS_END();
    if (!versionNull && (version < 4 || version > 19)) {
        zend_argument_value_error(1, "must be between 4 and 19");
        RETURN_THROWS();
    }
    // The script's setting is read once, here, so a later ming_useswfversion does not change a
    // movie that already exists.
    int v = versionNull ? MING_G(version) : static_cast<int>(version);
    guard([&] { movieOf(ZEND_THIS).movie = std::make_shared<swf::Movie>(v); });
}

PHP_METHOD(SWFMovie, setRate) {
    double rate;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_DOUBLE(rate)
    ZEND_PARSE_PARAMETERS_END();
    swf::Movie* movie = thisMovie(ZEND_THIS);
    if (!movie) {
        RETURN_THROWS();
    }
    // SWF stores the frame rate as an 8.8 fixed-point number, whose whole part ends at 255. The
    // isfinite test catches NaN, which passes all the comparisons.
    if (!std::isfinite(rate) || rate <= 0 || rate >= 256) {
        zend_argument_value_error(1, "must be above 0 and below 256");
        RETURN_THROWS();
    }
    guard([&] { movie->setRate(rate); });
}

PHP_METHOD(SWFMovie, setDimension) {
    double w, h;
    ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_DOUBLE(w)
    Z_PARAM_DOUBLE(h)
    ZEND_PARSE_PARAMETERS_END();
    swf::Movie* movie = thisMovie(ZEND_THIS);
    if (!movie) {
        RETURN_THROWS();
    }
    if (!std::isfinite(w) || w <= 0) {
        zend_argument_value_error(1, "must be a number above 0");
        RETURN_THROWS();
    }
    if (!std::isfinite(h) || h <= 0) {
        zend_argument_value_error(2, "must be a number above 0");
        RETURN_THROWS();
    }
    // Both sizes are known to be finite and positive here. At the default scale, 550 by 400
    // becomes 11000 by 8000 twips.
    guard([&] { movie->setDimension(units(w), units(h)); });
}

PHP_METHOD(SWFMovie, setBackground) {
    zend_long r, g, b;
    ZEND_PARSE_PARAMETERS_START(3, 3)
    Z_PARAM_LONG(r)
    Z_PARAM_LONG(g)
    Z_PARAM_LONG(b)
    ZEND_PARSE_PARAMETERS_END();
    swf::Movie* movie = thisMovie(ZEND_THIS);
    if (!movie) {
        RETURN_THROWS();
    }
    swf::Color c;
    // The alpha is fixed at 255, opaque. The 1 is the argument position of red, from which
    // makeColor counts to name a bad component.
    if (!makeColor(r, g, b, 255, 1, c)) {
        RETURN_THROWS();
    }
    movie->setBackground(c);
}

PHP_METHOD(SWFMovie, add) {
    timelineAdd(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

PHP_METHOD(SWFMovie, remove) {
    timelineRemove(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

PHP_METHOD(SWFMovie, nextFrame) {
    timelineNextFrame(INTERNAL_FUNCTION_PARAM_PASSTHRU);
}

PHP_METHOD(SWFMovie, save) {
    zend_string* path;
    zend_long level = -1;
    ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_PATH_STR(path)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(level)
    ZEND_PARSE_PARAMETERS_END();
    if (ZSTR_LEN(path) == 0) {
        zend_argument_value_error(1, "cannot be empty");
        RETURN_THROWS();
    }
    const char* p = ZSTR_VAL(path);
    // A "://" anywhere in the path sends it through PHP's stream wrappers; other paths go to the
    // library's saveFile.
    bool wrapper = std::strstr(p, "://") != nullptr;
    // saveFile is the library's own and does not go through PHP's streams, so the open_basedir
    // rule has to be applied here, before anything is written.
    if (!wrapper && php_check_open_basedir(p)) {
        throwFailure(
            (std::string("cannot write ") + p + ": outside the allowed folders (open_basedir)")
                .c_str());
        RETURN_THROWS();
    }
    // Capturing by reference works because saveWith calls the lambda before it returns, while p
    // and wrapper still exist.
    saveWith(ZEND_THIS, return_value, level, 2, [&](const swf::Movie& m, int lv) {
        return wrapper ? saveToWrapper(m, p, lv) : m.saveFile(p, lv);
    });
}

PHP_METHOD(SWFMovie, saveToFile) {
    zval* zstream;
    zend_long level = -1;
    ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_RESOURCE(zstream)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(level)
    ZEND_PARSE_PARAMETERS_END();
    php_stream* s;
    // This macro returns from the method, with the error raised, when the resource is not an open
    // stream, so s is valid on the lines below.
    php_stream_from_zval(s, zstream);
    saveWith(ZEND_THIS, return_value, level, 2, [&](const swf::Movie& m, int lv) {
        StreamSink sink(s);
        return m.save(sink, lv);
    });
}

PHP_METHOD(SWFMovie, output) {
    zend_long level = -1;
    ZEND_PARSE_PARAMETERS_START(0, 1)
    Z_PARAM_OPTIONAL
    Z_PARAM_LONG(level)
    ZEND_PARSE_PARAMETERS_END();
    // The level is the first argument here, hence the 1. The movie's bytes go to the output, and
    // the script gets their count as the return value.
    saveWith(ZEND_THIS, return_value, level, 1, [](const swf::Movie& m, int lv) {
        OutputSink sink;
        return m.save(sink, lv);
    });
}
