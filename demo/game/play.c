// The play field: the marching formation, its bombs, the lantern ship, the
// player's battery and its shot.
#include <string.h>

#include "bcd.h"
#include "game.h"
#include "graphics.h"
#include "hw.h"
#include "video.h"

// Heights run upward from the bottom of the screen and name a picture's lowest row: the battery
// fills rows 34 to 41.
#define BATTERY_H 34        // bottom line of the battery, in the green band
#define BATTERY_TOP (BATTERY_H + 7)
#define GROUND_BIT 0x02     // the ground is h = 17: bit 1 of byte row 2
#define LANTERN_H 202       // in the red band (h 192-223)
#define SHOT_BITS 0x0F      // four rows tall
#define SHOT_SPEED 4
#define SHOT_CEILING 216
#define BOMB_BITS 0x0D      // a broken three-row streak
#define BOMB_FLOOR 20
#define BOMBS 2
#define INVASION_H 44       // a lower row reaching this has landed
#define ALIEN_SPACING 16
#define START_H 160

struct Formation form;
// 0 while the turn goes on, 1 once the aliens have landed, 2 when a bomb has hit the battery;
// battery_lost takes all lives or one accordingly.
uint8_t invaded;

static uint8_t battery_x;
static uint8_t shot_on, shot_x, shot_h;
static uint8_t bomb_on[BOMBS], bomb_x[BOMBS], bomb_h[BOMBS];
static uint8_t bomb_wait;
static uint8_t march_wait, march_frame, march_note, alive_count;
static uint8_t descend;
// 0xFF means no burst. Otherwise this is the index of an alien already dead in form.alive, whose
// burst picture still marches with the rest.
static uint8_t burst_alien = 0xFF, burst_timer;
static uint16_t lantern_wait;
static uint8_t lantern_on, lantern_x, lantern_from_left;
static uint8_t lantern_burst;
static uint8_t dying_frame;

// COLS must stay a power of two for the mask. With form.x 24 and form.h 160, alien 10 is column 2
// of the upper row: x = 56, h = 176.
static uint8_t alien_x(uint8_t n) { return form.x + (n & (COLS - 1)) * ALIEN_SPACING; }
static uint8_t alien_h(uint8_t n) { return form.h + (n >= COLS ? ALIEN_SPACING : 0); }

static uint8_t count_alive(void) {
    uint8_t k = 0;
    for (uint8_t n = 0; n < ALIENS; ++n)
        k += form.alive[n];
    return k;
}

// Fewer aliens march faster; later waves start faster still.
static uint8_t march_delay(void) {
    // Ticks between steps: 16 aliens give 11 in the first wave and 9 from the third. One alien
    // gives 3, 2, then 1; the result is never 0, at which --march_wait would wrap to 255.
    uint8_t d = (alive_count >> 1) + 3;
    uint8_t w = player[current].wave;
    if (w > 2)
        w = 2;
    return d > w + 1 ? d - w : 1;
}

void start_wave(void) {
    uint8_t w = player[current].wave;
    for (uint8_t n = 0; n < ALIENS; ++n)
        form.alive[n] = 1;
    form.x = 24;
    // Each wave starts 6 rows lower, 160, 154 and so on, down to 136 from wave 4. alive_count is
    // not touched here; draw_play_field counts it before play.
    form.h = START_H - 6 * (w > 4 ? 4 : w);
    form.dx = 2;
}

static void draw_alien(uint8_t n) {
    const uint8_t* pic;
    if (n == burst_alien)
        pic = pop;
    else if (n >= COLS)
        pic = march_frame ? glower_b : glower_a;
    else
        pic = march_frame ? wisp_b : wisp_a;
    draw_sprite(pic, ALIEN_WIDTH, alien_x(n), alien_h(n));
}

static void draw_battery(void) { draw_sprite(battery, BATTERY_WIDTH, battery_x, BATTERY_H); }

uint8_t aliens_left(void) { return alive_count; }

void draw_play_field(void) {
    erase_sprite(BATTERY_WIDTH, battery_x, BATTERY_H);  // from the wave before, if any
    uint8_t* p = column_byte(0, 2);
    for (uint8_t x = 0; x < SCREEN_COLUMNS; ++x, p += 32)
        *p = GROUND_BIT;
    // form may just have been swapped or refilled, so the count is taken anew, and before
    // march_delay, which uses it.
    alive_count = count_alive();
    march_wait = march_delay();
    descend = 0;
    invaded = 0;
    for (uint8_t n = 0; n < ALIENS; ++n)
        if (form.alive[n])
            draw_alien(n);
    battery_x = 8;
    draw_battery();
    bomb_wait = 60;
    lantern_wait = 400 + random8();
}

void clear_movers(void) {
    if (shot_on)
        mark_off(SHOT_BITS, shot_x, shot_h);
    shot_on = 0;
    for (uint8_t b = 0; b < BOMBS; ++b) {
        if (bomb_on[b])
            mark_off(BOMB_BITS, bomb_x[b], bomb_h[b]);
        bomb_on[b] = 0;
    }
    if (lantern_on || lantern_burst)
        erase_sprite(LANTERN_WIDTH + 2, lantern_x - 1, LANTERN_H);
    if (lantern_burst)
        clear_rows(26, 1);  // the points it was worth
    lantern_on = 0;
    lantern_burst = 0;
    if (burst_alien != 0xFF)
        erase_sprite(ALIEN_WIDTH, alien_x(burst_alien), alien_h(burst_alien));
    burst_alien = 0xFF;
    sound_a_off(SND_LANTERN | SND_SHOT | SND_POP);
    sound_b_set(0);
}

// ---------------------------------------------------------------- RST 08h

static void march(void) {
    if (--march_wait)
        return;
    march_wait = march_delay();

    // Pictures are erased at places worked out from form, so all must go before form moves.
    for (uint8_t n = 0; n < ALIENS; ++n)
        if (form.alive[n] || n == burst_alien)
            erase_sprite(ALIEN_WIDTH, alien_x(n), alien_h(n));
    if (descend) {
        form.h -= 6;
        form.dx = -form.dx;
        descend = 0;
    } else {
        // form.x may wrap below 0 once the left columns are empty: with only column 7 alive it can
        // be 146, and 146 + 112 = 258 is 2 in eight bits.
        form.x += form.dx;
    }
    march_frame ^= 1;
    uint8_t left = 0xFF, right = 0, low = 0xFF;
    for (uint8_t n = 0; n < ALIENS; ++n) {
        if (form.alive[n] || n == burst_alien)
            draw_alien(n);
        if (form.alive[n]) {
            uint8_t x = alien_x(n), h = alien_h(n);
            if (x < left)
                left = x;
            if (x > right)
                right = x;
            if (h < low)
                low = h;
        }
    }
    // One of the four low notes per step, in turn.
    sound_b_set((sound_bank_b & ~SND_MARCH) | (1 << march_note));
    march_note = (march_note + 1) & 3;

    // Measured on living aliens, so a thinned formation goes farther. Only the side ahead is
    // tested, and the drop comes on the next step: marching right, a rightmost x of 208 gives 222
    // and passes, 210 gives 224 and sets descend.
    if (form.dx > 0 ? right + ALIEN_WIDTH + 2 > SCREEN_COLUMNS - 2 : left < 4)
        descend = 1;
    if (low <= INVASION_H)
        invaded = 1;
}

static void drop_bombs(void) {
    for (uint8_t b = 0; b < BOMBS; ++b) {
        if (!bomb_on[b])
            continue;
        mark_off(BOMB_BITS, bomb_x[b], bomb_h[b]);
        bomb_h[b] -= 2;
        if (bomb_h[b] <= BOMB_FLOOR) {
            bomb_on[b] = 0;
            continue;
        }
        if (bomb_h[b] <= BATTERY_TOP && bomb_x[b] >= battery_x + 1 &&
            bomb_x[b] <= battery_x + BATTERY_WIDTH - 2) {
            bomb_on[b] = 0;
            invaded = 2;  // the battery is hit
            continue;
        }
        mark_on(BOMB_BITS, bomb_x[b], bomb_h[b]);
    }
    if (--bomb_wait)
        return;
    bomb_wait = 40 + (random8() & 63);
    // One bomb at a time in the first wave, two later.
    for (uint8_t b = 0; b < (player[current].wave ? BOMBS : 1); ++b) {
        if (bomb_on[b])
            continue;
        // From the lowest alien of a random column that has one.
        uint8_t c = random8() & (COLS - 1);
        // The walk goes round from a random column, say 6, 7, 0, 1, until one has a living alien,
        // lower row first. The break that ends the outer loop allows one new bomb at most for each
        // wait.
        for (uint8_t tries = 0; tries < COLS; ++tries, c = (c + 1) & (COLS - 1)) {
            uint8_t n = form.alive[c] ? c : (form.alive[c + COLS] ? c + COLS : 0xFF);
            if (n == 0xFF)
                continue;
            bomb_on[b] = 1;
            bomb_x[b] = alien_x(n) + 5;
            bomb_h[b] = alien_h(n) - 4;
            mark_on(BOMB_BITS, bomb_x[b], bomb_h[b]);
            break;
        }
        break;
    }
}

static void fly_lantern(void) {
    if (lantern_burst)
        return;
    if (!lantern_on) {
        // With fewer than four aliens left no lantern ship sets out. A wait that has run out is
        // then set to 300, as the next decrement would otherwise wrap it to 65535.
        if (--lantern_wait || alive_count < 4) {
            if (!lantern_wait)
                lantern_wait = 300;
            return;
        }
        lantern_on = 1;
        lantern_from_left ^= 1;
        lantern_x = lantern_from_left ? 1 : SCREEN_COLUMNS - LANTERN_WIDTH - 1;
        sound_a_on(SND_LANTERN);
    } else {
        erase_sprite(1, lantern_from_left ? lantern_x : lantern_x + LANTERN_WIDTH - 1, LANTERN_H);
        lantern_x += lantern_from_left ? 1 : -1;
        if (lantern_x == 0 || lantern_x == SCREEN_COLUMNS - LANTERN_WIDTH) {
            erase_sprite(LANTERN_WIDTH, lantern_x, LANTERN_H);
            lantern_on = 0;
            lantern_wait = 1200 + random8();
            sound_a_off(SND_LANTERN);
            return;
        }
    }
    draw_sprite(lantern, LANTERN_WIDTH, lantern_x, LANTERN_H);
}

void aliens_tick(void) {
    march();
    drop_bombs();
    fly_lantern();
}

// ---------------------------------------------------------------- RST 10h

static void score(uint16_t points) {
    // bcd_add takes its operands from these globals, and points must be packed decimal: 0x20 on a
    // score of 0x0095 gives 0x0115.
    bcd_points = points;
    bcd_target = player[current].score;
    bcd_add();
    show_score(current);
}

static uint8_t shot_hits_alien(void) {
    for (uint8_t n = 0; n < ALIENS; ++n) {
        if (!form.alive[n])
            continue;
        uint8_t x = alien_x(n), h = alien_h(n);
        // The shot fills rows shot_h to shot_h + 3, the alien h to h + 7, and any shared row
        // counts. The alien's outer columns do not: at x 24 a hit needs 25 to 34.
        if (shot_x > x && shot_x < x + ALIEN_WIDTH - 1 && shot_h + 3 >= h && shot_h <= h + 7) {
            form.alive[n] = 0;
            --alive_count;
            // There is one burst slot, so a burst still showing is erased before its index is
            // lost.
            if (burst_alien != 0xFF)
                erase_sprite(ALIEN_WIDTH, alien_x(burst_alien), alien_h(burst_alien));
            burst_alien = n;
            burst_timer = 16;
            draw_alien(n);
            sound_a_on(SND_POP);
            score(n >= COLS ? 0x20 : 0x10);
            return 1;
        }
    }
    return 0;
}

static const uint16_t lantern_points[4] = {0x50, 0x100, 0x150, 0x300};
static const char* const lantern_texts[4] = {" 50", "100", "150", "300"};

static uint8_t shot_hits_lantern(void) {
    // No upper limit is tested, as move_shot ends a shot at SHOT_CEILING before calling this.
    // Climbing from 42 in steps of 4, a shot first reaches the lantern ship at 202.
    if (!lantern_on || shot_h + 3 < LANTERN_H + 1 || shot_x < lantern_x ||
        shot_x >= lantern_x + LANTERN_WIDTH)
        return 0;
    uint8_t k = random8() & 3;
    lantern_on = 0;
    // lantern_x keeps its value through these 90 ticks, because bursts_tick and clear_movers erase
    // by it; fly_lantern waits for the count to end.
    lantern_burst = 90;
    erase_sprite(LANTERN_WIDTH, lantern_x, LANTERN_H);
    draw_sprite(lantern_pop, LANTERN_WIDTH, lantern_x, LANTERN_H);
    sound_a_off(SND_LANTERN);
    sound_b_set(sound_bank_b | SND_LANTERN_POP);
    score(lantern_points[k]);
    draw_text(lantern_x - 1, 26, lantern_texts[k]);
    return 1;
}

static void move_shot(void) {
    if (!shot_on) {
        if (!(controls & IN_FIRE))
            return;
        shot_on = 1;
        shot_x = battery_x + 6;
        shot_h = BATTERY_TOP + 1;
        sound_a_on(SND_SHOT);
    } else {
        mark_off(SHOT_BITS, shot_x, shot_h);
        shot_h += SHOT_SPEED;
        if (shot_h >= SHOT_CEILING || shot_hits_alien() || shot_hits_lantern()) {
            shot_on = 0;
            sound_a_off(SND_SHOT);
            return;
        }
    }
    mark_on(SHOT_BITS, shot_x, shot_h);
}

void battery_tick(void) {
    uint8_t x = battery_x;
    // Left wins when both are held. x stays within 1 to 210.
    if ((controls & IN_LEFT) && x > 1)
        --x;
    else if ((controls & IN_RIGHT) && x < SCREEN_COLUMNS - BATTERY_WIDTH - 1)
        ++x;
    if (x != battery_x) {
        erase_sprite(BATTERY_WIDTH, battery_x, BATTERY_H);
        battery_x = x;
        draw_battery();
    }
    move_shot();
}

void bursts_tick(void) {
    if (burst_alien != 0xFF && !--burst_timer) {
        erase_sprite(ALIEN_WIDTH, alien_x(burst_alien), alien_h(burst_alien));
        burst_alien = 0xFF;
        sound_a_off(SND_POP);
    }
    if (lantern_burst && !--lantern_burst) {
        erase_sprite(LANTERN_WIDTH + 2, lantern_x - 1, LANTERN_H);
        clear_rows(26, 1);
        sound_b_set(sound_bank_b & ~SND_LANTERN_POP);
        lantern_wait = 1200 + random8();
    }
}

uint8_t dying_tick(void) {
    // True on the first call only, as on_rst10 sets the timer to 100 on entering DYING; the two
    // numbers must agree. The wreck picture changes at 96, 88 and so on to 8, and the hundredth
    // call returns 1.
    if (state_timer == 100) {
        clear_movers();
        sound_a_on(SND_WRECK);
    }
    if ((state_timer & 7) == 0) {
        dying_frame ^= 1;
        draw_sprite(dying_frame ? wreck_a : wreck_b, BATTERY_WIDTH, battery_x, BATTERY_H);
    }
    if (--state_timer)
        return 0;
    erase_sprite(BATTERY_WIDTH, battery_x, BATTERY_H);
    sound_a_off(SND_WRECK);
    return 1;
}
