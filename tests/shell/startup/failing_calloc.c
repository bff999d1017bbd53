/* Preloaded into the program by the transcript tests to make one allocation fail:
 * with VEXMOOR_FAIL_CALLOC=N in the environment, every calloc of exactly N bytes
 * (as count 1 x N, the way the program asks for its buffers) returns NULL.
 * Everything else goes to the C library's own calloc. */
#include <stddef.h>
#include <stdlib.h>

extern void* __libc_calloc(size_t count, size_t size);

void* calloc(size_t count, size_t size) {
    static long fail_size = -2;
    if (fail_size == -2) {
        const char* text = getenv("VEXMOOR_FAIL_CALLOC");
        fail_size = text ? atol(text) : -1;
    }
    if (fail_size > 0 && count == (size_t)fail_size && size == 1)
        return NULL;
    return __libc_calloc(count, size);
}
