/* Preloaded into the program by the ending tests to make one of the library's
 * set-up calls fail, as a library without a keyboard or timer driver would:
 * VEXMOOR_FAIL_SETUP names the call (install_keyboard or install_timer), which
 * then returns -1 without doing anything. Every other call goes to the library's
 * own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

static int refused(const char* call) {
    const char* fail = getenv("VEXMOOR_FAIL_SETUP");
    return fail != NULL && strcmp(fail, call) == 0;
}

int install_keyboard(void) {
    if (refused("install_keyboard"))
        return -1;
    int (*real)(void) = (int (*)(void))dlsym(RTLD_NEXT, "install_keyboard");
    return real();
}

int install_timer(void) {
    if (refused("install_timer"))
        return -1;
    int (*real)(void) = (int (*)(void))dlsym(RTLD_NEXT, "install_timer");
    return real();
}
