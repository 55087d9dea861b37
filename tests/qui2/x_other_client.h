// A second X client beside the program's own connection, as a window
// manager or xdotool is: it moves the program's window behind SDL's back.
// Xlib stays inside x_other_client.cpp, its macros (None, Bool ...) clash
// with the toolkit's names.
#pragma once

#include <SDL2/SDL.h>

#include "qui2/io.h"

namespace test_x {

struct Other_Client {
    void* display = nullptr;
    unsigned long window = 0;

    Other_Client() = default;
    Other_Client(const Other_Client&) = delete;
    Other_Client& operator=(const Other_Client&) = delete;
    ~Other_Client();

    // Connects to the display of `window` (an SDL window on X11).
    bool open(SDL_Window* window);
    // Moves the window's top-left corner to (x, y) on the root window and
    // waits until the server has done it.
    bool move(int x, int y);
    // Where the server has the window's top-left corner now.
    qui2::Vec2i origin() const;
};

} // namespace test_x
