/* A gamepad for the end-to-end tests, on a machine without joydev: loaded with
 * LD_PRELOAD into the program, it stands in for the first Linux joystick device.
 *
 * The library's Linux joystick driver opens /dev/input/js0, asks three ioctls
 * (driver version, number of axes, number of buttons) and then reads struct
 * js_event records from the descriptor. Here that open gets a FIFO instead, which
 * the test feeds with js_event records, and the three ioctls on it are answered.
 *
 *   JS_SHIM_FIFO     the FIFO; unset or empty: there is no joystick
 *   JS_SHIM_AXES     number of axes the pad reports (default 2)
 *   JS_SHIM_BUTTONS  number of buttons (default 8)
 *   JS_SHIM_LOG      optional file that gets one line per open of a joystick
 *                    device and per ioctl answered
 *
 * Every other joystick device (/dev/input/js1..., /dev/js*) is reported missing,
 * so a pad plugged into the machine never reaches a test.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int pad_fd = -1; /* the library's descriptor of the FIFO */

static void log_line(const char *what, const char *detail) {
    const char *path = getenv("JS_SHIM_LOG");
    if (path == NULL || *path == '\0') return;
    FILE *f = fopen(path, "a");
    if (f == NULL) return;
    fprintf(f, "%s %s\n", what, detail);
    fclose(f);
}

static int env_count(const char *name, int fallback) {
    const char *v = getenv(name);
    if (v == NULL || *v == '\0') return fallback;
    return atoi(v);
}

static int is_joystick_device(const char *path) {
    return strncmp(path, "/dev/input/js", 13) == 0 || strncmp(path, "/dev/js", 7) == 0;
}

int open(const char *path, int flags, ...) {
    static int (*real_open)(const char *, int, ...);
    if (real_open == NULL) real_open = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) { /* as glibc decides */
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (!is_joystick_device(path)) return real_open(path, flags, mode);

    const char *fifo = getenv("JS_SHIM_FIFO");
    if (strcmp(path, "/dev/input/js0") != 0 || fifo == NULL || *fifo == '\0') {
        log_line("open-missing", path);
        errno = ENOENT;
        return -1;
    }
    const int fd = real_open(fifo, flags, mode);
    if (fd >= 0) pad_fd = fd;
    log_line(fd >= 0 ? "open" : "open-failed", path);
    return fd;
}

int close(int fd) {
    static int (*real_close)(int);
    if (real_close == NULL) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (fd >= 0 && fd == pad_fd) {
        pad_fd = -1;
        log_line("close", "/dev/input/js0");
    }
    return real_close(fd);
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*real_ioctl)(int, unsigned long, ...);
    if (real_ioctl == NULL) real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (fd < 0 || fd != pad_fd) return real_ioctl(fd, request, arg);

    /* The kernel writes a 32-bit version and one byte for each count. */
    if (request == JSIOCGVERSION) {
        const unsigned int version = JS_VERSION;
        memcpy(arg, &version, sizeof version);
        log_line("ioctl", "version");
        return 0;
    }
    if (request == JSIOCGAXES) {
        *(unsigned char *)arg = (unsigned char)env_count("JS_SHIM_AXES", 2);
        log_line("ioctl", "axes");
        return 0;
    }
    if (request == JSIOCGBUTTONS) {
        *(unsigned char *)arg = (unsigned char)env_count("JS_SHIM_BUTTONS", 8);
        log_line("ioctl", "buttons");
        return 0;
    }
    errno = ENOTTY;
    return -1;
}
