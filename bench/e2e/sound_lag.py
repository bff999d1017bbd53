"""From the port write that starts an effect to its first sample at the output
device, how far the sound trails the picture that changed with it, and whether
the device ever ran dry: through an ALSA device that plays at the clock's pace
and through a PulseAudio server, each idle and with every core busy.

Under a private Xvfb of 1920x1080 (a 672x768 window) the program runs, with sound,
a test program that keeps a quiet looping effect going (bit 0 of port 3) and in
its main loop reads the fire button: as it goes down, the same pass sets bit 1
of port 3, which starts a loud 30 ms effect, and lights a byte of video memory;
as it comes up both are cleared. The benchmark presses fire through XTEST for
100 ms at random moments, 200-325 ms apart. The samples are a set of our own
beside it (samples/invaders/), square waves loud from their first frame.

Clocks, all CLOCK_MONOTONIC:
  port write   a preloaded play_sample (sample_start_stamps.c) stamps each start;
               the program starts its samples inside the OUT that writes the port
  picture      the lit byte read from the window every millisecond or so (the
               program shows a key's change within a millisecond: key_to_picture.py)
  sound        ALSA: the program's default device is a plug in front of a device
               that plays at the clock's pace (tests/e2e/timed_sink.c), which logs
               the first loud frame after silence and every underrun.
               PulseAudio: a server of the benchmark's own with a null sink
               (pulse_server.py), recorded with parec; a sample plays when the
               sink renders it. An underrun there is a gap in the looping effect.
  callbacks    a preloaded watch on the driver's SDL callback
               (audio_callback_watch.c): a call more than two buffers after the
               one before is a late one
Cases, each for --seconds (60) of the test program:
  alsa, alsa+load        SDL's ALSA output onto the timed sink, idle and with a
                         busy loop on each core
  pulse, pulse+load      SDL's PulseAudio output, idle and busy
  ... nice0              busy again, the program without the right to raise its
                         threads' priority, as a player's without rtkit (as root:
                         setpriv takes CAP_SYS_NICE away), so that SDL's audio
                         thread runs at nice 0 beside the loops; in the other
                         cases SDL raises it to nice -20, as it does as root or
                         through rtkit
  library alsa / pulse   the library's own ALSA driver, as the program had it
                         before (allegro.cfg's digi_card = ALSA; through ALSA's
                         pulse plugin for PulseAudio), --events (60) effects, idle
"Every core" is the cores this benchmark may use (run it under `taskset -c A,B`):
the program, the X server, the sound server, the recorder and the loops share
them. The goals are printed beside the figures: port write to sound median <= 10
and p95 <= 15 ms, sound after the picture through PulseAudio median <= 20 and
p95 <= 30 ms, underruns none idle and at most one a minute busy.

    python3 bench/e2e/sound_lag.py [build/vexmoor] [--seconds S] [--events N]
        [--frames F ...] [--only NAME ...] [--keep]

--frames measures the driver with F frames a buffer in place of its own (the
watch asks SDL for them); --only runs the named cases alone; --keep leaves each
case's files (the logs, the recording) in a folder it names.
"""

import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench" / "e2e"))

import cpu_use  # noqa: E402
import harness  # noqa: E402
import key_to_picture  # noqa: E402
import pulse_server  # noqa: E402
import test_rom  # noqa: E402
import timed_sink  # noqa: E402

SCREEN = "1920x1080"
LAG_GOAL = (10.0, 15.0)        # port write to first sample at the device: median, p95 (ms)
TRAIL_GOAL = (20.0, 30.0)      # sound after the picture, through PulseAudio: median, p95 (ms)
UNDERRUN_GOAL = {False: 0, True: 1}   # a minute: idle, every core busy
SETTLE_SECONDS = 1.5
MARK = 0x2400 + 100 * 32 + 12   # column 100, rows 152-159: lit with the sound
COUNTS = (0x2001, 0x2002)       # work RAM: the handlers' counts (nothing drawn)
RATE = 48000
CLICK_SECONDS = 0.03
FIRE = "Control_L"
PRESS_SECONDS = 0.1
PRESS_GAP_SECONDS = (0.1, 0.225)
CLICK_LEVEL, LOOP_LEVEL = 24000, 2400   # the samples' amplitudes
# At the device: above ONSET_LEVEL the click sounds (the loop alone stays well
# below it); at most GAP_LEVEL for a millisecond, the loop has stopped.
ONSET_LEVEL, GAP_LEVEL = 2000, 16


def _lo(word):
    return word & 0xFF


def _hi(word):
    return word >> 8


STATE = 0x2000                  # work RAM: 1 while the effect sounds


def image() -> bytes:
    """The test program: the loop on for ever; a main loop that reads the fire
    button and, in the same pass, starts the effect and lights the mark as it
    goes down, and stops both as it comes up."""
    start = bytes([
        0xAF,                              # 0040 XOR A
        0x32, _lo(MARK), _hi(MARK),        # 0041 LD (MARK),A
        0x32, _lo(STATE), _hi(STATE),      # 0044 LD (STATE),A
        0x3E, 0x01,                        # 0047 LD A,0x01
        0xD3, 0x03,                        # 0049 OUT (3),A: the loop starts
        0xFB,                              # 004B EI (the board's budget for a polling game)
        # main loop
        0xDB, 0x01,                        # 004C IN A,(1)
        0xE6, 0x10,                        # 004E AND 0x10: fire
        0x28, 0x14,                        # 0050 JR Z,0066
        0x3A, _lo(STATE), _hi(STATE),      # 0052 LD A,(STATE)
        0xB7,                              # 0055 OR A
        0x20, 0xF4,                        # 0056 JR NZ,004C
        0x3E, 0x03,                        # 0058 LD A,0x03
        0xD3, 0x03,                        # 005A OUT (3),A: sample 1 starts
        0x3E, 0xFF,                        # 005C LD A,0xFF
        0x32, _lo(MARK), _hi(MARK),        # 005E LD (MARK),A: and the picture shows it
        0x32, _lo(STATE), _hi(STATE),      # 0061 LD (STATE),A
        0x18, 0xE6,                        # 0064 JR 004C
        0x3A, _lo(STATE), _hi(STATE),      # 0066 LD A,(STATE)
        0xB7,                              # 0069 OR A
        0x28, 0xE0,                        # 006A JR Z,004C
        0x3E, 0x01,                        # 006C LD A,0x01
        0xD3, 0x03,                        # 006E OUT (3),A: stopped, the loop goes on
        0xAF,                              # 0070 XOR A
        0x32, _lo(MARK), _hi(MARK),        # 0071 LD (MARK),A
        0x32, _lo(STATE), _hi(STATE),      # 0074 LD (STATE),A
        0x18, 0xD3,                        # 0077 JR 004C
    ])
    return test_rom.program_image(start, test_rom.counting_handler(COUNTS[0]),
                                  test_rom.counting_handler(COUNTS[1]))


def square(amplitude: int, frames: int) -> bytes:
    """A 1 kHz square wave at RATE, whole periods only."""
    half = RATE // 1000 // 2
    return b"".join((amplitude if (k // half) % 2 == 0 else -amplitude).to_bytes(2, "little", signed=True)
                    for k in range(frames))


def write_samples(folder: Path):
    """Nine 16-bit mono samples: sample 0 the quiet loop, the others the click."""
    folder.mkdir(parents=True, exist_ok=True)
    for k in range(9):
        with wave.open(str(folder / f"{k}.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(square(LOOP_LEVEL, RATE // 10) if k == 0 else square(CLICK_LEVEL, int(RATE * CLICK_SECONDS)))


def read_stamps(path: Path):
    if not path.exists():
        return []
    return [int(line.split()[1]) / 1e9 for line in path.read_text().splitlines() if line.startswith("play ")]


def read_callbacks(path: Path):
    """(rate, frames, calls, mean mix ms, max mix ms, [late call times])."""
    opened, calls, mix, late = (0, 0), 0, (0, 0), []
    if path.exists():
        for line in path.read_text().splitlines():
            word, *rest = line.split()
            if word == "opened":
                opened = tuple(int(v) for v in rest)
            elif word == "calls":
                calls = int(rest[0])
            elif word == "mix":
                mix = tuple(int(v) / 1e6 for v in rest)
            elif word == "late":
                late.append(int(rest[0]) / 1e9)
    return opened, calls, mix, late


def first_after(times, t, within):
    for v in times:
        if t <= v <= t + within:
            return v
    return None


def busy_loops():
    """A busy process for each core this process may run on."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"])
            for _ in os.sched_getaffinity(0)]


def press_fire(keys, until: float, count: int | None):
    """Fire pressed for 100 ms, after a random 100-225 ms, until `until` or
    `count` presses."""
    pressed = 0
    while time.monotonic() < until and (count is None or pressed < count):
        time.sleep(random.uniform(*PRESS_GAP_SECONDS))
        keys.send(FIRE, True)
        time.sleep(PRESS_SECONDS)
        keys.send(FIRE, False)
        pressed += 1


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


@dataclass
class Case:
    name: str
    output: str            # "alsa" (the timed sink) or "pulse"
    library: bool = False  # the library's own ALSA driver
    loaded: bool = False
    raised: bool = True    # the program may raise its audio thread's priority


@dataclass
class Tools:
    program: Path
    sink: Path
    stamps: Path
    watch: Path
    frames: int | None = None
    keep: bool = False


def program_command(tools: Tools, case: Case):
    """The program; for a case without the right to raise priority, as root,
    without CAP_SYS_NICE (an ordinary user has it not anyway)."""
    if case.raised or os.geteuid() != 0:
        return tools.program, []
    return Path("/usr/bin/setpriv"), ["--inh-caps=-sys_nice", "--bounding-set=-sys_nice", "--", str(tools.program)]


def measure(tools: Tools, case: Case, seconds: float, events: int):
    scratch = Path(tempfile.mkdtemp(prefix="vexmoor-soundlag-"))
    hogs, server, recorder = [], None, None
    try:
        harness.lay_out_rom_set(scratch, 0, image())
        write_samples(scratch / "samples" / "invaders")
        home = scratch / "home"
        home.mkdir()
        sink_log, stamps, callbacks = scratch / "sink.log", scratch / "stamps.log", scratch / "callbacks.log"
        env = dict(os.environ, HOME=str(home), LD_PRELOAD=f"{tools.stamps} {tools.watch}",
                   VEXMOOR_SAMPLE_STAMPS=str(stamps), VEXMOOR_CALLBACK_LOG=str(callbacks))
        if tools.frames:
            env["VEXMOOR_BENCH_FRAMES"] = str(tools.frames)
        if case.output == "alsa":
            (home / ".asoundrc").write_text(timed_sink.asoundrc(tools.sink, sink_log, ONSET_LEVEL))
            env["SDL_AUDIODRIVER"] = "alsa"
        else:
            server = pulse_server.Server()
            (home / ".asoundrc").write_text(server.alsa_config())
            env = server.client_env(env)
            env["SDL_AUDIODRIVER"] = "pulseaudio"
            recorder = server.record()
            recorder.wait_for_data()
        if case.library:
            (home / ".allegrorc").write_text("[sound]\ndigi_card = ALSA\n")
        command, args = program_command(tools, case)
        with harness.Session(command, [*args, "0", "s"], cwd=scratch, env=env, screen=SCREEN) as game:
            if case.loaded:
                hogs = busy_loops()
            time.sleep(SETTLE_SECONDS)
            stop, rises = threading.Event(), []
            watcher = threading.Thread(target=watch_picture, args=(game, stop, rises), daemon=True)
            keys = key_to_picture.XTestKeys(game.xserver.display)
            c0, t0 = cpu_use.cpu_seconds(game.proc.pid), time.monotonic()
            watcher.start()
            try:
                press_fire(keys, t0 + seconds, events if case.library else None)
            finally:
                keys.close()
            stop.set()
            watcher.join(5)
            c1, t1 = cpu_use.cpu_seconds(game.proc.pid), time.monotonic()
            for h in hogs:
                h.kill()
                h.wait()
            hogs = []
            time.sleep(0.3)  # the last effect reaches the device
            game.press("Escape")
            status = game.wait_exit(15)
            stderr = game.stderr()
        if recorder is not None:
            recorder.stop()
            if tools.keep:
                (scratch / "recording.raw").write_bytes(bytes(recorder.data))
                (scratch / "recording.reads").write_text("".join(f"{t} {n}\n" for t, n in recorder.reads))
            onsets = recorder.onsets(ONSET_LEVEL)
            underruns = recorder.gaps(GAP_LEVEL, t0, t1)
            params = (pulse_server.RATE, 1, 0, 0)
        else:
            played = timed_sink.read_log(sink_log)
            onsets = played.onsets
            underruns = [x for x in played.xruns if t0 <= x <= t1]
            params = played.params[-1] if played.params else None
        opened, calls, mix, late = read_callbacks(callbacks)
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
            "params": params, "opened": opened, "lags": lags, "trails": trails, "missing": missing,
            "underruns": len(underruns), "late": len([t for t in late if t0 <= t <= t1]), "calls": calls,
            "mix": mix, "seconds": t1 - t0, "cpu": 100.0 * (c1 - c0) / (t1 - t0), "status": status,
            "stderr": stderr,
        }
    finally:
        for h in hogs:
            h.kill()
            h.wait()
        if recorder is not None and recorder.proc.poll() is None:
            recorder.stop()
        if server is not None:
            server.close()
        if tools.keep:
            print(f"{case.name}: files kept in {scratch}")
        else:
            shutil.rmtree(scratch, True)


def summary(values):
    if not values:
        return "none measured"
    return (f"median {statistics.median(values):5.1f}, p95 {key_to_picture.percentile(values, 0.95):5.1f}, "
            f"max {max(values):5.1f} ms")


def against(values, goal):
    if not values:
        return "NOT met"
    met = statistics.median(values) <= goal[0] and key_to_picture.percentile(values, 0.95) <= goal[1]
    return "met" if met else "NOT met"


def report(case: Case, r):
    if case.library:
        rate, channels, period, buffer = r["params"] or (0, 0, 0, 0)
        device = (f"the library's driver, device {period} x {buffer // period if period else 0} frames "
                  f"at {rate} Hz" if case.output == "alsa" else "the library's driver through ALSA's pulse plugin")
    else:
        rate, frames = r["opened"]
        device = f"SDL {case.output}, {frames} frames a buffer at {rate} Hz ({1000 * frames / rate if rate else 0:.2f} ms)"
    print(f"{case.name:<17} {device}, {len(r['lags'])} effects in {r['seconds']:.0f} s, "
          f"CPU {r['cpu']:.1f} % of one core")
    print(f"{'':<17}   port write to sound: {summary(r['lags'])}"
          f"   (goal: median <= {LAG_GOAL[0]:g}, p95 <= {LAG_GOAL[1]:g}: {against(r['lags'], LAG_GOAL)})")
    trail_goal = (f"   (goal: median <= {TRAIL_GOAL[0]:g}, p95 <= {TRAIL_GOAL[1]:g}: "
                  f"{against(r['trails'], TRAIL_GOAL)})" if case.output == "pulse" else "")
    print(f"{'':<17}   sound after picture: {summary(r['trails'])}{trail_goal}")
    per_minute = 60.0 * r["underruns"] / r["seconds"] if r["seconds"] else 0.0
    goal = UNDERRUN_GOAL[case.loaded]
    verdict = "" if case.library else (f"   (goal: <= {goal} a minute: "
                                       f"{'met' if per_minute <= goal else 'NOT met'})")
    where = "device underruns" if case.output == "alsa" else "gaps in the loop"
    print(f"{'':<17}   {where} {r['underruns']} in {r['seconds']:.0f} s{verdict}")
    if not case.library:
        print(f"{'':<17}   driver: {r['calls']} callbacks, {r['late']} late; mixing mean "
              f"{1000 * r['mix'][0]:.0f} us, max {1000 * r['mix'][1]:.0f} us")
    if r["missing"] or r["status"] != 0 or r["stderr"]:
        print(f"{'':<17}   effects not heard {r['missing']}, exit {r['status']}, stderr {r['stderr'][:200]!r}")


CASES = [
    Case("alsa", "alsa"),
    Case("alsa+load", "alsa", loaded=True),
    Case("alsa+load nice0", "alsa", loaded=True, raised=False),
    Case("pulse", "pulse"),
    Case("pulse+load", "pulse", loaded=True),
    Case("pulse+load nice0", "pulse", loaded=True, raised=False),
    Case("library alsa", "alsa", library=True),
    Case("library pulse", "pulse", library=True),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default=str(ROOT / "build" / "vexmoor"))
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--events", type=int, default=60)
    parser.add_argument("--frames", type=int, action="append", default=[])
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    program = Path(args.program).resolve()
    build = program.parent
    tools = Tools(program, build / "tests" / "e2e" / "vexmoor_timed_sink.so",
                  build / "bench" / "e2e" / "sample_start_stamps.so",
                  build / "bench" / "e2e" / "audio_callback_watch.so", keep=args.keep)
    cores = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
    print(f"Port write to sound, sound after the picture, underruns; X screen {SCREEN}, cores {cores}"
          + ("" if os.geteuid() == 0 else " (not root: the nice0 cases are the others again, unless rtkit raises)"))
    cases = [c for c in CASES if not args.only or c.name in args.only]
    if not pulse_server.available():
        print("PulseAudio cases skipped: pulseaudio and parec (Debian's pulseaudio, pulseaudio-utils) not found")
        cases = [c for c in cases if c.output != "pulse"]
    for frames in args.frames or [None]:
        tools.frames = frames
        if frames:
            print(f"-- the driver asking for {frames} frames a buffer")
        for case in cases:
            if frames and case.library:
                continue
            report(case, measure(tools, case, args.seconds, args.events))


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
