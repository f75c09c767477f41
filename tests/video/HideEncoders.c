// A stand-in for a libavcodec built without some encoders: loaded before the real library
// (LD_PRELOAD), it answers "no such encoder" for the names in TEVRANO_HIDDEN_ENCODERS
// (separated by commas) and asks the real library for the others.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

struct AVCodec;

const struct AVCodec* avcodec_find_encoder_by_name(const char* name) {
    const char* hidden = getenv("TEVRANO_HIDDEN_ENCODERS");
    if (name && hidden) {
        const size_t length = strlen(name);
        for (const char* at = hidden; *at;) {
            const char* end = strchr(at, ',');
            const size_t n = end ? (size_t)(end - at) : strlen(at);
            if (n == length && strncmp(at, name, n) == 0)
                return NULL;
            if (!end)
                break;
            at = end + 1;
        }
    }
    typedef const struct AVCodec* (*Find)(const char*);
    static Find real = NULL;
    if (!real)
        real = (Find)dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name");
    return real ? real(name) : NULL;
}
