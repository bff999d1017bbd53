"""CPU time of the whole vexmoor process while the demo plays with sound, through
our own driver and through the library's own ALSA driver (allegro.cfg's
digi_card = ALSA: the program as it was before its own driver), on the same
cores one after the other, as a share of one core.

Under a private Xvfb of 1920x1080 each case runs the demo (build/demo), coins,
starts and plays it (cpu_use.py's play: moving and firing, the march and the
shots sounding), lets it settle and reads the process's user and system time
over --seconds (20) of wall time, in --rounds (2) rounds taken by turns:
  pulse     the sound through a PulseAudio server of the benchmark's own with a
            null sink (pulse_server.py): our driver through SDL's PulseAudio
            output, the library's through ALSA's pulse plugin
  alsa      the sound through ALSA onto the timed sink (tests/e2e/timed_sink.c),
            which sleeps in poll as a card's driver does: our driver through
            SDL's ALSA output, the library's straight
The goal: ours at most 1 % of a core above the library's.

    python3 bench/e2e/sound_cpu.py [build/vexmoor] [--seconds S] [--rounds N]
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench" / "e2e"))

import cpu_use  # noqa: E402
import harness  # noqa: E402
import pulse_server  # noqa: E402
import timed_sink  # noqa: E402

SCREEN = "1920x1080"
GOAL_POINTS = 1.0  # ours at most this many % of a core above the library's


def measure(program: Path, sink: Path, output: str, library: bool, seconds: float) -> float:
    home = Path(tempfile.mkdtemp(prefix="vexmoor-soundcpu-"))
    server = None
    try:
        env = dict(os.environ, HOME=str(home))
        if output == "pulse":
            server = pulse_server.Server()
            (home / ".asoundrc").write_text(server.alsa_config())
            env = server.client_env(env)
            env["SDL_AUDIODRIVER"] = "pulseaudio"
        else:
            (home / ".asoundrc").write_text(timed_sink.asoundrc(sink, home / "sink.log"))
            env["SDL_AUDIODRIVER"] = "alsa"
        if library:
            (home / ".allegrorc").write_text("[sound]\ndigi_card = ALSA\n")
        with harness.Session(program, ["0", "s"], cwd=program.parent / "demo", env=env, screen=SCREEN) as game:
            cpu_use.SECONDS = seconds
            share = cpu_use.measure(game, cpu_use.play_demo)
            game.press("Escape")
            game.wait_exit(10)
        return share
    finally:
        if server is not None:
            server.close()
        shutil.rmtree(home, True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default=str(ROOT / "build" / "vexmoor"))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    program = Path(args.program).resolve()
    sink = program.parent / "tests" / "e2e" / "vexmoor_timed_sink.so"
    cores = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
    print(f"CPU time of the vexmoor process, the demo in play with sound, {args.seconds:.0f} s a case, "
          f"{args.rounds} rounds, X screen {SCREEN}, cores {cores}")
    outputs = ["pulse", "alsa"] if pulse_server.available() else ["alsa"]
    if "pulse" not in outputs:
        print("PulseAudio case skipped: pulseaudio and parec (Debian's pulseaudio, pulseaudio-utils) not found")
    for output in outputs:
        ours, library = [], []
        for _ in range(args.rounds):
            ours.append(measure(program, sink, output, False, args.seconds))
            library.append(measure(program, sink, output, True, args.seconds))
        difference = statistics.fmean(ours) - statistics.fmean(library)
        print(f"{output:<6} ours {', '.join(f'{v:.1f}' for v in ours)} %, the library's driver "
              f"{', '.join(f'{v:.1f}' for v in library)} %: {difference:+.1f} points "
              f"(goal: <= +{GOAL_POINTS:g}: {'met' if difference <= GOAL_POINTS else 'NOT met'})")


if __name__ == "__main__":
    main()
