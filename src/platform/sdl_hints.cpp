#include "platform/platform.h"

#include <SDL2/SDL.h>

namespace platform {

void set_sdl_process_hints() {
    // A window surface (the splash screen's) is plain memory blitted to the
    // window. Without this hint SDL backs it on X11 with a GL renderer of its
    // own, whose context each paint makes current: GL calls meant for the
    // main window's context would then go to that one.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    // Quit signals are the program's own (install_quit_signal_handlers); SDL
    // must not replace them when its first subsystem starts.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

} // namespace platform
