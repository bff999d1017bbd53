"""Reading the demo's picture back from a screenshot (a harness.Frame)."""

import sys
from pathlib import Path

import harness

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "demo" / "tools"))
import draw_graphics  # noqa: E402  the demo's font, as the game draws it

BLACK = (0, 0, 0)
GREEN, RED, WHITE = harness.PALETTE[2], harness.PALETTE[4], harness.PALETTE[15]

# Rows of the battery: its bottom line is 34 rows above the screen's bottom.
BATTERY_TOP_ROW = 255 - 41
BATTERY_ROWS = range(BATTERY_TOP_ROW, 255 - 34 + 1)
GROUND_ROW = 255 - 17
SHOT_LENGTH = 4


def band_colour(row: int):
    """The colour a lit pixel has on `row`."""
    if row >= 192:
        return GREEN
    if 32 <= row <= 63:
        return RED
    return WHITE


def lit(frame, x, y) -> bool:
    return frame.pixel(x, y) != BLACK


def title_shown(frame) -> bool:
    """The attract screen's title: red pixels in the red band's middle rows."""
    return any(frame.pixel(x, y) == RED for y in range(48, 60) for x in range(40, 184))


def message_shown(frame) -> bool:
    """Text on the message line in the middle of the screen (rows 104-111)."""
    return any(frame.pixel(x, y) == WHITE for y in range(104, 112) for x in range(96, 128))


def barrel_column(frame):
    """Screen column of the battery's barrel (its single top pixel), or None."""
    for x in range(1, 223):
        if (frame.pixel(x, BATTERY_TOP_ROW) == GREEN
                and all(frame.pixel(x + d, BATTERY_TOP_ROW + 1) == GREEN for d in (-1, 0, 1))
                and frame.pixel(x - 6, BATTERY_TOP_ROW + 5) == GREEN):
            return x
    return None


def ground_shown(frame) -> bool:
    return all(frame.pixel(x, GROUND_ROW) == GREEN for x in range(0, 224, 8))


def shot_rows(frame, x):
    """Top rows of one-column runs of exactly SHOT_LENGTH lit pixels in column x,
    between the battery and the red band: the player's shot."""
    found = []
    y = 40
    while y < BATTERY_TOP_ROW:
        if lit(frame, x, y):
            start = y
            while y < BATTERY_TOP_ROW and lit(frame, x, y):
                y += 1
            alone = all(not lit(frame, x - 1, r) and not lit(frame, x + 1, r)
                        for r in range(start, y))
            if y - start == SHOT_LENGTH and alone:
                found.append(start)
        y += 1
    return found


def band_faults(frame):
    """Pixels of a colour outside the palette and lit pixels in the wrong band's
    colour, at most a few of each."""
    palette = set(harness.PALETTE.values())
    faults = []
    for y in range(frame.height):
        for x in range(frame.width):
            p = frame.pixel(x, y)
            if p not in palette:
                faults.append(("colour", x, y, p))
            elif p != BLACK and p != band_colour(y):
                faults.append(("band", x, y, p))
            if len(faults) >= 10:
                return faults
    return faults


def bands_lit(frame):
    """Which of the four bands have any lit pixel: top, red, middle, bottom."""
    def any_lit(rows):
        return any(lit(frame, x, y) for y in rows for x in range(224))
    return {"top": any_lit(range(0, 32)), "red": any_lit(range(32, 64)),
            "middle": any_lit(range(64, 192)), "bottom": any_lit(range(192, 256))}


# The scores under their labels at the top: four digits each, on byte row 29 of
# the video columns, a digit every 6 columns (5 of glyph, 1 blank).
VALUES_ROW = 29
HI_SCORE_X = 94
SCORE_X = (16, 172)
DIGIT_GLYPHS = {tuple(draw_graphics.columns(draw_graphics.FONT[d])): d for d in "0123456789"}


def shown_number(frame, x, digits=4, i=VALUES_ROW):
    """The digits the game drew from column x on byte row i, as text ("0150"),
    with "?" for any glyph that is no digit."""
    text = ""
    for k in range(digits):
        glyph = tuple(frame.video_byte(0x2400 + (x + 6 * k + c) * 32 + i) for c in range(5))
        text += DIGIT_GLYPHS.get(glyph, "?")
    return text


def hi_score(frame) -> str:
    return shown_number(frame, HI_SCORE_X)


def score(frame, player=0) -> str:
    return shown_number(frame, SCORE_X[player])
