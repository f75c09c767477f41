// Fuzz target of the JPEG reader: any input either gives a picture whose facts hold, or a
// swf::Error; nothing else (crash, hang, other exception) is acceptable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "swf/error.h"
#include "swf/jpeg.h"

namespace swf = tevrano::swf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        swf::JpegInfo info = swf::readJpeg(data, size);
        bool sane = info.length >= 4 && info.length <= size && info.width > 0 && info.height > 0 &&
                    (info.components == 1 || info.components == 3) &&
                    data[info.length - 2] == 0xFF && data[info.length - 1] == 0xD9 &&
                    data[0] == 0xFF && data[1] == 0xD8;
        if (!sane) {
            std::abort();
        }
    } catch (const swf::Error&) {
        // refused with a message: fine
    }
    return 0;
}
