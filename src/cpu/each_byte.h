// EACH_BYTE(M) expands to M(0x00) M(0x01) ... M(0xFF): the run loop names one label
// per opcode value with it, since labels, unlike handlers, cannot come from a
// template.
#pragma once

#define EACH_BYTE_ROW(M, h)                                                                     \
    M(0x##h##0) M(0x##h##1) M(0x##h##2) M(0x##h##3) M(0x##h##4) M(0x##h##5) M(0x##h##6) M(0x##h##7) \
    M(0x##h##8) M(0x##h##9) M(0x##h##A) M(0x##h##B) M(0x##h##C) M(0x##h##D) M(0x##h##E) M(0x##h##F)

#define EACH_BYTE(M)                                                                          \
    EACH_BYTE_ROW(M, 0) EACH_BYTE_ROW(M, 1) EACH_BYTE_ROW(M, 2) EACH_BYTE_ROW(M, 3)             \
    EACH_BYTE_ROW(M, 4) EACH_BYTE_ROW(M, 5) EACH_BYTE_ROW(M, 6) EACH_BYTE_ROW(M, 7)             \
    EACH_BYTE_ROW(M, 8) EACH_BYTE_ROW(M, 9) EACH_BYTE_ROW(M, A) EACH_BYTE_ROW(M, B)             \
    EACH_BYTE_ROW(M, C) EACH_BYTE_ROW(M, D) EACH_BYTE_ROW(M, E) EACH_BYTE_ROW(M, F)
