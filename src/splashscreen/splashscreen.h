#pragma once
// The splash screen: while the shader programs compile at start-up, a
// borderless window shows the splash artwork with a thin progress bar. The
// artwork has an alpha channel and is blended over a copy of the desktop
// pixels that lay under the window when it opened, so it seems to float on
// the desktop (a plain background where the desktop cannot be read). It
// draws with SDL's software renderer on the window surface, so it needs no
// GPU context of its own.

#include <cstdint>
#include <span>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace splashscreen {

inline constexpr int ARTWORK_WIDTH = 798;
inline constexpr int ARTWORK_HEIGHT = 515;

// The progress bar: x 61, y 354, width trunc(progress x 639), height 1.
struct Bar_Rect {
    int x = 61, y = 354, width = 0, height = 1;
};
inline constexpr int BAR_FULL_WIDTH = 639;
inline constexpr unsigned char BAR_COLOR[4] = {0, 125, 215, 255};
// Progress is clamped to 0..1 (no number counts as 0).
Bar_Rect progress_bar_rect(double progress);

struct Splash_State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* artwork = nullptr;
    SDL_Texture* background = nullptr;
    bool disabled = false;
    bool captured_desktop = false; // false: drawn on a plain background
    int painted_bar_width = -1;    // the bar on screen; -1 before the first paint
    int64_t last_full_paint_ns = 0;
};

Splash_State& splash_state();

// Opens the splash, or only sets the disabled flag when an argument equals
// "--nosplash". It may come before the main window (it needs no GL): with
// no video at all it is left out (the main window then reports why); a
// failure to create the window, its renderer or textures goes to the
// fatal-error path.
void splash_open(std::span<const std::string> args);
// Shows the bar at `progress` (0..1); nothing while the splash is disabled
// or closed. A bar that only grew is drawn and sent on its own (one call per
// shader program at start-up must not cost a whole window each); the whole
// window is redrawn at the first call, when the bar shrinks, and at most
// every quarter second (so a window covered meanwhile is repaired).
void splash_draw_progress(double progress);
// The same, in the form of the simulator context's progress procedure.
void splash_progress_proc(void* data, double progress);
// Destroys the window and its textures; clears the disabled flag.
void splash_close();

} // namespace splashscreen
