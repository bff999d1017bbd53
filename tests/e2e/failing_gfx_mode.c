/* Preloaded into the program by the desktop tests to make switches of the screen
 * mode fail, as a display that refuses a mode does. With VEXMOOR_FAIL_GFX=fullscreen
 * every fullscreen mode is refused; with VEXMOOR_FAIL_GFX=after-first every mode
 * after the first one the program sets; with VEXMOOR_FAIL_GFX=all every mode. A
 * refusal first closes the screen that was open, as the library does when a new
 * mode cannot be set, says why in allegro_error (REFUSAL below), then returns -1.
 * Everything else goes to the library's own set_gfx_mode. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <allegro.h>

int set_gfx_mode(int card, int w, int h, int v_w, int v_h) {
    static int (*real)(int, int, int, int, int);
    static int modes_set;
    if (real == NULL)
        real = (int (*)(int, int, int, int, int))dlsym(RTLD_NEXT, "set_gfx_mode");
    if (card == GFX_TEXT)
        return real(card, w, h, v_w, v_h);
    const char* fail = getenv("VEXMOOR_FAIL_GFX");
    const int refuse = fail != NULL && ((strcmp(fail, "fullscreen") == 0 && card == GFX_AUTODETECT_FULLSCREEN) ||
                                        (strcmp(fail, "after-first") == 0 && modes_set > 0) ||
                                        strcmp(fail, "all") == 0);
    if (refuse) {
        real(GFX_TEXT, 0, 0, 0, 0);
        snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "%s", "Unsupported screen size (refused by the test)");
        return -1;
    }
    const int result = real(card, w, h, v_w, v_h);
    if (result == 0)
        ++modes_set;
    return result;
}
