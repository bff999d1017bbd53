// Boglight: wisps and glowers march over the moor; the lantern ship hums across
// the red sky; one battery holds the ground. A demo game for the board, our own.
//
// This file holds the game's states (attract, between turns, play, the battery's
// end, game over), the coin and start logic, the scores and the two interrupt
// handlers' C halves.
#include <string.h>

#include "bcd.h"
#include "game.h"
#include "graphics.h"
#include "hw.h"
#include "video.h"

uint8_t state;
uint8_t state_timer;
struct Player player[2];
uint8_t current;
uint8_t controls;
uint8_t sound_bank_b;

static uint8_t players;
static uint8_t last_inputs = IN_COIN;
// Reading port 3 gives the shift register's result, not the sound bits, so the last value written
// is kept here.
static uint8_t sound_bank_a;
// Must not be zero, since random8 would then return zero for good.
static uint16_t seed = 0xACE1;
static uint8_t blink;
static uint8_t tilted;

// ---------------------------------------------------------------- small helpers

void sound_a_on(uint8_t bits) {
    sound_bank_a |= bits;
    sound_a = sound_bank_a;
}

void sound_a_off(uint8_t bits) {
    sound_bank_a &= ~bits;
    sound_a = sound_bank_a;
}

void sound_b_set(uint8_t bits) {
    sound_bank_b = bits;
    sound_b = bits;
}

// A 16-bit Galois LFSR, stepped on every call.
uint8_t random8(void) {
    // From 0xACE1 the low bit is 1, so the seed becomes 0x5670 ^ 0xB400 = 0xE270 and the call
    // returns 0x70.
    uint8_t low = seed & 1;
    seed >>= 1;
    if (low)
        seed ^= 0xB400;
    return (uint8_t)seed;
}

// A character takes six columns, five of glyph and a blank one: 11 characters give (224 - 66) / 2
// = 79. Past 37 characters the subtraction would wrap.
static uint8_t centre(const char* text) { return (SCREEN_COLUMNS - 6 * strlen(text)) / 2; }

static void text_centred(uint8_t i, const char* text) { draw_text(centre(text), i, text); }

#define TOP_LABELS 31
#define TOP_VALUES 29
#define BOTTOM_LINE 0

static void draw_score(uint8_t x, const uint8_t* bcd) {
    // The high byte goes first: 1234 is stored as 0x34, 0x12, and its two pairs of digits are
    // drawn 12 columns apart.
    draw_bcd(x, TOP_VALUES, bcd[1]);
    draw_bcd(x + 12, TOP_VALUES, bcd[0]);
}

void show_score(uint8_t who) { draw_score(who ? 172 : 16, player[who].score); }

static void show_credits(void) {
    draw_text(150, BOTTOM_LINE, "CREDIT");
    draw_bcd(192, BOTTOM_LINE, credits);
}

static void draw_frame(void) {
    clear_screen();
    draw_text(4, TOP_LABELS, "SCORE<1>");
    draw_text(82, TOP_LABELS, "HI-SCORE");
    draw_text(164, TOP_LABELS, "SCORE<2>");
    show_score(0);
    show_score(1);
    draw_score(94, hiscore);
    show_credits();
}

static void show_lives(void) {
    draw_text(8, BOTTOM_LINE, "BATTERIES");
    draw_bcd(68, BOTTOM_LINE, player[current].lives);
}

// ---------------------------------------------------------------- attract

static void enter_attract(void) {
    state = ATTRACT;
    state_timer = 0;
    sound_a_off(0xFF);
    sound_b_set(0);
    draw_frame();
    text_centred(25, "B O G L I G H T");
    text_centred(22, "THE MOOR LIGHTS ARE MARCHING");
    text_centred(15, "- WHAT EACH IS WORTH -");
    // Sprite heights are pixel rows: 104, 88 and 72 are eight times the text rows 13, 11 and 9,
    // which lines each picture up with its label.
    draw_sprite(lantern, LANTERN_WIDTH, 52, 104);
    draw_text(76, 13, "=  ? LANTERN SHIP");
    draw_sprite(glower_a, ALIEN_WIDTH, 54, 88);
    draw_text(76, 11, "= 20 GLOWER");
    draw_sprite(wisp_a, ALIEN_WIDTH, 54, 72);
    draw_text(76, 9, "= 10 WISP");
    text_centred(4, "3 COIN  1 OR 2 START");
    text_centred(3, "ARROWS MOVE  CTRL FIRES");
}

static void attract_tick(void) {
    // The prompt line blinks about twice a second.
    if ((++blink & 15) == 0) {
        // Reached on one call in 16, with bit 4 of blink alternating: the prompt is drawn at 16,
        // wiped at 32, drawn at 48. A new credit count shows at the next drawing.
        clear_rows(18, 1);
        if (blink & 16) {
            if (credits == 0)
                text_centred(18, "INSERT COIN");
            else if (credits == 1)
                text_centred(18, "PRESS 1 TO START");
            else
                text_centred(18, "PRESS 1 OR 2 TO START");
        }
    }
}

// ---------------------------------------------------------------- turns

static void begin_turn(void) {
    state = BETWEEN;
    // on_rst10 draws the field once this is down to 30, so the player's name stays for 60 calls
    // and play starts 30 later.
    state_timer = 90;
    draw_frame();
    show_lives();
    text_centred(18, current ? "PLAYER 2" : "PLAYER 1");
    // form is the one working copy; battery_lost stores it back before the turn changes hands.
    memcpy(&form, &player[current].formation, sizeof form);
}

static void start_game(uint8_t count) {
    players = count;
    // Both players are set up even for a game of one: zero lives keep battery_lost from passing
    // the turn to player 2, and a zero score cannot raise the high score in end_game.
    for (uint8_t p = 0; p < 2; ++p) {
        player[p].score[0] = player[p].score[1] = 0;
        player[p].lives = p < count ? 3 : 0;
        player[p].wave = 0;
        current = p;
        start_wave();
        memcpy(&player[p].formation, &form, sizeof form);
    }
    current = 0;
    begin_turn();
}

static void end_game(const char* message) {
    clear_movers();
    sound_a_off(0xFF);
    for (uint8_t p = 0; p < 2; ++p) {
        uint16_t s = player[p].score[0] | (player[p].score[1] << 8);
        uint16_t best = hiscore[0] | (hiscore[1] << 8);
        if (s > best)  // packed decimal orders like binary
            memcpy(hiscore, player[p].score, 2);
    }
    draw_score(94, hiscore);
    clear_rows(18, 1);
    text_centred(18, message);
    state = OVER;
    state_timer = 200;
}

static void battery_lost(void) {
    struct Player* me = &player[current];
    if (invaded == 1)
        me->lives = 0;
    else if (me->lives)
        --me->lives;
    // Saved before current changes, because begin_turn loads form from the player then in turn.
    memcpy(&me->formation, &form, sizeof form);
    uint8_t other = current ^ 1;
    // The other player goes next if any battery is left there; otherwise the same player goes on,
    // and the game ends only when both have none.
    if (player[other].lives)
        current = other;
    else if (!me->lives) {
        end_game("GAME OVER");
        return;
    }
    begin_turn();
}

// ---------------------------------------------------------------- inputs

static void read_inputs(void) {
    uint8_t in = in_controls;
    uint8_t sw = in_switches;
    // The coin line is active low: count a falling edge.
    if (!(in & IN_COIN) && (last_inputs & IN_COIN)) {
        credit_add();
        show_credits();
    }
    if (state == ATTRACT) {
        if ((in & IN_START2) && credits >= 2) {
            // Credits are taken before start_game, because its redraw of the frame shows the
            // count.
            credit_take();
            credit_take();
            start_game(2);
        } else if ((in & IN_START1) && credits >= 1) {
            credit_take();
            start_game(1);
        }
    }
    last_inputs = in;
    controls = current ? sw : in;
    tilted = (sw & IN_TILT) != 0;
}

// ---------------------------------------------------------------- the interrupts

// RST 08h: the aliens' half.
void on_rst08(void) {
    if (state == PLAYING)
        aliens_tick();
}

// RST 10h: controls, states, the battery's half.
void on_rst10(void) {
    random8();
    read_inputs();
    // OVER is left out so that a held tilt does not restart the closing countdown on every call.
    if (tilted && state != ATTRACT && state != OVER) {
        end_game("TILT");
        return;
    }
    switch (state) {
    case ATTRACT:
        attract_tick();
        break;
    case BETWEEN:
        if (state_timer == 30) {
            clear_rows(18, 1);
            draw_play_field();
        }
        if (!--state_timer)
            state = PLAYING;
        break;
    case PLAYING:
        battery_tick();
        bursts_tick();
        if (invaded) {
            state = DYING;
            state_timer = 100;
        } else if (!aliens_left()) {
            // Every alien is gone: the next, lower wave.
            clear_movers();
            ++player[current].wave;
            start_wave();
            // The timer at 60 gives a pause of 30 calls, then the new field, then 30 more before
            // play. begin_turn would not do here: it reloads form from the player's stored
            // formation, over the new wave.
            state = BETWEEN;
            state_timer = 60;
        }
        break;
    case DYING:
        if (dying_tick())
            battery_lost();
        break;
    case OVER:
        if (!--state_timer)
            enter_attract();
        break;
    }
}

void main(void) {
    sound_a = 0;
    sound_b = 0;
    // Done before ei, so that the first interrupt finds a state set and the screen drawn.
    enter_attract();
    __asm
        ei
    00001$:
        halt
        jr 00001$
    __endasm;
}
