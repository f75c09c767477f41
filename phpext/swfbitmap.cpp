// SWFBitmap: a baseline JPEG read from an open file or a file name.
#include <cstring>
#include <string>
#include <vector>

#include "php_ming.h"

// After php.h, which php_ming.h includes.
#include "main/php_streams.h"

using namespace tevrano::phpext;
namespace swf = tevrano::swf;

namespace {

// Returns a borrowed pointer: the PHP object keeps the ownership. Null means that the Error is
// already raised, so callers only have to return.
swf::Bitmap* thisBitmap(zval* self) {
    return initialised(bitmapOf(self).bitmap, "SWFBitmap");
}

// The whole content of an open file or of a named file; false with the error raised.
bool readPicture(zval* file, std::vector<uint8_t>& bytes) {
    php_stream* stream = nullptr;
    // Records whether the stream was opened here. Only then is it closed below; a file that the
    // script opened stays open for the script.
    bool opened = false;
    if (Z_TYPE_P(file) == IS_RESOURCE) {
        stream = static_cast<php_stream*>(
            zend_fetch_resource2_ex(file, "stream", php_file_le_stream(), php_file_le_pstream()));
        if (!stream) {
            return false;  // TypeError: not a valid stream resource (e.g. closed)
        }
    } else if (Z_TYPE_P(file) == IS_STRING) {
        // The opener takes a C string and would stop at the first NUL: "a.jpg\0.png" has length 10
        // but strlen 5, and would open a.jpg.
        if (Z_STRLEN_P(file) == 0 || std::strlen(Z_STRVAL_P(file)) != Z_STRLEN_P(file)) {
            zend_argument_value_error(1, "must be a file name without NUL bytes, or an open file");
            return false;
        }
        stream = php_stream_open_wrapper(Z_STRVAL_P(file), "rb", REPORT_ERRORS, nullptr);
        if (!stream) {
            throwFailure((std::string("cannot open ") + Z_STRVAL_P(file)).c_str());
            return false;
        }
        opened = true;
    } else {
        zend_argument_type_error(1, "must be an open file (resource) or a file name, %s given",
                                 zend_zval_type_name(file));
        return false;
    }
    // Reading starts at the stream's current position, so a file that the script has already read
    // in part gives only the rest.
    zend_string* data = php_stream_copy_to_mem(stream, PHP_STREAM_COPY_ALL, 0);
    if (opened) {
        php_stream_close(stream);
    }
    if (data) {
        // Reading can run script code, such as a stream wrapper written in PHP, which may throw.
        // The data is then dropped, but still released below.
        if (!EG(exception)) {
            const auto* p = reinterpret_cast<const uint8_t*>(ZSTR_VAL(data));
            bytes.assign(p, p + ZSTR_LEN(data));
        }
        zend_string_release(data);
    }
    // An empty result without an exception counts as success here; the constructor refuses it.
    return !EG(exception);
}

}  // namespace

PHP_METHOD(SWFBitmap, __construct) {
    zval* file;
    ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_ZVAL(file)
    ZEND_PARSE_PARAMETERS_END();
    std::vector<uint8_t> bytes;
    if (!readPicture(file, bytes)) {
        RETURN_THROWS();
    }
    guard([&] {
        // Thrown inside guard so that the script gets the same kind of Exception as for a picture
        // the library refuses.
        if (bytes.empty()) {
            throw swf::Error("JPEG: the file is empty or could not be read");
        }
        // The member is assigned only after fromJpeg has returned. If the first construction fails
        // it stays empty, and getWidth and getHeight then raise the uninitialised Error.
        bitmapOf(ZEND_THIS).bitmap = swf::Bitmap::fromJpeg(std::move(bytes));
    });
}

PHP_METHOD(SWFBitmap, getWidth) {
    ZEND_PARSE_PARAMETERS_NONE();
    if (swf::Bitmap* bitmap = thisBitmap(ZEND_THIS)) {
        RETURN_LONG(bitmap->width());
    }
}

PHP_METHOD(SWFBitmap, getHeight) {
    ZEND_PARSE_PARAMETERS_NONE();
    if (swf::Bitmap* bitmap = thisBitmap(ZEND_THIS)) {
        RETURN_LONG(bitmap->height());
    }
}
