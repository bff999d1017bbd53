"""End-to-end harness: runs the vexmoor program in a private Xvfb and drives it as a player.

A test lays out a ROM set in a scratch directory, starts the program there with
`Session`, answers the key wait through a pipe on standard input, finds the game
window, takes screenshots, holds keys down, asks the window to close and reads
what the program printed and how it ended. The X screen is 640x480 unless the
test asks for another size; the program scales its picture to fit the screen,
and `screenshot` gives the game's 224x256 picture back whatever the scale.

    with harness.Session(program, ["0"], cwd=scratch) as game:
        frame = game.screenshot()
        game.hold("3")                      # coin
        game.press("Escape")
        status = game.wait_exit(10)
        assert game.stdout().endswith(harness.FAREWELL)

Everything started here is killed when the session ends, when the test process
dies (the children get SIGKILL through PR_SET_PDEATHSIG) and on any timeout.
The program's data home ($XDG_DATA_HOME, where it keeps high scores) is a
directory of the session's own unless the test names one, so no run reads or
leaves a high score in the home of whoever runs the tests.
Only the Python standard library, libX11 and Debian's Xvfb, xdotool and ImageMagick
are used.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import fcntl
import os
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time
from dataclasses import dataclass
from pathlib import Path

FAREWELL = "\nThank you for Playing this game with my emulator! :-)"
# The line the program prints when it cannot open its window.
SCREEN_FAILURE = "Failure: opening the game window failed\n"
WINDOW_TITLE = "Vexmoor"
PICTURE_WIDTH, PICTURE_HEIGHT = 224, 256  # the game's picture, in its own pixels
X_SCREEN = "640x480"  # the X server's size unless a test asks for another

# Colour index -> RGB as the window shows the standard VGA palette.
PALETTE = {0: (0, 0, 0), 2: (0, 170, 0), 4: (170, 0, 0), 15: (255, 255, 255)}

# ROM sets: name, [(suffix, offset, length)] in load order.
ROM_SETS = [
    ("invaders", [(s, o, 0x800) for s, o in zip("hgfe", (0x0000, 0x0800, 0x1000, 0x1800))]),
    ("invdelux", [(s, o, 0x800) for s, o in zip("hgfed", (0x0000, 0x0800, 0x1000, 0x1800, 0x4000))]),
    ("invrvnge", [(s, o, 0x800) for s, o in zip("hgfe", (0x0000, 0x0800, 0x1000, 0x1800))]),
    ("einv", [(s, o, 0x800) for s, o in zip("hgfe", (0x0000, 0x0800, 0x1000, 0x1800))]),
    ("cosmicmo", [(s, o, 0x400) for s, o in zip("1234567",
                  (0x0000, 0x0400, 0x0800, 0x0C00, 0x4000, 0x4400, 0x4800))]),
]

# How long a key is held so that the game's next port read sees it.
HOLD_SECONDS = 0.3


class HarnessError(RuntimeError):
    pass


def default_program() -> Path:
    """build/vexmoor, or $VEXMOOR_PROGRAM when set."""
    env = os.environ.get("VEXMOOR_PROGRAM")
    if env:
        return Path(env)
    return Path(__file__).resolve().parents[2] / "build" / "vexmoor"


def lay_out_rom_set(directory: os.PathLike, variant: int, image: bytes) -> list[Path]:
    """Writes ROM set `variant` into `directory` from a 0x5000-byte address image.

    Each file gets the stretch of `image` that the set loads it into. Returns the
    paths written, in load order.
    """
    if len(image) < 0x5000:
        image = bytes(image) + bytes(0x5000 - len(image))
    name, files = ROM_SETS[variant]
    set_dir = Path(directory) / name
    set_dir.mkdir(parents=True, exist_ok=True)
    paths = []
    for suffix, offset, length in files:
        path = set_dir / f"{name}.{suffix}"
        path.write_bytes(image[offset:offset + length])
        paths.append(path)
    return paths


# ---------------------------------------------------------------- a console that takes nothing

def unread_pipe(capacity: int = 4096) -> tuple[int, int]:
    """A pipe of `capacity` bytes for one of a program's streams, which the test
    then does not read, as a terminal stopped with Ctrl-S or a log reader that
    hangs does not: its (read end, write end)."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, capacity)
    return read_end, write_end


def fill_pipe(write_end: int, leave: int = 0):
    """Fills the pipe but for `leave` bytes, through a file description of the
    test's own, non-blocking: the program's, which `write_end` shares, stays
    blocking."""
    capacity = fcntl.fcntl(write_end, fcntl.F_GETPIPE_SZ)
    held = bytes_held(write_end)
    fd = os.open(f"/proc/self/fd/{write_end}", os.O_WRONLY | os.O_NONBLOCK)
    try:
        if leave:
            os.write(fd, b"." * (capacity - held - leave))
            return
        piece = capacity  # a write of up to PIPE_BUF bytes goes in whole or not at all
        while piece:
            try:
                os.write(fd, b"." * piece)
            except BlockingIOError:
                piece //= 2
    finally:
        os.close(fd)


def bytes_held(pipe_end: int) -> int:
    """How many bytes the pipe holds now."""
    return int.from_bytes(fcntl.ioctl(pipe_end, termios.FIONREAD, b"\0\0\0\0"), "little")


# ---------------------------------------------------------------- children

def _die_with_parent():
    """preexec_fn: the child gets SIGKILL when the test process dies."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _kill(proc: subprocess.Popen | None):
    if proc is None or proc.poll() is not None:
        return
    proc.kill()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        pass


class Xserver:
    """A private Xvfb on a free display, found through -displayfd."""

    def __init__(self, timeout: float = 10.0, size: str = X_SCREEN):
        read_fd, write_fd = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp",
                 "-screen", "0", f"{size}x24", "-noreset"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=_die_with_parent)
        finally:
            os.close(write_fd)
        try:
            number = self._read_display(read_fd, timeout)
        except BaseException:
            _kill(self.proc)
            raise
        finally:
            os.close(read_fd)
        self.display = f":{number}"

    def _read_display(self, fd: int, timeout: float) -> str:
        deadline = time.monotonic() + timeout
        data = b""
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                raise HarnessError("Xvfb did not report its display in time")
            if not select.select([fd], [], [], left)[0]:
                continue
            chunk = os.read(fd, 64)
            if not chunk:  # Xvfb ended, or closed -displayfd
                raise HarnessError(f"Xvfb gave no display (exit {self.proc.poll()})")
            data += chunk
        return data.decode().strip()

    def env(self, base: dict | None = None) -> dict:
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        return env

    def stop(self):
        _kill(self.proc)

    def kill(self):
        """The server killed at once, as a crash ends it, and reaped: from then on
        the session knows it is gone and leaves its own connections to it alone
        (Xlib ends the process that closes a connection to a dead server)."""
        self.proc.kill()
        self.proc.wait()


def _x_tool(display: str, *args: str, timeout: float = 5.0) -> subprocess.CompletedProcess:
    env = dict(os.environ)
    env["DISPLAY"] = display
    return subprocess.run(list(args), env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)


# ---------------------------------------------------------------- screenshots

@dataclass
class Frame:
    """A screenshot: width x height RGB pixels, rows top to bottom."""
    width: int
    height: int
    rgb: bytes

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        i = (y * self.width + x) * 3
        return (self.rgb[i], self.rgb[i + 1], self.rgb[i + 2])

    def video_byte(self, address: int) -> int:
        """Reads back a video RAM byte (0x2400-0x3FFF) from its eight pixels:
        a pixel that is not black is a set bit."""
        o = address - 0x2400
        x, i = o // 32, o % 32
        value = 0
        for j in range(8):
            if self.pixel(x, 255 - (8 * i + j)) != (0, 0, 0):
                value |= 1 << j
        return value


def unscale(frame: Frame, scale: int, left: int = 0, top: int = 0,
            count_mixed: bool = False) -> tuple[Frame, int]:
    """The 224x256 picture shown at `scale` with its top-left corner at (left,
    top) of `frame`: each game pixel read from the top-left of its block. Also
    returns how many blocks are not one colour throughout (0 for a crisp
    picture); counting them reads every pixel, so only with `count_mixed`."""
    if left + PICTURE_WIDTH * scale > frame.width or top + PICTURE_HEIGHT * scale > frame.height:
        raise HarnessError(f"a {frame.width}x{frame.height} frame holds no picture at scale {scale} "
                           f"from ({left}, {top})")
    rows = []
    width = frame.width * 3
    for y in range(PICTURE_HEIGHT):
        line = frame.rgb[(top + y * scale) * width:(top + y * scale + 1) * width]
        rows.append(b"".join(line[(left + x * scale) * 3:(left + x * scale) * 3 + 3]
                             for x in range(PICTURE_WIDTH)))
    picture = Frame(PICTURE_WIDTH, PICTURE_HEIGHT, b"".join(rows))
    mixed = 0
    if count_mixed:
        for y in range(PICTURE_HEIGHT):
            for x in range(PICTURE_WIDTH):
                colour = picture.rgb[(y * PICTURE_WIDTH + x) * 3:(y * PICTURE_WIDTH + x) * 3 + 3]
                block = colour * scale
                start = (left + x * scale) * 3
                for k in range(scale):
                    line = (top + y * scale + k) * width
                    if frame.rgb[line + start:line + start + 3 * scale] != block:
                        mixed += 1
                        break
    return picture, mixed


def parse_ppm(data: bytes) -> Frame:
    """Parses a binary PPM (P6), 8- or 16-bit samples, into an 8-bit Frame."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1  # the single whitespace byte after maxval
    if fields[0] != b"P6":
        raise HarnessError(f"not a binary PPM: {fields[0]!r}")
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    body = data[pos:]
    if maxval < 256:
        rgb = body[:width * height * 3]
        if maxval != 255:
            rgb = bytes(v * 255 // maxval for v in rgb)
    else:
        rgb = bytes(((body[k] << 8) | body[k + 1]) * 255 // maxval
                    for k in range(0, width * height * 6, 2))
    if len(rgb) != width * height * 3:
        raise HarnessError("truncated PPM")
    return Frame(width, height, rgb)


# ---------------------------------------------------------------- Xlib itself

class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_xlib = None


def _x11():
    """libX11 with the prototypes used here. Its errors (a window gone, an area
    outside it) are ignored instead of ending the test process; the calls that
    can meet one check their result."""
    global _xlib
    if _xlib is None:
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                   ctypes.c_long, ctypes.POINTER(_XEvent)]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        x11.XSetErrorHandler.restype = ctypes.c_void_p
        x11.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        x11.ignore_errors = _X_ERROR_HANDLER(lambda display, event: 0)  # kept alive here
        x11.XSetErrorHandler(x11.ignore_errors)
        _xlib = x11
    return _xlib


def _open_display(display: str):
    dpy = _x11().XOpenDisplay(display.encode())
    if not dpy:
        raise HarnessError(f"cannot open X display {display}")
    return dpy


def send_delete_window(display: str, window: int):
    """Sends WM_DELETE_WINDOW to `window`, as a window manager does when the
    user clicks the close button."""
    x11 = _x11()
    dpy = _open_display(display)
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.l[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def set_input_focus_to_root(display: str):
    """Gives the keyboard focus to the root window, as a window manager does when
    the player clicks the desktop: the game window loses it."""
    x11 = _x11()
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    dpy = _open_display(display)
    try:
        x11.XSetInputFocus(dpy, x11.XDefaultRootWindow(dpy), 1, 0)  # RevertToPointerRoot, CurrentTime
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


class StructureEvents:
    """The top-level windows made, configured and mapped on a server, followed
    through the root window's structure events from the moment this is made:
    nothing is asked of the server after that, so it can watch a program start."""

    _CREATE, _MAP, _CONFIGURE = 16, 19, 22

    def __init__(self, display: str):
        x11 = _x11()
        self.dpy = _open_display(display)
        x11.XSelectInput(self.dpy, x11.XDefaultRootWindow(self.dpy), 1 << 19)  # SubstructureNotifyMask
        x11.XSync(self.dpy, 0)

    def take(self) -> list[tuple]:
        """Every event the server sent before this call, as ("create", window,
        width, height), ("configure", window, width, height) or ("map", window)."""
        x11 = _x11()
        x11.XSync(self.dpy, 0)
        events = []
        event = _XEvent()
        while x11.XPending(self.dpy):
            x11.XNextEvent(self.dpy, ctypes.byref(event))
            words = ctypes.cast(ctypes.byref(event), ctypes.POINTER(ctypes.c_ulong))
            ints = ctypes.cast(ctypes.byref(event), ctypes.POINTER(ctypes.c_int))
            kind = ints[0]
            if kind == self._CREATE:  # parent, window, x, y, width, height
                events.append(("create", words[5], ints[14], ints[15]))
            elif kind == self._CONFIGURE:  # event, window, x, y, width, height
                events.append(("configure", words[5], ints[14], ints[15]))
            elif kind == self._MAP:
                events.append(("map", words[5]))
        return events

    def close(self):
        if self.dpy:
            _x11().XCloseDisplay(self.dpy)
            self.dpy = None


class WindowWatch:
    """The top-level windows of a server followed from the moment this is made,
    through the root window's structure events and each window's property events:
    what is made, named, mapped, unmapped and destroyed. A program's window is
    waited for as the server shows it, without asking the server anything while
    the program starts and without a sleep."""

    _CREATE, _DESTROY, _UNMAP, _MAP, _PROPERTY = 16, 17, 18, 19, 28
    _SUBSTRUCTURE, _STRUCTURE, _PROPERTY_CHANGE = 1 << 19, 1 << 17, 1 << 22

    def __init__(self, display: str):
        x11 = _x11()
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = _open_display(display)
        self.root = x11.XDefaultRootWindow(self.dpy)
        self.names: dict[int, str] = {}  # every top-level window alive, by id
        self.mapped: set[int] = set()
        self.maps = 0  # the maps seen so far
        self._mapped_as: dict[int, int] = {}  # each mapped window: the count of maps at its last
        x11.XSelectInput(self.dpy, self.root, self._SUBSTRUCTURE)
        x11.XSync(self.dpy, 0)

    def _name(self, window: int) -> str:
        x11 = _x11()
        name = ctypes.c_char_p()
        if not x11.XFetchName(self.dpy, window, ctypes.byref(name)) or not name.value:
            return ""
        text = name.value.decode(errors="replace")
        x11.XFree(name)
        return text

    def take_events(self):
        """Every event the server has sent so far, followed."""
        x11 = _x11()
        event = _XEvent()
        while x11.XPending(self.dpy):
            x11.XNextEvent(self.dpy, ctypes.byref(event))
            words = ctypes.cast(ctypes.byref(event), ctypes.POINTER(ctypes.c_ulong))
            kind = ctypes.cast(ctypes.byref(event), ctypes.POINTER(ctypes.c_int))[0]
            if kind == self._CREATE and words[4] == self.root:  # parent, window
                window = words[5]
                # Its name from now on, and as it is already (it may have been
                # named before the selection).
                x11.XSelectInput(self.dpy, window, self._PROPERTY_CHANGE | self._STRUCTURE)
                x11.XSync(self.dpy, 0)
                self.names[window] = self._name(window)
            elif kind == self._PROPERTY and words[4] in self.names:  # window, atom
                self.names[words[4]] = self._name(words[4])
            elif kind == self._MAP and words[5] in self.names:  # event, window
                self.maps += 1
                self.mapped.add(words[5])
                self._mapped_as[words[5]] = self.maps
            elif kind == self._UNMAP:
                self.mapped.discard(words[5])
            elif kind == self._DESTROY:
                self.mapped.discard(words[5])
                self.names.pop(words[5], None)

    def wait_for(self, title: str, timeout: float, mapped_after: int = 0,
                 give_up=lambda: False) -> int | None:
        """A mapped top-level window named `title`, mapped last after the first
        `mapped_after` maps seen, as soon as there is one; None after `timeout`
        seconds, or as soon as `give_up()` says so (looked at every tenth of a
        second)."""
        deadline = time.monotonic() + timeout
        fd = _x11().XConnectionNumber(self.dpy)
        while True:
            self.take_events()
            for window in self.mapped:
                if self._mapped_as[window] > mapped_after and self.names.get(window) == title:
                    return window
            left = deadline - time.monotonic()
            if left <= 0 or give_up():
                return None
            select.select([fd], [], [], min(left, 0.1))

    def close(self):
        if self.dpy:
            _x11().XCloseDisplay(self.dpy)
            self.dpy = None


class PixelReader:
    """Reads a few pixels of a window straight from the X server, in about a
    millisecond where `import` takes a tenth of a second: for following a
    counter on the screen at a known moment."""

    def __init__(self, display: str):
        self.dpy = _open_display(display)

    def read(self, window: int, points) -> list[tuple[int, int, int]] | None:
        """The RGB colour at each (x, y) of `points` in `window`, or None when
        the window is gone or smaller than that."""
        x11 = _x11()
        xs, ys = [x for x, _ in points], [y for _, y in points]
        left, top = min(xs), min(ys)
        image = x11.XGetImage(self.dpy, window, left, top, max(xs) - left + 1,
                              max(ys) - top + 1, ctypes.c_ulong(-1).value, 2)  # AllPlanes, ZPixmap
        if not image:
            return None
        try:
            pixels = [x11.XGetPixel(image, x - left, y - top) for x, y in points]
        finally:
            x11.XDestroyImage(image)
        return [((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) for p in pixels]

    def close(self):
        if self.dpy:
            _x11().XCloseDisplay(self.dpy)
            self.dpy = None


# ---------------------------------------------------------------- a game session

class Session:
    """The program running in its own Xvfb, started in `cwd` with `args`.

    Starting waits until the game window is mapped with its name, as the X server
    reports it (WindowWatch); it fails if the program ends first. Its picture is
    then the board's first, black until the game draws. `stdout` and `stderr`, when
    given, are descriptors the program writes to instead of the session's own
    pipes, whose text stdout() and stderr() then do not hold.
    """

    def __init__(self, program: os.PathLike | None = None, args=(), cwd=None,
                 env: dict | None = None, start_timeout: float = 15.0,
                 screen: str = X_SCREEN, data_home: os.PathLike | None = None, on_server=None,
                 stdout: int | None = None, stderr: int | None = None,
                 terminal_less: bool = False):
        self.program = os.path.abspath(str(program or default_program()))
        self.on_server = on_server  # called with the session once its X server is up, before the program starts
        # Started as a desktop's launcher starts it: standard input /dev/null, so no key is waited for.
        self.terminal_less = terminal_less
        self.args = [str(a) for a in args]
        self.cwd = str(cwd) if cwd else None
        self.own_data_home = None
        if data_home is None:
            self.own_data_home = tempfile.mkdtemp(prefix="vexmoor-data-")
            data_home = self.own_data_home
        self.base_env = dict(os.environ if env is None else env, XDG_DATA_HOME=str(data_home))
        self.start_timeout = start_timeout
        self.screen_size = screen
        self.xserver: Xserver | None = None
        self.watch: WindowWatch | None = None
        self.proc: subprocess.Popen | None = None
        self.window: int | None = None
        self._streams = (stdout, stderr)
        self._out = bytearray()
        self._err = bytearray()
        self._readers: list[threading.Thread] = []
        self._pump_lock = threading.Lock()

    # -- life cycle
    def __enter__(self) -> "Session":
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        self._launch()
        window = self.find_window()
        if window is None:
            raise HarnessError(
                f"no {WINDOW_TITLE} window (exit {self.proc.poll()}); "
                f"stdout: {self.stdout()!r} stderr: {self.stderr()!r}")
        self.window = window
        # What the program wrote before its window showed (its start-up's steps and
        # notes) is read before the session is handed over, as a player sees it.
        if not wait_until(self._output_taken, 5, 0.001):
            raise HarnessError("the program's output was not taken within 5 s")

    def _launch(self):
        self.xserver = Xserver(size=self.screen_size)
        self.watch = WindowWatch(self.xserver.display)
        if self.on_server is not None:
            self.on_server(self)
        out, err = (subprocess.PIPE if fd is None else fd for fd in self._streams)
        self.proc = subprocess.Popen(
            [self.program, *self.args], cwd=self.cwd, env=self.xserver.env(self.base_env),
            stdin=subprocess.DEVNULL if self.terminal_less else subprocess.PIPE,
            stdout=out, stderr=err, preexec_fn=_die_with_parent)
        self._readers = [threading.Thread(target=self._pump, args=(stream, sink), daemon=True)
                         for stream, sink in ((self.proc.stdout, self._out), (self.proc.stderr, self._err))
                         if stream is not None]
        for t in self._readers:
            t.start()
        if self.terminal_less:
            return
        try:
            self.proc.stdin.write(b"\n")  # the key that the banner waits for
            self.proc.stdin.close()
        except BrokenPipeError:
            pass

    def _pump(self, stream, sink: bytearray):
        # Waits without the lock, then reads what is there and keeps it under it,
        # so that _output_taken can tell that nothing read is still on its way.
        fd = stream.fileno()
        while True:
            select.select([fd], [], [])
            with self._pump_lock:
                chunk = os.read(fd, 65536)
                if not chunk:
                    return
                sink.extend(chunk)

    def _output_taken(self) -> bool:
        """Whether everything the program has written so far is in stdout() and
        stderr(): its pipes are empty and no read is under way."""
        with self._pump_lock:
            return all(bytes_held(s.fileno()) == 0 for s in (self.proc.stdout, self.proc.stderr) if s is not None)

    def find_window(self, mapped_after: int = 0) -> int | None:
        """The game window's id once it is mapped and named (mapped again after
        the first `mapped_after` maps the session has seen: `maps_seen()` before
        the window goes and comes back); None if the program ends first or no
        window shows within the start timeout."""
        return self.watch.wait_for(WINDOW_TITLE, self.start_timeout, mapped_after,
                                   give_up=lambda: self.proc.poll() is not None)

    def maps_seen(self) -> int:
        """How many maps of top-level windows the session has seen so far."""
        self.watch.take_events()
        return self.watch.maps

    def _stop_children(self):
        _kill(self.proc)
        for t in self._readers:
            t.join(2)
        if self.proc is not None:
            for stream in (self.proc.stdout, self.proc.stderr):
                if stream:
                    stream.close()
        if self.watch:
            # On a server that a test killed, Xlib would end this process at the
            # close: the connection is left to the process's end.
            if self.xserver and self.xserver.proc.poll() is None:
                self.watch.close()
            self.watch = None
        if self.xserver:
            self.xserver.stop()

    def close(self):
        self._stop_children()
        if self.own_data_home:
            shutil.rmtree(self.own_data_home, ignore_errors=True)
            self.own_data_home = None

    # -- what the program printed and how it ended
    def stdout(self) -> str:
        return bytes(self._out).decode("utf-8", "replace")

    def stderr(self) -> str:
        return bytes(self._err).decode("utf-8", "replace")

    def running(self) -> bool:
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout: float = 10.0) -> int:
        """Waits for the program to end; returns its exit status. Kills it and
        raises HarnessError when it is still running after `timeout` seconds."""
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            _kill(self.proc)
            raise HarnessError(f"program still running after {timeout} s")
        for t in self._readers:
            t.join(2)
        return status

    # -- the window
    def window_frame(self) -> Frame:
        """The window as it is on the screen, at its own size."""
        return self._grab(str(self.window))

    def screen_frame(self) -> Frame:
        """The whole X screen (a fullscreen picture is not in the game window)."""
        return self._grab("root")

    def screenshot(self) -> Frame:
        """The game's 224x256 picture, read back from the window at its scale
        (the window is the picture, 224*s by 256*s)."""
        frame = self.window_frame()
        scale = max(1, frame.height // PICTURE_HEIGHT)
        if (frame.width, frame.height) != (PICTURE_WIDTH * scale, PICTURE_HEIGHT * scale):
            raise HarnessError(f"the window is {frame.width}x{frame.height}, not a picture at any scale")
        if scale == 1:
            return frame
        return unscale(frame, scale)[0]

    def _grab(self, window: str) -> Frame:
        shot = _x_tool(self.xserver.display, "import", "-window", window,
                       "-depth", "8", "ppm:-", timeout=10)
        if shot.returncode != 0:
            raise HarnessError(f"import failed: {shot.stderr.decode(errors='replace')}")
        return parse_ppm(shot.stdout)

    # Keys go straight to the game window by default. With `focused` they go
    # through XTEST, as a real keyboard's do: to whichever window has the keyboard
    # focus (with no window manager and no focus set, the one under the pointer).
    def key_down(self, key: str, focused: bool = False):
        self._key("keydown", key, focused)

    def key_up(self, key: str, focused: bool = False):
        self._key("keyup", key, focused)

    def _key(self, action: str, key: str, focused: bool):
        target = [] if focused else ["--window", str(self.window)]
        _x_tool(self.xserver.display, "xdotool", action, *target, key)

    def hold(self, key: str, seconds: float = HOLD_SECONDS, focused: bool = False):
        """Holds `key` down for `seconds`, then releases it."""
        self.key_down(key, focused)
        try:
            time.sleep(seconds)
        finally:
            self.key_up(key, focused)

    press = hold

    def tap(self, key: str, focused: bool = False):
        """Presses and releases `key` as `xdotool key` does, a few milliseconds
        apart: shorter than the time between two of a game's looks at its inputs."""
        target = [] if focused else ["--window", str(self.window)]
        _x_tool(self.xserver.display, "xdotool", "key", *target, key)

    def request_close(self):
        """The window's close button, as a window manager reports it."""
        send_delete_window(self.xserver.display, self.window)


def wait_until(predicate, timeout: float, interval: float = 0.05):
    """Polls `predicate` until it returns a true value (which is returned) or
    `timeout` seconds pass (then the last value is returned)."""
    deadline = time.monotonic() + timeout
    value = predicate()
    while not value and time.monotonic() < deadline:
        time.sleep(interval)
        value = predicate()
    return value
