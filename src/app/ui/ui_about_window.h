#pragma once
// The "About" window: the program's name and logo, the version, a tagline,
// two paragraphs about the product and its maker and a legal notice, over a
// background picture embedded in the program.

#include <cstdint>

#include "qui2/qui.h"

namespace qui2 {
struct Texture_Session;
}

namespace app {

struct About_Window_State {
    uint32_t background_texture = 0; // GL texture name; 0 until made (or when making it failed)
    bool creation_attempted = false;
};

About_Window_State& about_window_state();

// Makes the background texture on the first call only; later calls return
// what the first made, even 0.
using Texture_Maker = uint32_t (*)();
uint32_t ensure_about_background(About_Window_State& state, Texture_Maker make);
// The maker of the embedded picture.
uint32_t make_about_background_texture();

void ui_about_window(qui2::Context& ctx, qui2::Texture_Session* session);

} // namespace app
