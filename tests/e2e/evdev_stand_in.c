/* Input devices for the end-to-end tests, on a machine without evdev devices:
 * loaded with LD_PRELOAD into the program, it makes a directory of the test's
 * stand in for /dev/input, where SDL's Linux joystick code looks for pads.
 *
 * With udev off (SDL_JOYSTICK_DISABLE_UDEV=1), SDL stats and scans /dev/input for
 * event* nodes, opens each, asks its ids, name, key and axis bits and axis ranges
 * with the EVIOCG* ioctls, reads struct input_event records from it, and watches
 * the directory with inotify for nodes that come and go. Here each of those calls
 * on /dev/input is made on the directory instead, where the test puts for each pad
 *   eventN.pad  its description (below), written first
 *   eventN      any file, renamed into place: the pad is plugged in; the test
 *               unlinks it to pull the pad out
 * As the kernel gives every open of an event device a queue of its own, every open
 * of a pad here is a FIFO of its own in the directory, made for
 * it and removed at its close (queues/eventN.K.PID, K counting the opens): the test writes each
 * input_event record into every queue of the pad there is, the oldest open first,
 * as the kernel hands an event to its readers in the order they opened. The FIFO is opened read-write, so that it never waits
 * for a writer. A pad's ioctls are answered from its description, and stat gives
 * it a device number of its own (13, 64 + N), which SDL tells devices apart by.
 *
 * The description, one item a line, numbers in decimal unless they start 0x:
 *   id BUS VENDOR PRODUCT VERSION
 *   name TEXT
 *   key CODE...                       the buttons (EV_KEY codes)
 *   abs CODE MIN MAX FUZZ FLAT RES REST   one line per axis (EV_ABS), REST its
 *                                         value at rest
 *
 *   PAD_DIR   the directory; unset or empty: nothing is changed
 *   PAD_LOG   optional file that gets one line per pad opened and per ioctl
 *             that has no answer here
 * Sorting by /sys/class/input/eventN is refused too, so that the machine's own
 * devices never reach a test.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#define MAX_FDS 1024
#define MAX_NAME 128

struct pad {
    struct input_id id;
    char name[MAX_NAME];
    unsigned char keys[KEY_MAX / 8 + 1];
    unsigned char axes[ABS_MAX / 8 + 1];
    struct input_absinfo abs[ABS_MAX + 1];
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct pad *pads_by_fd[MAX_FDS];
static char *queues_by_fd[MAX_FDS];
static unsigned queues_made;

static const char *pad_dir(void) {
    const char *dir = getenv("PAD_DIR");
    return dir != NULL && *dir != '\0' ? dir : NULL;
}

static void log_line(const char *format, ...) {
    const char *path = getenv("PAD_LOG");
    if (path == NULL || *path == '\0') return;
    FILE *f = fopen(path, "a");
    if (f == NULL) return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

/* "/dev/input" or "/dev/input/NAME" in the stand-in directory, into `out`; NULL
 * for any other path. */
static const char *moved(const char *path, char *out, size_t size) {
    const char *dir = pad_dir();
    if (dir == NULL || path == NULL || strncmp(path, "/dev/input", 10) != 0) return NULL;
    if (path[10] != '\0' && path[10] != '/') return NULL;
    if ((size_t)snprintf(out, size, "%s%s", dir, path + 10) >= size) return NULL;
    return out;
}

/* N of a name ending in eventN, or -1. */
static int event_number(const char *path) {
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    if (strncmp(base, "event", 5) != 0 || base[5] == '\0') return -1;
    int n = 0;
    for (const char *p = base + 5; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

static void set_bit(unsigned char *bits, int n) { bits[n / 8] |= (unsigned char)(1u << (n % 8)); }

static struct pad *read_description(const char *node) {
    char path[4096];
    if ((size_t)snprintf(path, sizeof path, "%s.pad", node) >= sizeof path) return NULL;
    FILE *f = fopen(path, "r");
    if (f == NULL) return NULL;
    struct pad *pad = calloc(1, sizeof *pad);
    char line[1024];
    while (pad && fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        if (strncmp(line, "name ", 5) == 0) {
            snprintf(pad->name, sizeof pad->name, "%.127s", line + 5);
        } else if (strncmp(line, "id ", 3) == 0) {
            unsigned long v[4] = {0};
            char *p = line + 3;
            for (int i = 0; i < 4; ++i) v[i] = strtoul(p, &p, 0);
            pad->id.bustype = (unsigned short)v[0];
            pad->id.vendor = (unsigned short)v[1];
            pad->id.product = (unsigned short)v[2];
            pad->id.version = (unsigned short)v[3];
        } else if (strncmp(line, "key ", 4) == 0) {
            char *p = line + 4, *end;
            for (long code = strtol(p, &end, 0); end != p; p = end, code = strtol(p, &end, 0))
                if (code >= 0 && code <= KEY_MAX) set_bit(pad->keys, (int)code);
        } else if (strncmp(line, "abs ", 4) == 0) {
            long v[7] = {0};
            char *p = line + 4;
            for (int i = 0; i < 7; ++i) v[i] = strtol(p, &p, 0);
            if (v[0] < 0 || v[0] > ABS_MAX) continue;
            struct input_absinfo *a = &pad->abs[v[0]];
            a->minimum = (int)v[1];
            a->maximum = (int)v[2];
            a->fuzz = (int)v[3];
            a->flat = (int)v[4];
            a->resolution = (int)v[5];
            a->value = (int)v[6];
            set_bit(pad->axes, (int)v[0]);
        }
    }
    fclose(f);
    return pad;
}

static int any_bit(const unsigned char *bits, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bits[i]) return 1;
    return 0;
}

static int copy_bits(void *arg, unsigned size, const unsigned char *bits, size_t have) {
    memset(arg, 0, size);
    memcpy(arg, bits, size < have ? size : have);
    return (int)(size < have ? size : have);
}

static int real_stat_of(const char *path, struct stat *buf) {
    static int (*real_stat)(const char *, struct stat *);
    if (real_stat == NULL) real_stat = (int (*)(const char *, struct stat *))dlsym(RTLD_NEXT, "stat");
    return real_stat(path, buf);
}

int open(const char *path, int flags, ...) {
    static int (*real_open)(const char *, int, ...);
    if (real_open == NULL) real_open = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    char buffer[4096];
    const char *target = moved(path, buffer, sizeof buffer);
    if (target == NULL || event_number(path) < 0) return real_open(target ? target : path, flags, mode);

    struct stat node;
    struct pad *pad = real_stat_of(target, &node) == 0 ? read_description(target) : NULL;
    if (pad == NULL) {
        errno = ENOENT;
        return -1;
    }
    char queue[4096];
    pthread_mutex_lock(&lock);
    const unsigned k = queues_made++;
    pthread_mutex_unlock(&lock);
    snprintf(queue, sizeof queue, "%s/queues", pad_dir());
    mkdir(queue, 0700);
    snprintf(queue, sizeof queue, "%s/queues/event%d.%u.%d", pad_dir(), event_number(path), k, (int)getpid());
    const int fd = mkfifo(queue, 0600) == 0 ? real_open(queue, O_RDWR | (flags & (O_CLOEXEC | O_NONBLOCK))) : -1;
    if (fd < 0 || fd >= MAX_FDS) {
        if (fd >= 0) close(fd);
        unlink(queue);
        free(pad);
        errno = ENOENT;
        return -1;
    }
    pthread_mutex_lock(&lock);
    free(pads_by_fd[fd]);
    pads_by_fd[fd] = pad;
    free(queues_by_fd[fd]);
    queues_by_fd[fd] = strdup(queue);
    pthread_mutex_unlock(&lock);
    log_line("open %s", path);
    return fd;
}

int close(int fd) {
    static int (*real_close)(int);
    if (real_close == NULL) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (fd >= 0 && fd < MAX_FDS) {
        pthread_mutex_lock(&lock);
        free(pads_by_fd[fd]);
        pads_by_fd[fd] = NULL;
        if (queues_by_fd[fd] != NULL) unlink(queues_by_fd[fd]);
        free(queues_by_fd[fd]);
        queues_by_fd[fd] = NULL;
        pthread_mutex_unlock(&lock);
    }
    return real_close(fd);
}

int stat(const char *path, struct stat *buf) {
    char buffer[4096];
    const char *target = moved(path, buffer, sizeof buffer);
    const int result = real_stat_of(target ? target : path, buf);
    const int n = target ? event_number(path) : -1;
    if (result == 0 && n >= 0) {
        buf->st_rdev = makedev(13, 64 + n);
        buf->st_mode = (buf->st_mode & ~S_IFMT) | S_IFCHR;
    }
    return result;
}

int access(const char *path, int how) {
    static int (*real_access)(const char *, int);
    if (real_access == NULL) real_access = (int (*)(const char *, int))dlsym(RTLD_NEXT, "access");
    char buffer[4096];
    const char *target = moved(path, buffer, sizeof buffer);
    return real_access(target ? target : path, how);
}

int scandir(const char *dir, struct dirent ***list, int (*keep)(const struct dirent *),
            int (*order)(const struct dirent **, const struct dirent **)) {
    static int (*real_scandir)(const char *, struct dirent ***, int (*)(const struct dirent *),
                               int (*)(const struct dirent **, const struct dirent **));
    if (real_scandir == NULL) real_scandir = dlsym(RTLD_NEXT, "scandir");
    if (pad_dir() != NULL && strncmp(dir, "/sys/class/input/", 17) == 0) {
        errno = ENOENT;
        return -1;
    }
    char buffer[4096];
    const char *target = moved(dir, buffer, sizeof buffer);
    if (target) log_line("scandir %s", dir);
    return real_scandir(target ? target : dir, list, keep, order);
}

DIR *opendir(const char *dir) {
    static DIR *(*real_opendir)(const char *);
    if (real_opendir == NULL) real_opendir = (DIR * (*)(const char *)) dlsym(RTLD_NEXT, "opendir");
    char buffer[4096];
    const char *target = moved(dir, buffer, sizeof buffer);
    return real_opendir(target ? target : dir);
}

int inotify_add_watch(int fd, const char *path, uint32_t mask) {
    static int (*real_watch)(int, const char *, uint32_t);
    if (real_watch == NULL) real_watch = (int (*)(int, const char *, uint32_t))dlsym(RTLD_NEXT, "inotify_add_watch");
    char buffer[4096];
    const char *target = moved(path, buffer, sizeof buffer);
    if (target) log_line("watch %s", path);
    return real_watch(fd, target ? target : path, mask);
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*real_ioctl)(int, unsigned long, ...);
    if (real_ioctl == NULL) real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (fd < 0 || fd >= MAX_FDS) return real_ioctl(fd, request, arg);
    pthread_mutex_lock(&lock);
    struct pad *pad = pads_by_fd[fd];
    if (pad == NULL) {
        pthread_mutex_unlock(&lock);
        return real_ioctl(fd, request, arg);
    }

    const unsigned type = _IOC_TYPE(request), nr = _IOC_NR(request), size = _IOC_SIZE(request);
    int result = -1;
    errno = EINVAL;
    if (type == 'E' && nr == 0x01) { /* EVIOCGVERSION */
        const int version = EV_VERSION;
        memcpy(arg, &version, sizeof version);
        result = 0;
    } else if (type == 'E' && nr == 0x02) { /* EVIOCGID */
        memcpy(arg, &pad->id, sizeof pad->id);
        result = 0;
    } else if (type == 'E' && nr == 0x06 && size > 0) { /* EVIOCGNAME */
        const size_t n = strlen(pad->name) + 1 < size ? strlen(pad->name) + 1 : size;
        memcpy(arg, pad->name, n);
        ((char *)arg)[n - 1] = '\0';
        result = (int)n;
    } else if (type == 'E' && (nr == 0x09 || nr == 0x18 || nr == 0x19 || nr == 0x1b)) {
        memset(arg, 0, size); /* no properties; no key, LED or switch down */
        result = (int)size;
    } else if (type == 'E' && nr >= 0x20 && nr < 0x20 + EV_CNT) { /* EVIOCGBIT */
        const unsigned ev = nr - 0x20;
        if (ev == 0) {
            unsigned char evbits[EV_MAX / 8 + 1] = {0};
            set_bit(evbits, EV_SYN);
            if (any_bit(pad->keys, sizeof pad->keys)) set_bit(evbits, EV_KEY);
            if (any_bit(pad->axes, sizeof pad->axes)) set_bit(evbits, EV_ABS);
            result = copy_bits(arg, size, evbits, sizeof evbits);
        } else if (ev == EV_KEY) {
            result = copy_bits(arg, size, pad->keys, sizeof pad->keys);
        } else if (ev == EV_ABS) {
            result = copy_bits(arg, size, pad->axes, sizeof pad->axes);
        } else {
            memset(arg, 0, size);
            result = (int)size;
        }
    } else if (type == 'E' && nr >= 0x40 && nr < 0x40 + ABS_CNT) { /* EVIOCGABS */
        const unsigned axis = nr - 0x40;
        if (pad->axes[axis / 8] & (1u << (axis % 8))) {
            memcpy(arg, &pad->abs[axis], sizeof pad->abs[axis]);
            result = 0;
        }
    } else {
        log_line("ioctl %c 0x%02x size %u unanswered", type, nr, size);
    }
    pthread_mutex_unlock(&lock);
    return result;
}
