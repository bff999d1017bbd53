// Test entry: Allegro started without a platform driver (no display needed) and an
// 8-bit memory bitmap standing in for the game screen.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot start Allegro\n");
        return 1;
    }
    screen = create_bitmap_ex(8, 256, 256);
    if (screen == nullptr) {
        std::fprintf(stderr, "cannot create the stand-in screen\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    destroy_bitmap(screen);
    screen = nullptr;
    return result;
}
