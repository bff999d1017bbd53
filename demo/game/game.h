// Boglight's shared state and the two halves of its work.
//
// All game work runs inside the two interrupt handlers, which never overlap:
// RST 08h moves the aliens, their bombs and the lantern ship; RST 10h reads the
// controls, runs the game's states and moves the battery and its shot. The main
// program only sets up and then halts between interrupts.
#ifndef DEMO_GAME_H
#define DEMO_GAME_H

#include <stdint.h>

#define ROWS 2
#define COLS 8
#define ALIENS (ROWS * COLS)

// A player's formation and standing, kept while the other player has a turn.
struct Formation {
    uint8_t alive[ALIENS];  // index row * COLS + column; row 0 is the lower row
    uint8_t x;              // left column of the formation
    uint8_t h;              // height of the lower row's bottom line
    int8_t dx;              // +2 or -2 columns a step
};

struct Player {
    uint8_t score[2];  // BCD, low byte first
    uint8_t lives;
    uint8_t wave;
    struct Formation formation;
};

enum State { ATTRACT, BETWEEN, PLAYING, DYING, OVER };

extern uint8_t state;
extern uint8_t state_timer;
extern struct Formation form;     // the formation in play
extern struct Player player[2];
extern uint8_t current;           // whose turn: 0 or 1
extern uint8_t controls;          // fire/left/right bits of the player in turn
extern uint8_t invaded;           // the formation reached the ground
extern uint8_t hiscore[2];        // BCD, low byte first; crt0.s places and sets it

// Sound bits, kept so that one effect can be switched without the others.
void sound_a_on(uint8_t bits);
void sound_a_off(uint8_t bits);
void sound_b_set(uint8_t bits);   // replaces bank B's bits
extern uint8_t sound_bank_b;

uint8_t random8(void);
void show_score(uint8_t who);

// play.c
void start_wave(void);            // a fresh formation for the player in turn
void draw_play_field(void);       // formation, battery, ground, at the start of a turn
void clear_movers(void);          // shot, bombs, lantern and bursts gone, their sounds off
void aliens_tick(void);           // RST 08h in play
void battery_tick(void);          // RST 10h in play
uint8_t dying_tick(void);         // RST 10h while the battery burns; 1 when done
void bursts_tick(void);
uint8_t aliens_left(void);           // RST 10h: burst pictures and their sounds run out

#endif
