"""The timed sink (timed_sink.c) from Python: the ALSA configuration that makes
it a program's default device, behind a plug, and its log read back.

    home.joinpath(".asoundrc").write_text(timed_sink.asoundrc(sink_library, log))
    ...  # run the program with HOME=home
    played = timed_sink.read_log(log)
"""

from dataclasses import dataclass, field
from pathlib import Path

_ASOUNDRC = """pcm_type.vexmoor_timed {{
    lib "{library}"
}}
pcm.!default {{
    type plug
    slave.pcm "timed"
}}
pcm.timed {{
    type vexmoor_timed
    log "{log}"{level}
}}
"""


def asoundrc(library: Path, log: Path, level: int | None = None) -> str:
    """`level`: the loudness above which a frame is not silent (the sink's 64 if None)."""
    return _ASOUNDRC.format(library=library, log=log, level="" if level is None else f"\n    level {level}")


@dataclass
class Played:
    params: list = field(default_factory=list)   # (rate, channels, period, buffer) each hw setup
    onsets: list = field(default_factory=list)   # monotonic seconds, in order
    xruns: list = field(default_factory=list)    # monotonic seconds the device ran dry


def read_log(path: Path) -> Played:
    played = Played()
    starts, onsets = {}, []
    if not path.exists():
        return played
    for line in path.read_text().splitlines():
        word, *rest = line.split()
        if word == "params":
            played.params.append(tuple(int(v) for v in rest))
        elif word == "start":
            starts[int(rest[0])] = int(rest[1])
        elif word == "onset":
            onsets.append((int(rest[0]), int(rest[1])))
        elif word == "xrun":
            played.xruns.append(int(rest[1]) / 1e9)
    rate = played.params[-1][0] if played.params else 0
    if rate:
        played.onsets = sorted((starts[run] + frame * 1_000_000_000 // rate) / 1e9
                               for run, frame in onsets if run in starts)
    return played
