/* Preloaded into the program by the ending tests to make one of the library's
 * set-up calls fail, as a library without a keyboard or timer driver would:
 * VEXMOOR_FAIL_SETUP names the call (install_keyboard or install_timer), which
 * then returns -1 without doing anything. Every other call goes to the library's
 * own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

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

/* VEXMOOR_SLOW_SETUP=install_sound holds the sound driver's start, which runs
 * with the console silenced, for VEXMOOR_SLOW_SETUP_MS milliseconds, once the file
 * VEXMOOR_SLOW_SETUP_MARK has been made to say that the call is under way. */
int install_sound(int digi, int midi, const char* cfg_path) {
    if (refused("install_sound"))
        return -1;
    const char* slow = getenv("VEXMOOR_SLOW_SETUP");
    if (slow != NULL && strcmp(slow, "install_sound") == 0) {
        const char* mark = getenv("VEXMOOR_SLOW_SETUP_MARK");
        if (mark != NULL)
            close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        const char* delay = getenv("VEXMOOR_SLOW_SETUP_MS");
        const long ms = delay != NULL ? atol(delay) : 0;
        const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    int (*real)(int, int, const char*) = (int (*)(int, int, const char*))dlsym(RTLD_NEXT, "install_sound");
    return real(digi, midi, cfg_path);
}
