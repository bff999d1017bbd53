#include "shell/sdl/sdl_subsystems.h"

#include <mutex>

namespace {

// SDL's subsystems count their users and share the events subsystem without a lock
// of their own, and its hints are a plain list: every call into either goes
// through this lock.
std::mutex lock;
bool hints_set = false;

struct Hint {
    const char* name;
    const char* value;
};

constexpr Hint hints[] = {
    {SDL_HINT_NO_SIGNAL_HANDLERS, "1"},
    // The pads' layout names buttons by their place (south, east, ...): a Nintendo
    // pad's A is east, as on the pad.
    {SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0"},
    {SDL_HINT_AUDIO_DEVICE_APP_NAME, "Vexmoor"},
    {SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Game sound"},
    {SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game"},
};

}  // namespace

bool open_sdl_subsystems(Uint32 flags) {
    const std::lock_guard hold(lock);
    if (!hints_set) {
        for (const Hint& hint : hints) (void)SDL_SetHint(hint.name, hint.value);
        hints_set = true;
    }
    return SDL_InitSubSystem(flags) == 0;
}

void close_sdl_subsystems(Uint32 flags) {
    const std::lock_guard hold(lock);
    SDL_QuitSubSystem(flags);
}
