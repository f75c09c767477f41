// dlopen() without RTLD_DEEPBIND, preloaded into php for a sanitized ming.so. php opens its
// extensions with RTLD_DEEPBIND, which AddressSanitizer's run-time refuses: a library bound
// to its own symbols first would bypass the sanitizer's malloc and free. Without the flag,
// ming.so binds to the sanitizer's, as it must.
#define _GNU_SOURCE
#include <dlfcn.h>

typedef void* (*dlopen_fn)(const char*, int);

void* dlopen(const char* file, int flags) {
    static dlopen_fn next;
    if (!next) {
        next = (dlopen_fn)dlsym(RTLD_NEXT, "dlopen");
    }
    return next(file, flags & ~RTLD_DEEPBIND);
}
