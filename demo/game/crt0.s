; Start-up and interrupt entries of the demo game.
;
; The board starts the CPU at 0 with interrupts off. The timer's two interrupts
; arrive as RST 08h and RST 10h, in turn, 120 a second; each entry saves every
; register the C code may use, runs its half of the game's work and re-enables
; interrupts on the way out.
        .module crt0
        .globl  _main
        .globl  _on_rst08
        .globl  _on_rst10
        .globl  _hiscore
        .globl  l__INITIALIZER
        .globl  s__INITIALIZER
        .globl  s__INITIALIZED

        .area   _HEADER (ABS)
        .org    0x0000
        di
        ld      sp, #0x2400             ; top of work RAM; video RAM starts here
        jp      start

        .org    0x0008
        jp      rst08_entry

        .org    0x0010
        jp      rst10_entry

        .org    0x0040
rst08_entry:
        push    af
        push    bc
        push    de
        push    hl
        push    ix
        push    iy
        call    _on_rst08
        jr      leave_interrupt

rst10_entry:
        push    af
        push    bc
        push    de
        push    hl
        push    ix
        push    iy
        call    _on_rst10
leave_interrupt:
        pop     iy
        pop     ix
        pop     hl
        pop     de
        pop     bc
        pop     af
        ei
        ret

start:
        ; The host does not clear RAM: clear work and video RAM in one LDIR, all
        ; but the high score's two bytes at the bottom, which are then set on
        ; their own. A host that keeps high scores between runs puts its kept one
        ; in after that store's last byte, before the game first draws it.
        ld      hl, #0x2002
        ld      de, #0x2003
        ld      bc, #0x1FFD
        ld      (hl), #0
        ldir
        ld      hl, #0
        ld      (_hiscore), hl
        ; Initialised globals: copy their values from ROM.
        ld      bc, #l__INITIALIZER
        ld      a, b
        or      a, c
        jr      z, 1$
        ld      de, #s__INITIALIZED
        ld      hl, #s__INITIALIZER
        ldir
1$:
        call    gsinit
        call    _main
2$:
        halt                            ; main does not return
        jr      2$

        ; What a host may recognise this ROM by: the game's name and where its
        ; high score lies (two BCD bytes, low byte first); then where player 1's
        ; score lies (the first of their record, in the same encoding).
        .org    0x00F0
        .ascii  "BOGLIGHT HI"
        .dw     _hiscore
        .dw     _player

        ; Area order: code and constant data in ROM, then the RAM areas.
        .area   _HOME
        .area   _CODE
        .area   _INITIALIZER
        .area   _GSINIT
        .area   _GSFINAL
        .area   _DATA
        .area   _INITIALIZED
        .area   _BSEG
        .area   _BSS
        .area   _HEAP

        ; The high score is the first of the data, at 0x2000: this module is
        ; linked first.
        .area   _DATA
_hiscore::
        .ds     2

        .area   _GSINIT
gsinit::
        .area   _GSFINAL
        ret
