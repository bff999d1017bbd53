"""From the port write that starts an effect to its first sample at the ALSA
device, and how far the sound trails the picture that changed with it.

Under a private Xvfb of 1920x1080 (a 672x768 window) the program runs, with sound,
a test program that every 200-325 ms (a pseudo-random count of interrupts) sets
bit 1 of port 3, which starts sample 1, and at once lights a byte of video
memory; 100 ms later it clears both. Its samples are a set of our own beside it
(samples/invaders/): sample 1 is a 30 ms square wave, loud from its first frame.

Three clocks, all CLOCK_MONOTONIC:
  port write   a preloaded play_sample (sample_start_stamps.c) stamps each start;
               the program starts its samples inside the OUT that writes the port
  picture      the lit byte read from the window every millisecond or so
  sound        the program's ALSA default device is a plug in front of a device
               that plays at the clock's pace (tests/e2e/timed_sink.c): each
               frame leaves its buffer at the run's start + frame / rate, and it
               logs the first loud frame after silence and every underrun
Cases:
  default      the program's own sound buffer
  loaded       the same on two cores (the first two this benchmark may use: run it
               under `taskset -c A,B` to choose them) with a busy loop on each,
               the X server and the benchmark's reads beside them there too
  library      the library's own default buffer (1024-frame periods, 5 of them),
               set by a player's allegro.cfg

    python3 bench/e2e/sound_lag.py [build/vexmoor] [--events N] [--buffer FRAMES:PERIODS ...]

--buffer measures the given settings (as a player's allegro.cfg) idle and
loaded instead of the three cases.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench" / "e2e"))

import cpu_use  # noqa: E402
import harness  # noqa: E402
import key_to_picture  # noqa: E402
import test_rom  # noqa: E402
import timed_sink  # noqa: E402

SCREEN = "1920x1080"
GOAL_MS = 20.0
SETTLE_SECONDS = 1.5
MARK = 0x2400 + 100 * 32 + 12   # column 100, rows 152-159: lit with the sound
SEED = 0x2000                   # work RAM: the pseudo-random byte
COUNTS = (0x2001, 0x2002)       # work RAM: the handlers' counts (nothing drawn)
RATE = 44100
CLICK_SECONDS = 0.03



def _lo(word):
    return word & 0xFF


def _hi(word):
    return word >> 8


def image() -> bytes:
    """The test program: sound and picture on together, off together, for ever."""
    start = bytes([
        0xAF,                              # 0040 XOR A
        0x32, _lo(MARK), _hi(MARK),        # 0041 LD (MARK),A
        0x3E, 0x5A,                        # 0044 LD A,0x5A
        0x32, _lo(SEED), _hi(SEED),        # 0046 LD (SEED),A
        0xFB,                              # 0049 EI
        # loop: the next pseudo-random byte (a Galois shift register), and
        # 24 + its low four bits interrupts to wait
        0x3A, _lo(SEED), _hi(SEED),        # 004A LD A,(SEED)
        0xCB, 0x3F,                        # 004D SRL A
        0x30, 0x02,                        # 004F JR NC,0053
        0xEE, 0xB8,                        # 0051 XOR 0xB8
        0x32, _lo(SEED), _hi(SEED),        # 0053 LD (SEED),A
        0xE6, 0x0F,                        # 0056 AND 0x0F
        0xC6, 24,                          # 0058 ADD A,24
        0x47,                              # 005A LD B,A
        0x76,                              # 005B HALT
        0xDB, 0x01,                        # 005C IN A,(1)  (Esc is read with port 1)
        0x10, 0xFB,                        # 005E DJNZ 005B
        0x3E, 0x02,                        # 0060 LD A,0x02
        0xD3, 0x03,                        # 0062 OUT (3),A: sample 1 starts
        0x3E, 0xFF,                        # 0064 LD A,0xFF
        0x32, _lo(MARK), _hi(MARK),        # 0066 LD (MARK),A: and the picture shows it
        0x06, 12,                          # 0069 LD B,12
        0x76,                              # 006B HALT
        0xDB, 0x01,                        # 006C IN A,(1)
        0x10, 0xFB,                        # 006E DJNZ 006B
        0xAF,                              # 0070 XOR A
        0xD3, 0x03,                        # 0071 OUT (3),A: stopped
        0x32, _lo(MARK), _hi(MARK),        # 0073 LD (MARK),A
        0xC3, 0x4A, 0x00,                  # 0076 JP 004A
    ])
    return test_rom.program_image(start, test_rom.counting_handler(COUNTS[0]),
                                  test_rom.counting_handler(COUNTS[1]))


def write_samples(folder: Path):
    """Nine 16-bit mono samples; each a square wave loud from its first frame."""
    folder.mkdir(parents=True, exist_ok=True)
    frames = int(RATE * CLICK_SECONDS)
    half = RATE // 1000 // 2
    click = b"".join((24000 if (k // half) % 2 == 0 else -24000).to_bytes(2, "little", signed=True)
                     for k in range(frames))
    for k in range(9):
        with wave.open(str(folder / f"{k}.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(click)


def read_stamps(path: Path):
    if not path.exists():
        return []
    return [int(line.split()[1]) / 1e9 for line in path.read_text().splitlines() if line.startswith("play ")]


def first_after(times, t, within):
    for v in times:
        if t <= v <= t + within:
            return v
    return None


def busy_loops():
    """A busy process for each core this process may run on."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"])
            for _ in os.sched_getaffinity(0)]


def two_cores():
    return set(sorted(os.sched_getaffinity(0))[:2])


def watch_picture(game, stop, rises):
    scale = game.window_frame().height // 256
    o = MARK - 0x2400
    x, i = o // 32, o % 32
    point = [(x * scale + scale // 2, (255 - 8 * i - 4) * scale + scale // 2)]
    reader = harness.PixelReader(game.xserver.display)
    lit = None
    try:
        while not stop.is_set():
            before = time.monotonic()
            colours = reader.read(game.window, point)
            after = time.monotonic()
            if colours is not None:
                now_lit = colours[0] != (0, 0, 0)
                if now_lit and lit is False:
                    rises.append((before + after) / 2)
                lit = now_lit
            time.sleep(0.001)
    finally:
        reader.close()


def measure(program: Path, sink: Path, stamps_lib: Path, events: int, buffer=None, loaded=False):
    scratch = Path(tempfile.mkdtemp(prefix="vexmoor-soundlag-"))
    hogs = []
    cores = os.sched_getaffinity(0)
    try:
        if loaded:  # a busy two-core machine: this process, the X server, the program and the loops
            os.sched_setaffinity(0, two_cores())
        harness.lay_out_rom_set(scratch, 0, image())
        write_samples(scratch / "samples" / "invaders")
        home = scratch / "home"
        home.mkdir()
        log, stamps = scratch / "sink.log", scratch / "stamps.log"
        (home / ".asoundrc").write_text(timed_sink.asoundrc(sink, log))
        if buffer is not None:
            (home / ".allegrorc").write_text(
                f"[sound]\nalsa_fragsize = {buffer[0]}\nalsa_numfrags = {buffer[1]}\n")
        env = dict(os.environ, HOME=str(home), LD_PRELOAD=str(stamps_lib),
                   VEXMOOR_SAMPLE_STAMPS=str(stamps))
        with harness.Session(program, ["0", "s"], cwd=scratch, env=env, screen=SCREEN) as game:
            if loaded:
                hogs = busy_loops()
            time.sleep(SETTLE_SECONDS)
            stop, rises = threading.Event(), []
            watcher = threading.Thread(target=watch_picture, args=(game, stop, rises), daemon=True)
            c0, t0 = cpu_use.cpu_seconds(game.proc.pid), time.monotonic()
            watcher.start()
            deadline = t0 + events * 0.5 + 5
            while time.monotonic() < deadline and len([s for s in read_stamps(stamps) if s >= t0]) < events:
                time.sleep(0.2)
            time.sleep(0.3)
            stop.set()
            watcher.join(5)
            c1, t1 = cpu_use.cpu_seconds(game.proc.pid), time.monotonic()
            for h in hogs:
                h.kill()
                h.wait()
            hogs = []
            game.press("Escape")
            status = game.wait_exit(15)
            stderr = game.stderr()
        played = timed_sink.read_log(log)
        onsets = played.onsets
        writes = [s for s in read_stamps(stamps) if t0 <= s <= t1 - 0.3]
        lags, trails, missing = [], [], 0
        for w in writes:
            heard = first_after(onsets, w, 0.25)
            if heard is None:
                missing += 1
                continue
            lags.append(1000 * (heard - w))
            seen = first_after(rises, w, 0.2)
            if seen is not None:
                trails.append(1000 * (heard - seen))
        return {
            "params": played.params[-1] if played.params else None, "lags": lags, "trails": trails, "missing": missing,
            "xruns": len([x for x in played.xruns if t0 <= x <= t1]), "seconds": t1 - t0,
            "cpu": 100.0 * (c1 - c0) / (t1 - t0), "status": status, "stderr": stderr,
        }
    finally:
        for h in hogs:
            h.kill()
            h.wait()
        os.sched_setaffinity(0, cores)
        shutil.rmtree(scratch, True)


def summary(values):
    if not values:
        return "none measured"
    return (f"median {statistics.median(values):5.1f}, p95 {key_to_picture.percentile(values, 0.95):5.1f}, "
            f"max {max(values):5.1f} ms")


def report(name, r):
    rate, channels, period, buffer = r["params"] or (0, 0, 0, 0)
    print(f"{name:<9} device {period} x {buffer // period if period else 0} frames at {rate} Hz "
          f"({1000 * buffer / rate if rate else 0:.1f} ms), {len(r['lags'])} effects, "
          f"CPU {r['cpu']:.1f} % of one core")
    met = r["lags"] and max(r["lags"]) <= GOAL_MS
    print(f"{'':<9}   port write to sound: {summary(r['lags'])}"
          f"   (goal: <= {GOAL_MS:g} ms: {'met' if met else 'NOT met'})")
    print(f"{'':<9}   picture to sound:    {summary(r['trails'])}")
    print(f"{'':<9}   underruns {r['xruns']} in {r['seconds']:.0f} s, effects not heard {r['missing']}"
          + (f", exit {r['status']}" if r["status"] != 0 else "")
          + (f", stderr {r['stderr'][:200]!r}" if r["stderr"] else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default=str(ROOT / "build" / "vexmoor"))
    parser.add_argument("--events", type=int, default=60)
    parser.add_argument("--buffer", action="append", default=[])
    args = parser.parse_args()
    program = Path(args.program).resolve()
    build = program.parent
    sink = build / "tests" / "e2e" / "vexmoor_timed_sink.so"
    stamps = build / "bench" / "e2e" / "sample_start_stamps.so"
    cores = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
    loaded = ",".join(str(c) for c in sorted(two_cores()))
    print(f"Port write to sound (goal: port write to sound <= {GOAL_MS:.0f} ms), "
          f"{args.events} effects a case, X screen {SCREEN}, cores {cores} (loaded: {loaded})")
    if args.buffer:
        cases = []
        for b in args.buffer:
            frames, periods = (int(v) for v in b.split(":"))
            cases += [(f"{frames}:{periods}", (frames, periods), False),
                      (f"+load", (frames, periods), True)]
    else:
        cases = [("default", None, False), ("loaded", None, True), ("library", (1024, 5), False)]
    for name, buffer, loaded in cases:
        report(name, measure(program, sink, stamps, args.events, buffer, loaded))


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
