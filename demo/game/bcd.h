// Scores and credits are packed decimal, two digits a byte, worked with DAA.
#ifndef DEMO_BCD_H
#define DEMO_BCD_H

#include <stdint.h>

// bcd_add adds bcd_points (four digits) to the two-byte score at bcd_target,
// low byte first; a sum past 9999 stays at 9999.
extern uint16_t bcd_points;
extern uint8_t* bcd_target;
void bcd_add(void);

// One more or one less credit; the count stays within 00..99.
extern uint8_t credits;
void credit_add(void);
void credit_take(void);

#endif
