/*
 * Opens its own connection to the X server and uses the window id that SDL reports to move and
 * locate that window from outside SDL. A successful open must come first: without a connection,
 * move returns false and origin gives a default Vec2i.
 */
#include "x_other_client.h"

// Last: Xlib's macros (None, Bool, Status ...) would break the headers above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace test_x {

Other_Client::~Other_Client() {
    if (display) XCloseDisplay(static_cast<Display*>(display));
}

bool Other_Client::open(SDL_Window* sdl_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    window = info.info.x11.window;
    display = XOpenDisplay(nullptr);
    return display != nullptr;
}

bool Other_Client::move(int x, int y) {
    if (!display) return false;
    XMoveWindow(static_cast<Display*>(display), window, x, y);
    // XMoveWindow only queues the request; the sync sends it and waits until the server has
    // processed it.
    XSync(static_cast<Display*>(display), False);
    return true;
}

qui2::Vec2i Other_Client::origin() const {
    if (!display) return {};
    Display* d = static_cast<Display*>(display);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y};
}

} // namespace test_x
