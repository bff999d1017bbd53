// SDL's subsystems, for the two parts of the program that use SDL: the sound
// driver (its audio, opened on the main thread inside install_sound) and the pads
// (its game controllers, opened on the host's events' thread). Each opens and
// closes its subsystem here, one call at a time whatever the thread, and the hints
// SDL reads process-wide are set once, here, before the first subsystem opens:
// SDL's own signal handlers off (the program takes its stop signals itself,
// startup/signals.h), the pads' buttons by their place, and the names the sound
// server shows. A hint the player sets in the environment wins over ours.
#pragma once

#include <SDL.h>

// SDL_InitSubSystem(flags) after the hints; false when SDL refuses, its reason then
// in SDL_GetError on the calling thread.
bool open_sdl_subsystems(Uint32 flags);
// SDL_QuitSubSystem(flags), for the subsystems open_sdl_subsystems opened.
void close_sdl_subsystems(Uint32 flags);
