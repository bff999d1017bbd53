// The library's core without a system driver, started once for the whole test
// program: what the sample readers and the sound buffer's configuration need.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

inline void start_library_core() {
    static bool started = install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    ASSERT_TRUE(started);
}
