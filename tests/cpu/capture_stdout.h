// Captures what the core prints on stdout (its "Unrecognized instruction" lines) while
// a piece of test code runs. The core writes with printf, so stdout's buffer is
// flushed on both sides of the capture; otherwise a line could land outside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

template <class F>
std::string capture_stdout(F&& run) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Upper-case hexadecimal without leading zeros, built digit by digit so that the
// expected trap lines do not come from the same printf format the core uses.
inline std::string hex_digits(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}
