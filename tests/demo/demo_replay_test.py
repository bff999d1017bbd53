"""Replays end to end: the demo recorded under a private Xvfb with keys pressed at
random moments through XTEST (--record), then played back in other processes:
in the window (--playback), without one (--verify) and into a video (--video),
each with every checkpoint matching and the same last picture and score; damaged,
cut and misfitting replays refused or reported; a video's sound placed with its
picture.

Environment: VEXMOOR_PROGRAM (the program), DEMO_DIR (build/demo: the set and the
sample bank). Run one test:
python3 demo_replay_test.py DemoReplay.test_recorded_demo_plays_back_everywhere
"""

import os
import random
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zlib
from pathlib import Path

import demo_screen as screen
import harness
import test_rom

PROGRAM = os.path.abspath(os.environ.get("VEXMOOR_PROGRAM", str(harness.default_program())))
DEMO_DIR = os.path.abspath(os.environ.get("DEMO_DIR", str(Path(PROGRAM).parent / "demo")))

# ALSA's default device written to a file, so that the sound plays somewhere.
ASOUNDRC = """pcm.!default {{
    type plug
    slave.pcm {{ type file slave.pcm "null" file "{path}" format "raw" }}
}}
"""

# Where the demo draws its credits: two digits from column 192 on byte row 0.
CREDIT_X = 192
# The picture's rows where the program's messages may stand over it.
MESSAGE_ROWS = 64

PLAYS_BACK = re.compile(r"The replay in (\S+) plays back: (\d+) frames .*every checkpoint matched")


def replay_layout(data):
    """Where the segments of a replay file start, and where its end does, as the
    format says (src/board/replay_format.h)."""
    at = 12 + data[11] * 6
    at += 1 + data[at] + 8 + 4
    segments = []
    while data[at] == ord("S"):
        segments.append(at)
        packed = struct.unpack_from("<I", data, at + 19)[0]
        at += 23 + packed + 12
    return segments, at


def reseal(data):
    """Every CRC of a replay file made good again after an edit."""
    data = bytearray(data)
    head = 12 + data[11] * 6
    head += 1 + data[head] + 8
    struct.pack_into("<I", data, head, zlib.crc32(data[:head]))
    segments, end = replay_layout(data)
    for k, start in enumerate(segments):
        stop = (segments[k + 1] if k + 1 < len(segments) else end) - 4
        struct.pack_into("<I", data, stop, zlib.crc32(data[start:stop]))
    struct.pack_into("<I", data, len(data) - 4, zlib.crc32(data[:-4]))
    return bytes(data)


def read_varint(raw, at):
    """The journal's variable-length number at `at` (seven bits a byte, low first,
    the top bit set on every byte but the last), and where the next one starts."""
    v, shift = 0, 0
    while True:
        byte = raw[at]
        at += 1
        v |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return v, at


def journal_events(data):
    """Every entry of a replay's journal: (count, kind, value), kind 0 a tick, 1 or
    2 a port's new value, as the format says."""
    segments, _ = replay_layout(data)
    events = []
    for start in segments:
        count = struct.unpack_from("<Q", data, start + 7)[0]
        packed = struct.unpack_from("<I", data, start + 19)[0]
        raw = zlib.decompress(data[start + 23:start + 23 + packed])
        at = 0
        while at < len(raw):
            v, at = read_varint(raw, at)
            count += v >> 2
            value = None
            if v & 3:
                value = raw[at]
                at += 1
            events.append((count, v & 3, value))
    return events


def with_first_port_value_changed(data):
    """The replay with the first value of a port in its first segment's journal
    changed, packed and sealed again: a file that reads, and goes another way."""
    segments, _ = replay_layout(data)
    start = segments[0]
    packed = struct.unpack_from("<I", data, start + 19)[0]
    raw = bytearray(zlib.decompress(data[start + 23:start + 23 + packed]))
    at = 0
    while True:
        v, at = read_varint(raw, at)
        if v & 3:
            raw[at] ^= 0x20  # the port's new value: coin, fire or tilt flipped
            break
    repacked = zlib.compress(bytes(raw), 9)
    segment = bytearray(data[start:start + 23]) + repacked + data[start + 23 + packed:start + 23 + packed + 12]
    struct.pack_into("<II", segment, 15, len(raw), len(repacked))
    return reseal(data[:start] + bytes(segment) + data[start + 23 + packed + 12:])


class DemoReplay(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vexmoor-replay-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.games = self.dir / "games"
        shutil.copytree(Path(DEMO_DIR) / "invaders", self.games / "invaders")
        shutil.copy(Path(DEMO_DIR) / "vexmoor.dat", self.games / "vexmoor.dat")
        home = self.dir / "home"
        home.mkdir()
        (home / ".asoundrc").write_text(ASOUNDRC.format(path=self.dir / "sound.raw"))
        config = self.dir / "config"
        config.mkdir()
        (config / "user-dirs.dirs").write_text('XDG_PICTURES_DIR="$HOME/Shots"\n')
        self.env = dict(os.environ, HOME=str(home), XDG_STATE_HOME=str(self.dir / "state"),
                        XDG_CONFIG_HOME=str(config))
        self.shots = home / "Shots" / "Vexmoor"

    # ------------------------------------------------------------ helpers

    def session(self, args):
        game = harness.Session(PROGRAM, args, cwd=self.games, env=self.env)
        game.__enter__()
        self.addCleanup(game.close)
        return game

    def run_program(self, *args, timeout=120):
        return subprocess.run([PROGRAM, *args], cwd=self.games, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)

    def wait_for(self, game, check, what, timeout=8.0):
        def seen():
            try:
                frame = game.screenshot()
            except harness.HarnessError:  # the window found, not yet shown
                return None
            return frame if check(frame) else None

        frame = harness.wait_until(seen, timeout, interval=0.1)
        if not frame:
            self.fail(f"{what} not seen within {timeout} s")
        return frame

    def record(self, name, play):
        """A recording of the demo, `play(game)` driving it; returns the frames the
        program said its replay plays back."""
        game = self.session(["0", "s", "--record", name])
        self.wait_for(game, screen.title_shown, "the attract screen")
        play(game)
        game.hold("Escape")
        self.assertEqual(game.wait_exit(60), 0, game.stderr())
        self.assertEqual(game.stderr(), "")
        said = PLAYS_BACK.search(game.stdout())
        self.assertIsNotNone(said, game.stdout()[-400:])
        self.assertEqual(said.group(1), name)
        self.assertTrue(game.stdout().endswith(harness.FAREWELL))
        return int(said.group(2))

    def verify(self, name):
        done = self.run_program("--verify", name)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stderr, "")
        return done.stdout

    def refused(self, args, reason):
        done = self.run_program(*args)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        lines = done.stderr.splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertIn(reason, lines[0])
        self.assertNotIn("Thank you", done.stdout)

    # ------------------------------------------------------------ cases

    def test_recorded_demo_plays_back_everywhere(self):
        seed = int(time.time() * 1000) % 100000
        rng = random.Random(seed)

        def play(game):
            # A coin, seen as the credit the game draws, then a start, seen as the
            # play field: the keys held a second each, whatever the machine's load.
            game.hold("3", 1.0)
            self.wait_for(game, lambda f: screen.shown_number(f, CREDIT_X, 2, 0) == "01", "the credit")
            game.hold("1", 1.0)
            self.wait_for(game, screen.ground_shown, "the play field")
            end = time.monotonic() + 8
            while time.monotonic() < end:
                key = rng.choice(["Left", "Right", "Control_L", "Control_L"])
                game.key_down(key)
                time.sleep(rng.uniform(0.01, 0.4))
                game.key_up(key)
                time.sleep(rng.uniform(0.0, 0.3))

        frames = self.record("run.vxr", play)
        # What the game read of the keys is in the journal: the coin, the start, and
        # fire, left and right in some of their mixes.
        port1 = [v for _, kind, v in journal_events((self.games / "run.vxr").read_bytes()) if kind == 1]
        self.assertTrue(any(not v & 0x01 for v in port1), f"no coin in {port1}")
        self.assertTrue(any(v & 0x04 for v in port1), f"no start in {port1}")
        self.assertGreaterEqual(len({v & 0x70 for v in port1}), 3, f"seed {seed}: {port1}")

        checked = self.verify("run.vxr")
        first, scores = checked.splitlines()
        self.assertIn(f"{frames} frames", first)
        self.assertIn("every checkpoint matched", first)
        said = re.fullmatch(r"score (\d{4}), high score (\d{4})", scores)
        self.assertIsNotNone(said, scores)

        # The video: as many frames as the replay, 60 a second, each pixel a block
        # of 3x3, and its last frame decoded exactly (lossless).
        made = self.run_program("--playback", "run.vxr", "--video", "run.mp4", "--video-lossless")
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assertEqual(made.stderr, "")
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=nb_read_frames,width,height,r_frame_rate",
                                "-show_entries", "format=duration", "-of", "default=nw=1",
                                str(self.games / "run.mp4")], capture_output=True, text=True, timeout=120)
        info = dict(line.split("=", 1) for line in probe.stdout.split())
        self.assertEqual(int(info["nb_read_frames"]), frames)
        self.assertEqual(info["r_frame_rate"], "60/1")
        self.assertEqual((int(info["width"]), int(info["height"])), (672, 768))
        self.assertAlmostEqual(float(info["duration"]), frames / 60, delta=0.03)
        ppm = subprocess.run(["ffmpeg", "-v", "error", "-i", str(self.games / "run.mp4"), "-vf",
                              f"select=eq(n\\,{frames - 1})", "-vsync", "0", "-frames:v", "1", "-f", "image2pipe",
                              "-vcodec", "ppm", "-"], capture_output=True, timeout=120, check=True)
        video_last, mixed = harness.unscale(harness.parse_ppm(ppm.stdout), 3, count_mixed=True)
        self.assertEqual(mixed, 0, "each pixel a 3x3 block of one colour: nearest neighbour")
        self.assertEqual(screen.score(video_last), said.group(1), f"seed {seed}")
        self.assertEqual(screen.hi_score(video_last), said.group(2), f"seed {seed}")

        # In the window: the replay's last frame comes and stays, the game paused on
        # it; the window is read below the rows where messages stand (the line
        # saying that the replay has ended, the pause's), and a screenshot of it,
        # which never holds a message, is the video's last frame pixel for pixel.
        def below_messages(frame):
            return frame.rgb[MESSAGE_ROWS * harness.PICTURE_WIDTH * 3:]

        def shows_the_last_frame():
            try:
                return below_messages(game.screenshot()) == below_messages(video_last)
            except harness.HarnessError:  # the window found, not yet shown
                return False

        game = self.session(["--playback", "run.vxr"])
        reached = harness.wait_until(shows_the_last_frame, frames / 60 + 30, interval=0.2)
        self.assertTrue(reached, f"the window never showed the replay's last frame; seed {seed}")
        time.sleep(1)
        self.assertEqual(below_messages(game.screenshot()), below_messages(video_last), "the game is paused on it")
        game.tap("F12")
        shot = harness.wait_until(lambda: next(iter(self.shots.glob("*.png")), None), 10)
        self.assertIsNotNone(shot, "no screenshot")
        png = subprocess.run(["convert", str(shot), "-depth", "8", "ppm:-"], capture_output=True, timeout=30,
                             check=True)
        self.assertEqual(harness.parse_ppm(png.stdout).rgb, video_last.rgb)
        game.hold("Escape")
        self.assertEqual(game.wait_exit(20), 0)
        self.assertEqual(game.stderr(), "", f"seed {seed}")

    def test_playback_paused_and_fast_forwarded_keeps_to_its_journal(self):
        """F1 holds a playback where it is and F2 lets it go on, Tab held takes it to
        its end at four times its pace, and every checkpoint matches all the same.
        The replay cannot run faster than four times its pace, so reaching its end
        no sooner than that shows that the pause held it; reaching it well before
        its pace would, that Tab sped it up."""
        def play(game):
            time.sleep(3)
            game.hold("3", 1.0)
            self.wait_for(game, lambda f: screen.shown_number(f, CREDIT_X, 2, 0) == "01", "the credit")
            game.hold("1", 1.0)
            self.wait_for(game, screen.ground_shown, "the play field")
            # The play field moves, so its last frame differs from those before; and
            # the replay is long enough for its pace to outweigh the keys' and the
            # screenshots' own time, a second or two on a busy machine.
            time.sleep(8)

        frames = self.record("paced.vxr", play)
        play_seconds = frames / 60
        made = self.run_program("--playback", "paced.vxr", "--video", "paced.mp4", "--video-lossless")
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        ppm = subprocess.run(["ffmpeg", "-v", "error", "-i", str(self.games / "paced.mp4"), "-vf",
                              f"select=eq(n\\,{frames - 1})", "-vsync", "0", "-frames:v", "1", "-f", "image2pipe",
                              "-vcodec", "ppm", "-"], capture_output=True, timeout=120, check=True)
        below_messages = MESSAGE_ROWS * harness.PICTURE_WIDTH * 3
        last = harness.unscale(harness.parse_ppm(ppm.stdout), 3)[0].rgb[below_messages:]

        game = self.session(["--playback", "paced.vxr"])
        self.wait_for(game, screen.title_shown, "the attract screen")
        started = time.monotonic()
        # Each key held across a tick of the board, where the pause and the resume
        # are looked at.
        paused_from = time.monotonic()
        game.hold("F1")
        time.sleep(5)
        resumed_at = time.monotonic()
        game.hold("F2")
        game.key_down("Tab")
        reached = harness.wait_until(lambda: game.screenshot().rgb[below_messages:] == last, play_seconds + 20,
                                     interval=0.1)
        ended = time.monotonic()
        game.key_up("Tab")
        self.assertTrue(reached, "the replay's last frame never came")
        time.sleep(1)
        self.assertEqual(game.screenshot().rgb[below_messages:], last, "the game is paused on it")
        unpaused = ended - started - (resumed_at - paused_from)
        # Measured beside a build, with a 3 s stretch of play: 1.97-4.25 s unpaused for
        # replays of 4.3-10.1 s (a quarter of it, and up to 2.5 s of the keys' and the
        # screenshots' own time); at its own pace it would be the whole replay less
        # the moment before the pause.
        self.assertGreater(unpaused, 0.9 * (play_seconds - 1) / 4, "the replay went on while paused")
        self.assertLess(unpaused, 0.75 * play_seconds, "Tab did not speed the replay up")
        game.hold("Escape")
        self.assertEqual(game.wait_exit(20), 0, game.stderr())
        self.assertEqual(game.stderr(), "")

    def test_damaged_cut_and_misfitting_replays(self):
        frames = self.record("short.vxr", lambda game: time.sleep(2))
        data = (self.games / "short.vxr").read_bytes()
        segments, end = replay_layout(data)

        tampered = bytearray(data)
        tampered[segments[0] + 30] ^= 0x01  # a byte of the packed journal
        (self.games / "tampered.vxr").write_bytes(tampered)
        (self.games / "cut.vxr").write_bytes(data[:end - 3])
        for args in (["--playback", "tampered.vxr"], ["--verify", "tampered.vxr"]):
            self.refused(args, "tampered.vxr: damaged: segment 1 (from frame 0): its CRC does not match")
        for args in (["--playback", "cut.vxr"], ["--verify", "cut.vxr"]):
            self.refused(args, "cut.vxr: cut short")

        # A journal changed and sealed again reads, and goes another way.
        (self.games / "other.vxr").write_bytes(with_first_port_value_changed(data))
        done = self.run_program("--verify", "other.vxr")
        self.assertEqual(done.returncode, 3, done.stdout + done.stderr)
        self.assertRegex(done.stderr, r"^replay diverges at frame \d+\n$")
        self.assertIn("checkpoints matched", done.stdout)

        # Another image of the set's last file.
        rom = self.games / "invaders" / "invaders.e"
        rom.write_bytes(bytes([rom.read_bytes()[0] ^ 0xFF]) + rom.read_bytes()[1:])
        for args in (["--playback", "short.vxr"], ["--verify", "short.vxr"]):
            self.refused(args, "short.vxr: made with other ROM files: invaders.e had CRC-32 ")
        self.assertGreater(frames, 0)

    def test_killed_recording_keeps_its_last_checkpoint(self):
        """A recording killed between its checkpoints (every 5 s of play) leaves the
        file of the last one: a whole replay that plays back."""
        game = self.session(["0", "--record", "killed.vxr"])
        # The file appears, whole, with the first checkpoint's write; the next is
        # 5 s of play away, far beyond the time to the kill.
        self.assertTrue(harness.wait_until(lambda: (self.games / "killed.vxr").exists(), 60, interval=0.05),
                        "no file after the first checkpoint")
        game.proc.send_signal(signal.SIGKILL)
        game.wait_exit(10)
        checked = self.verify("killed.vxr")
        self.assertTrue(checked.startswith("300 frames (0:05 of play), every checkpoint matched (1)"), checked)

    def test_stopped_recording_is_written_whole(self):
        """SIGTERM ends a recording at once: the whole file is written, and its
        check is left to --verify."""
        game = self.session(["0", "--record", "stopped.vxr"])
        self.wait_for(game, screen.title_shown, "the attract screen")
        time.sleep(1)
        game.proc.send_signal(signal.SIGTERM)
        self.assertEqual(game.wait_exit(20), 143)
        said = re.search(r"The replay in stopped\.vxr is written: (\d+) frames, not checked", game.stdout())
        self.assertIsNotNone(said, game.stdout()[-300:])
        self.assertTrue(self.verify("stopped.vxr").startswith(f"{said.group(1)} frames"))

    def test_video_sound_starts_with_its_picture(self):
        """A test program that, at its 30th frame's interrupt, draws a block and
        starts the shot's sample in the same instructions: the video's first sound
        comes within a frame of the first picture that shows the block."""
        harness.lay_out_rom_set(self.games, 0, block_and_shot_image())
        game = self.session(["0", "s", "--record", "block.vxr"])
        time.sleep(1.5)
        game.hold("Escape")
        self.assertEqual(game.wait_exit(20), 0, game.stderr())
        made = self.run_program("--playback", "block.vxr", "--video", "block.mp4")
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        video = self.games / "block.mp4"
        frames = subprocess.run(["ffmpeg", "-v", "error", "-i", str(video), "-f", "rawvideo", "-pix_fmt", "gray",
                                 "-"], capture_output=True, timeout=120, check=True).stdout
        size = 672 * 768
        lit = [k for k in range(len(frames) // size) if frames[k * size + BLOCK_PIXEL[1] * 672 + BLOCK_PIXEL[0]] > 100]
        self.assertTrue(lit, "the block never shows")
        sound = subprocess.run(["ffmpeg", "-v", "error", "-i", str(video), "-f", "f32le", "-ac", "1", "-ar", "48000",
                                "-"], capture_output=True, timeout=120, check=True).stdout
        samples = struct.unpack(f"<{len(sound) // 4}f", sound)
        first = next((k for k, v in enumerate(samples) if abs(v) > 0.02), None)
        self.assertIsNotNone(first, "no sound in the video")
        picture_at = lit[0] / 60.0
        self.assertLess(abs(first / 48000.0 - picture_at), 1 / 60.0,
                        f"sound at {first / 48000.0:.4f} s, picture at {picture_at:.4f} s")


# The block: column 100, byte row 16 of video RAM, drawn whole; a pixel of it in
# the video at scale 3.
BLOCK = 0x2400 + 100 * 32 + 16
BLOCK_PIXEL = (100 * 3 + 1, (255 - 8 * 16 - 3) * 3 + 1)
COUNTER = 0x2100


def block_and_shot_image():
    lo, hi = (lambda w: w & 0xFF), (lambda w: w >> 8)
    start = bytes([0xAF,                                   # XOR A
                   0x32, lo(COUNTER), hi(COUNTER),         # LD (COUNTER),A
                   0xFB,                                   # EI
                   0xDB, 0x01,                             # loop: IN A,(1) (Esc is read here)
                   0x76,                                   # HALT
                   0x18, 0xFB])                            # JR loop
    frame_end = bytes([0xF5,                               # PUSH AF
                       0x3A, lo(COUNTER), hi(COUNTER),     # LD A,(COUNTER)
                       0x3C,                               # INC A
                       0x32, lo(COUNTER), hi(COUNTER),     # LD (COUNTER),A
                       0xFE, 30,                           # CP 30
                       0x20, 0x09,                         # JR NZ,done
                       0x3E, 0xFF,                         # LD A,0xFF
                       0x32, lo(BLOCK), hi(BLOCK),         # LD (BLOCK),A
                       0x3E, 0x02,                         # LD A,2: the shot
                       0xD3, 0x03,                         # OUT (3),A
                       0xF1,                               # done: POP AF
                       0xFB,                               # EI
                       0xC9])                              # RET
    image = bytearray(test_rom.program_image(start, bytes([0xFB, 0xC9]), bytes([0xC3, 0x80, 0x00])))
    image[0x80:0x80 + len(frame_end)] = frame_end
    return bytes(image)


if __name__ == "__main__":
    unittest.main()
