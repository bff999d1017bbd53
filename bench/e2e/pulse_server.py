"""A PulseAudio server of a benchmark's own, with a null sink, and a recorder of
what that sink plays, on the monotonic clock.

The server (Debian's pulseaudio) runs with no configuration of its own (-n): its
one socket in a private directory, which only the clients given `client_env`
find, and one null sink at 48000 Hz that renders on the server's clock, as a
card would. Its scheduling is the daemon's default, as a desktop runs it.
Nothing of it is seen by any other program on the machine.

    with pulse_server.Server() as server:
        recorder = server.record()          # parec on the sink's monitor
        ...  # run the program with server.client_env(...)
        recorder.stop()
        onsets = recorder.onsets(level)     # monotonic seconds
"""

from __future__ import annotations

import array
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time
from pathlib import Path

RATE = 48000
SINK = "vexmoor_bench"


def available() -> bool:
    return shutil.which("pulseaudio") is not None and shutil.which("parec") is not None


class Server:
    def __init__(self, start_timeout: float = 10.0):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-pulse-"))
        self.socket = self.dir / "native"
        runtime = self.dir / "runtime"
        runtime.mkdir()
        env = dict(os.environ, HOME=str(self.dir), XDG_RUNTIME_DIR=str(runtime),
                   PULSE_RUNTIME_PATH=str(runtime), PULSE_STATE_PATH=str(self.dir / "state"))
        env.pop("PULSE_SERVER", None)
        self.log = open(self.dir / "server.log", "wb")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr", "--log-level=error",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
             "-L", f"module-null-sink sink_name={SINK} rate={RATE} channels=2"],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + start_timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"pulseaudio ended at once: {(self.dir / 'server.log').read_text()!r}")
            if self.socket.exists() and self._answers():
                return
            time.sleep(0.05)
        self.close()
        raise RuntimeError("pulseaudio did not come up")

    @property
    def address(self) -> str:
        return f"unix:{self.socket}"

    def _answers(self) -> bool:
        return subprocess.run(["pactl", "--server", self.address, "info"], capture_output=True,
                              timeout=5).returncode == 0

    def client_env(self, base: dict) -> dict:
        """The environment in which a client finds this server and no other."""
        return dict(base, PULSE_SERVER=self.address)

    def alsa_config(self) -> str:
        """An asoundrc whose default device is this server (ALSA's pulse plugin)."""
        return (f'pcm.!default {{ type pulse server "{self.address}" }}\n'
                f'ctl.!default {{ type pulse server "{self.address}" }}\n')

    def record(self) -> "Recorder":
        return Recorder(self)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.dir, True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class Recorder:
    """parec on the null sink's monitor, mono 16-bit at the sink's rate, 5 ms
    latency; every read stamped. The null sink renders a block of frames when
    the first of them is due and the monitor passes it on at once, so a read
    whose data begins with frame n came after frame n was due. The sink's clock
    is the monotonic clock, but it steps by whole microseconds a block (32
    frames at 48 kHz make 666 us, 0.1 % fast), so its pace is measured too:
    `time_of(n)` is the latest line, at the pace the reads show, that no read
    contradicts (within the time from the sink to this process)."""

    def __init__(self, server: Server):
        self.proc = subprocess.Popen(
            ["parec", "--server", server.address, "--device", f"{SINK}.monitor", "--raw",
             "--format=s16le", f"--rate={RATE}", "--channels=1", "--latency-msec=5"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.reads = []   # (monotonic time, first sample of the read)
        self._line = None
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            now = time.monotonic()
            if not chunk:
                return
            first = len(self.data) // 2
            self.data.extend(chunk)
            self.reads.append((now, first))

    def wait_for_data(self, timeout: float = 10.0):
        """Until the first frames have come (parec takes a second or two to start)."""
        deadline = time.monotonic() + timeout
        while not self.reads and time.monotonic() < deadline:
            time.sleep(0.02)
        if not self.reads:
            raise RuntimeError("parec recorded nothing")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)
        self._thread.join(5)

    def time_of(self, n: float) -> float:
        """When sample n was due at the sink (after stop)."""
        if self._line is None:
            # The pace: a line through the earliest read of each second.
            firsts = {}
            for t, k in self.reads:
                v = t - k / RATE
                second = int(t)
                if second not in firsts or v < firsts[second][0]:
                    firsts[second] = (v, k)
            points = sorted(firsts.values(), key=lambda p: p[1])
            slope = 0.0
            if len(points) >= 2:
                mean_k = statistics.fmean(k for _, k in points)
                mean_v = statistics.fmean(v for v, _ in points)
                spread = sum((k - mean_k) ** 2 for _, k in points)
                if spread > 0:
                    slope = sum((k - mean_k) * (v - mean_v) for v, k in points) / spread
            start = min(t - k / RATE - slope * k for t, k in self.reads)
            self._line = (start, slope)
        start, slope = self._line
        return start + n / RATE + slope * n

    def samples(self) -> array.array:
        values = array.array("h")
        values.frombytes(bytes(self.data[:len(self.data) // 2 * 2]))
        return values

    def onsets(self, level: int, quiet_seconds: float = 0.05) -> list[float]:
        """Times of the first sample louder than `level` after `quiet_seconds`
        of samples that are not."""
        quiet_needed = int(RATE * quiet_seconds)
        quiet, found = quiet_needed, []
        for n, v in enumerate(self.samples()):
            if abs(v) <= level:
                quiet += 1
                continue
            if quiet >= quiet_needed:
                found.append(self.time_of(n))
            quiet = 0
        return found

    def gaps(self, level: int, from_time: float, to_time: float, min_seconds: float = 0.001) -> list[float]:
        """Times where, between `from_time` and `to_time`, at least `min_seconds`
        of samples no louder than `level` come in a row: where a sound that
        never stops went silent."""
        values = self.samples()
        needed = int(RATE * min_seconds)
        run, found = 0, []
        for n, v in enumerate(values):
            if abs(v) <= level:
                run += 1
                if run == needed:
                    at = self.time_of(n - needed + 1)
                    if from_time <= at <= to_time:
                        found.append(at)
            else:
                run = 0
        return found
