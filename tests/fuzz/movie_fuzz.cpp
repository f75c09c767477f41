// Fuzz target of the movie reader: any input either reads into a model or gives a
// swf::Error; nothing else (crash, hang, other exception) is acceptable. What was read can be
// saved again, and what that saves reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "swf/error.h"
#include "swf/reader.h"

namespace swf = tevrano::swf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    swf::ReadResult r;
    try {
        r = swf::readMovie(data, size);
    } catch (const swf::Error&) {
        return 0;  // refused with a message: fine
    }
    if (!r.movie) {
        std::abort();
    }
    std::vector<uint8_t> saved;
    try {
        saved = r.movie->bytes(-1);
    } catch (const swf::Error&) {
        return 0;  // a limit of the format, named
    }
    try {
        swf::readMovie(saved.data(), saved.size());
    } catch (const swf::Error&) {
        std::abort();  // the library wrote what it cannot read
    }
    return 0;
}
