"""Finding the demo's sounds in audio captured from the program.

The capture is a WAV file written by ALSA's file plugin on the way to a device
that plays at the clock's pace; everything here is measured in the file's own
time, its frames counted from the first the program wrote.
"""

import array
import math
import wave

MARCH_HZ = (98.0, 87.3, 77.8, 73.4)   # the four march notes, in the order they sound
WINDOW_SECONDS = 0.005


def load_mono(path):
    """(rate, samples) of a 16-bit WAV file, channels averaged."""
    with wave.open(str(path)) as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: {8 * w.getsampwidth()}-bit audio, expected 16")
        rate, channels = w.getframerate(), w.getnchannels()
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
    if channels == 1:
        return rate, list(data)
    mono = [sum(data[k:k + channels]) // channels for k in range(0, len(data), channels)]
    return rate, mono


def windows(samples, rate):
    """Per window: (first sample, RMS, brightness). Brightness is the RMS of the
    sample-to-sample differences over the RMS: low for the march's deep notes,
    several times higher for the shot's chirp."""
    n = max(1, int(rate * WINDOW_SECONDS))
    out = []
    for start in range(0, len(samples) - n, n):
        seg = samples[start:start + n]
        energy = math.sqrt(sum(v * v for v in seg) / n)
        diff = math.sqrt(sum((seg[i] - seg[i - 1]) ** 2 for i in range(1, n)) / n)
        out.append((start, energy, diff / energy if energy else 0.0))
    return out


def onsets(wins, on=800.0, off=150.0, quiet=4):
    """First samples of sounds that reach `on` after at least `quiet` windows below `off`."""
    found = []
    below = quiet
    for start, energy, _ in wins:
        if energy < off:
            below += 1
        elif energy >= on and below >= quiet:
            found.append(start)
            below = 0
        elif energy >= on:
            below = 0
    return found


def first_bright(wins, brightness=0.07, energy=400.0):
    """First sample of the first window that is loud and bright, or None."""
    for start, e, b in wins:
        if e >= energy and b >= brightness:
            return start
    return None


def pitch(samples, rate, start, seconds=0.1, skip=0.01):
    """Frequency from the rising zero crossings in [start + skip, start + skip + seconds]."""
    lo = start + int(rate * skip)
    hi = min(len(samples) - 1, lo + int(rate * seconds))
    crossings = []
    for k in range(lo, hi):
        a, b = samples[k], samples[k + 1]
        if a < 0 <= b:
            crossings.append(k + (-a) / (b - a))
    if len(crossings) < 3:
        return 0.0
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def march_note(freq, tolerance=0.03):
    """Index of the march note `freq` is, or None."""
    for k, f in enumerate(MARCH_HZ):
        if abs(freq - f) <= f * tolerance:
            return k
    return None


def note_sequence(samples, rate, start, end, hop=0.01, span=0.045, energy=500.0, min_hops=3):
    """The march notes heard between samples `start` and `end`, in order.

    Every `hop` seconds the pitch of the next `span` seconds is measured; a stretch
    of at least `min_hops` measurements on one march note counts as one sounding
    of it, and a stretch of the same note that resumes within a few hops (a
    measurement spoiled by the next note's attack) as the same sounding. Notes that
    follow each other without a silence between them are still told apart, since
    each begins louder than the tail of the one before.
    """
    step = int(rate * hop)
    width = int(rate * span)
    heard = []
    run_note, run_length = None, 0
    last_hop_of = {}
    for n, k in enumerate(range(start, max(start, end - width), step)):
        seg = samples[k:k + width]
        rms = math.sqrt(sum(v * v for v in seg) / len(seg))
        note = march_note(pitch(samples, rate, k, seconds=span, skip=0.0)) if rms >= energy else None
        if note == run_note:
            run_length += 1
        else:
            run_note, run_length = note, 1
        if note is None:
            continue
        resumed = heard and heard[-1] == note and n - last_hop_of.get(note, -99) <= min_hops
        if run_length == min_hops and not resumed:
            heard.append(note)
        last_hop_of[note] = n
    return heard
