"""Two small test programs that wait for their interrupts, hand-assembled Z80.

Both count the interrupts of each vector into a video byte (COUNT_08 at RST 08h,
COUNT_10 at RST 10h) and read input port 1 once an interrupt, so that Esc ends
them. They differ in how they wait between two interrupts:
  halting  EI, then HALT; IN A,(1); JR back to the HALT, for ever;
  polling  the handlers set a RAM flag; the main loop reads the flag until it is
           set, clears it, reads port 1 and counts the interrupt it saw into
           SEEN (a third video byte), as the arcade games wait for their screen
           interrupts.
Nothing else is drawn: the rest of the picture stays black.

A third program, `counting_image`, counts each vector's interrupts into a 16-bit
word (WIDE_08, WIDE_10, low byte first) so that a benchmark or a test can follow
the interrupt rate over many seconds; it waits by polling the count itself, or,
`counting_image(halting=True)`, on a HALT.
`counter_points` and `word_from` read such a word back from the window's pixels.
"""

import test_rom

COUNT_08 = 0x2400 + 40 * 32 + 16   # column 40, rows 120-127
COUNT_10 = 0x2400 + 41 * 32 + 16   # column 41
SEEN = 0x2400 + 42 * 32 + 16       # column 42: interrupts the polling loop saw
FLAG = 0x2000                      # work RAM
WIDE_08 = 0x2400 + 40 * 32 + 16    # column 40, rows 112-127: low byte, then high
WIDE_10 = 0x2400 + 41 * 32 + 16    # column 41


def _lo(word):
    return word & 0xFF


def _hi(word):
    return word >> 8


def _image(main, sets_flag):
    raise_flag = bytes([0x3E, 0x01,                 # LD A,1
                        0x32, _lo(FLAG), _hi(FLAG)])  # LD (FLAG),A
    then = raise_flag if sets_flag else b""
    start = bytes([0xAF,                            # 0040 XOR A
                   0x32, _lo(COUNT_08), _hi(COUNT_08),
                   0x32, _lo(COUNT_10), _hi(COUNT_10),
                   0x32, _lo(SEEN), _hi(SEEN),
                   0x32, _lo(FLAG), _hi(FLAG),      # the counters and the flag cleared
                   0xFB])                           # 004D EI
    return test_rom.program_image(start + main, test_rom.counting_handler(COUNT_08, then),
                                  test_rom.counting_handler(COUNT_10, then))


def halting_image() -> bytes:
    return _image(bytes([0x76,                      # 004E HALT
                         0xDB, 0x01,                # 004F IN A,(1)
                         0x18, 0xFB]),              # 0051 JR 004E
                  sets_flag=False)


def polling_image() -> bytes:
    return _image(bytes([0x3A, _lo(FLAG), _hi(FLAG),   # 004E LD A,(FLAG)
                         0xB7,                         # 0051 OR A
                         0x28, 0xFA,                   # 0052 JR Z,004E
                         0xAF,                         # 0054 XOR A
                         0x32, _lo(FLAG), _hi(FLAG),   # 0055 LD (FLAG),A
                         0xDB, 0x01,                   # 0058 IN A,(1)
                         0x3A, _lo(SEEN), _hi(SEEN),   # 005A LD A,(SEEN)
                         0x3C,                         # 005D INC A
                         0x32, _lo(SEEN), _hi(SEEN),   # 005E LD (SEEN),A
                         0x18, 0xEB]),                 # 0061 JR 004E
                  sets_flag=True)


def _wide_counting_handler(counter):
    return bytes([0xF5,                             # PUSH AF
                  0xE5,                             # PUSH HL
                  0x2A, _lo(counter), _hi(counter),  # LD HL,(counter)
                  0x23,                             # INC HL
                  0x22, _lo(counter), _hi(counter),  # LD (counter),HL
                  0xE1,                             # POP HL
                  0xF1,                             # POP AF
                  0xFB,                             # EI
                  0xC9])                            # RET


def counting_image(halting: bool = False) -> bytes:
    clear = bytes([0xAF])                           # 0040 XOR A
    for address in (WIDE_08, WIDE_08 + 1, WIDE_10, WIDE_10 + 1):
        clear += bytes([0x32, _lo(address), _hi(address)])
    if halting:
        main = bytes([0xFB,                         # 004D EI
                      0x76,                         # 004E HALT
                      0xDB, 0x01,                   # 004F IN A,(1)
                      0x18, 0xFB])                  # 0051 JR 004E
    else:
        main = bytes([0xFB,                         # 004D EI
                      0x21, _lo(WIDE_08), _hi(WIDE_08),  # 004E LD HL,WIDE_08
                      0x7E,                         # 0051 LD A,(HL): the count seen
                      0xBE,                         # 0052 CP (HL)
                      0x28, 0xFD,                   # 0053 JR Z,0052 until it moves
                      0xDB, 0x01,                   # 0055 IN A,(1)
                      0x18, 0xF8])                  # 0057 JR 0051
    return test_rom.program_image(clear + main, _wide_counting_handler(WIDE_08),
                                  _wide_counting_handler(WIDE_10))


def counter_points(address: int, scale: int):
    """The window pixels of a 16-bit word's 16 bits, low bit first (the top-left
    pixel of each game pixel's block)."""
    points = []
    for byte in (address, address + 1):
        o = byte - 0x2400
        x, i = o // 32, o % 32
        points += [(x * scale, (255 - (8 * i + j)) * scale) for j in range(8)]
    return points


def word_from(colours) -> int:
    """The word whose bits `colours` show, low bit first: a pixel that is not
    black is a set bit."""
    return sum(1 << k for k, c in enumerate(colours) if c != (0, 0, 0))
