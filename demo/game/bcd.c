#include "bcd.h"

uint16_t bcd_points;
uint8_t* bcd_target;
uint8_t credits;

// The routines below are written out in assembly so that the additions go through
// DAA; they take their operands from the globals, whatever the calling convention.

void bcd_add(void) __naked {
    __asm
        ld hl, (_bcd_target)
        ld a, (_bcd_points)
        add a, (hl)
        daa
        ld c, a
        inc hl
        ld a, (_bcd_points + 1)
        adc a, (hl)
        daa
        jr nc, 00001$
        ld a, #0x99            ; past 9999: hold at the top
        ld c, a
00001$:
        ld (hl), a
        dec hl
        ld (hl), c
        ret
    __endasm;
}

void credit_add(void) __naked {
    __asm
        ld a, (_credits)
        add a, #1
        daa
        ret c                  ; 99 stays 99
        ld (_credits), a
        ret
    __endasm;
}

void credit_take(void) __naked {
    __asm
        ld a, (_credits)
        or a, a
        ret z
        sub a, #1
        daa
        ld (_credits), a
        ret
    __endasm;
}
