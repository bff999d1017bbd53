"""A small test program for the board, hand-assembled Z80 machine code.

What it does, and so what a screenshot of it must show:
  1. fills all of video RAM with a pattern: the byte at address a is a & 0xFF,
     which puts set and clear bits in every column and every colour band;
  2. writes the sound ports (port 3 bit 0 up and down, port 5 bit 4 up and down);
  3. clears two interrupt counters, enables interrupts, and then loops for ever,
     copying input port 1 to PORT1_ECHO and input port 2 to PORT2_ECHO;
  4. the handlers at 0x08 and 0x10 (the board's two vectors) each count their
     interrupts into a video byte (COUNT_08, COUNT_10), then EI; RET.
"""

PORT1_ECHO = 0x2400 + 100 * 32 + 12  # column 100, rows 152-159 (white band)
PORT2_ECHO = 0x2400 + 100 * 32 + 13  # column 100, rows 144-151
COUNT_08 = 0x2400 + 120 * 32 + 16    # column 120, rows 120-127
COUNT_10 = 0x2400 + 120 * 32 + 17    # column 120, rows 112-119
VARIABLE_BYTES = {PORT1_ECHO, PORT2_ECHO, COUNT_08, COUNT_10}


def _lo(word):
    return word & 0xFF


def _hi(word):
    return word >> 8


def counting_handler(counter, then=b""):
    """An interrupt handler that counts one into the byte at `counter`, runs `then`
    (which may use A), and returns with interrupts enabled again."""
    return bytes([
        0xF5,                                  # PUSH AF
        0x3A, _lo(counter), _hi(counter),      # LD A,(counter)
        0x3C,                                  # INC A
        0x32, _lo(counter), _hi(counter),      # LD (counter),A
    ]) + bytes(then) + bytes([
        0xF1,                                  # POP AF
        0xFB,                                  # EI
        0xC9,                                  # RET
    ])


def program_image(start, handler_08, handler_10) -> bytes:
    """A 0x5000-byte address image: at reset LD SP,0x2400 and JP 0x0040, where
    `start` goes; the two vectors jump to the handlers, at 0x0020 and 0x0030."""
    assert len(handler_08) <= 0x10 and len(handler_10) <= 0x10
    rom = bytearray(0x5000)

    def put(address, code):
        rom[address:address + len(code)] = code

    put(0x0000, bytes([0x31, 0x00, 0x24,         # LD SP,0x2400
                       0xC3, 0x40, 0x00]))       # JP start
    put(0x0008, bytes([0xC3, 0x20, 0x00]))       # JP handler_08
    put(0x0010, bytes([0xC3, 0x30, 0x00]))       # JP handler_10
    put(0x0020, handler_08)
    put(0x0030, handler_10)
    put(0x0040, start)
    return bytes(rom)


def image() -> bytes:
    """The 0x5000-byte address image of the program (ROM at 0x0000)."""
    start = bytes([
        0x21, 0x00, 0x24,                        # 0040 LD HL,0x2400
        0x75,                                    # 0043 fill: LD (HL),L
        0x23,                                    # 0044 INC HL
        0x7C,                                    # 0045 LD A,H
        0xFE, 0x40,                              # 0046 CP 0x40
        0xC2, 0x43, 0x00,                        # 0048 JP NZ,fill
        0x3E, 0x01, 0xD3, 0x03,                  # 004B LD A,0x01; OUT (3),A
        0x3E, 0x10, 0xD3, 0x05,                  # 004F LD A,0x10; OUT (5),A
        0xAF,                                    # 0053 XOR A
        0xD3, 0x03, 0xD3, 0x05,                  # 0054 OUT (3),A; OUT (5),A
        0x32, _lo(COUNT_08), _hi(COUNT_08),      # 0058 LD (COUNT_08),A
        0x32, _lo(COUNT_10), _hi(COUNT_10),      # 005B LD (COUNT_10),A
        0xFB,                                    # 005E EI
        0xDB, 0x01,                              # 005F echo: IN A,(1)
        0x32, _lo(PORT1_ECHO), _hi(PORT1_ECHO),  # 0061 LD (PORT1_ECHO),A
        0xDB, 0x02,                              # 0064 IN A,(2)
        0x32, _lo(PORT2_ECHO), _hi(PORT2_ECHO),  # 0066 LD (PORT2_ECHO),A
        0xC3, 0x5F, 0x00,                        # 0069 JP echo
    ])
    return program_image(start, counting_handler(COUNT_08), counting_handler(COUNT_10))


def band_colour(i: int) -> int:
    """Colour index of a set bit in byte i (0..31) of a video column."""
    if i <= 7:
        return 2
    if 24 <= i <= 27:
        return 4
    return 15


def expected_index(x: int, y: int, bytes_at=None):
    """Colour index the pattern shows at picture pixel (x, y), x < 224, or None
    where a byte in VARIABLE_BYTES decides it and `bytes_at` does not give it."""
    i, j = divmod(255 - y, 8)
    address = 0x2400 + x * 32 + i
    if address in VARIABLE_BYTES:
        if bytes_at is None or address not in bytes_at:
            return None
        value = bytes_at[address]
    else:
        value = address & 0xFF
    return band_colour(i) if value >> j & 1 else 0
