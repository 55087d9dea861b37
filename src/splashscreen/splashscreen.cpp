// The splash window: artwork over the captured desktop, and the progress bar.

#include "splashscreen/splashscreen.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "base/context.h"
#include "platform/platform.h"

namespace splashscreen {

// Paints the start-up window through an SDL software renderer that draws into the window's own
// surface. splash_open decodes the embedded PNG, builds the window and two textures, and makes the
// first paint; splash_draw_progress then either extends the bar by a strip or repaints the whole
// window. They share the single Splash_State behind splash_state(), which has no lock, so calls
// must not overlap. splash_close resets that state, after which the splash can be opened again.
extern const unsigned char splash_png[];
extern const size_t splash_png_size;

namespace {

// The whole window is redrawn at most this often while the bar only grows.
constexpr int64_t FULL_PAINT_INTERVAL_NS = 250'000'000;

// Where the desktop cannot be read.
constexpr uint8_t PLAIN_BACKGROUND[4] = {30, 30, 34, 255};

// Lets a creation call be checked in place: a non-null object passes straight through, a null one
// ends in the panic with SDL's own error text.
template <typename T>
T* must(T* object, const char* what) {
    if (!object) MV_PANIC("Splash screen: %s failed: %s", what, SDL_GetError());
    return object;
}

} // namespace

Bar_Rect progress_bar_rect(double progress) {
    // The test is negated because comparisons with NaN are false; `progress < 0` would let NaN
    // through to the int conversion below.
    if (!(progress >= 0)) progress = 0; // also NaN
    if (progress > 1) progress = 1;
    Bar_Rect r;
    // Truncation keeps the bar from running ahead: 0.5 gives 319.5, so 319 pixels, and the full
    // 639 is reached only at 1.
    r.width = int(std::trunc(progress * BAR_FULL_WIDTH));
    return r;
}

Splash_State& splash_state() {
    static Splash_State state;
    return state;
}

void splash_open(std::span<const std::string> args) {
    Splash_State& s = splash_state();
    for (const std::string& a : args)
        if (a == "--nosplash") {
            s.disabled = true;
            return;
        }
    if (s.window) return; // opens at most once

    int width = 0, height = 0, channels = 0;
    // The final 4 makes the decoder return RGBA whatever the PNG holds, so a row is width * 4
    // bytes; `channels` only reports the file's own count.
    unsigned char* pixels =
        stbi_load_from_memory(splash_png, int(splash_png_size), &width, &height, &channels, 4);
    if (!pixels) MV_PANIC("Splash screen: the artwork cannot be decoded");

    // The splash may be SDL's first user: its software surface must never
    // bring a GL context of SDL's own.
    platform::set_sdl_process_hints();
    // Opened before the main window: where no video is available the main
    // window's start-up reports why and ends the program, so the splash is
    // only left out here.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        // The window stays null here, so later progress calls return at once.
        LOG_WARN("Splash screen: no video: %s", SDL_GetError());
        stbi_image_free(pixels);
        return;
    }
    // Created hidden so that the desktop capture below does not contain the splash itself.
    s.window = must(SDL_CreateWindow("Mirevale", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS),
                    "creating the window");
    SDL_Surface* surface = must(SDL_GetWindowSurface(s.window), "getting the window surface");
    s.renderer = must(SDL_CreateSoftwareRenderer(surface), "creating the software renderer");
    SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
    // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory as
    // R, G, B, A, the order the decoder writes.
    s.artwork = must(SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height),
                     "creating the artwork texture");
    SDL_UpdateTexture(s.artwork, nullptr, pixels, width * 4);
    s.background = must(
        SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height),
        "creating the background texture");

    // SDL chose the centred position, so it is asked back to know which part of the desktop to
    // capture.
    int x = 0, y = 0;
    SDL_GetWindowPosition(s.window, &x, &y);
    std::vector<uint8_t> desktop;
    s.captured_desktop = platform::capture_screen_rgba(x, y, width, height, desktop);
    if (!s.captured_desktop) {
        desktop.resize(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < desktop.size(); i += 4)
            for (int k = 0; k < 4; k++) desktop[i + size_t(k)] = PLAIN_BACKGROUND[k];
    }
    // SDL copies the pixels into the texture, so `desktop` and `pixels` need not outlive this
    // function.
    SDL_UpdateTexture(s.background, nullptr, desktop.data(), width * 4);
    SDL_ShowWindow(s.window);
    stbi_image_free(pixels);
    // Painted now, before the long start-up work, so it is never blank.
    splash_draw_progress(0.0);
    LOG_INFO("Splash painted %.3f s after start", platform::seconds_since_start());
}

void splash_draw_progress(double progress) {
    Splash_State& s = splash_state();
    if (s.disabled || !s.window) return;
    SDL_PumpEvents(); // keeps the window responsive
    const Bar_Rect bar = progress_bar_rect(progress);
    const int64_t now = platform::monotonic_ns();
    // A shrinking bar needs the full path because its old pixels can only be removed by painting
    // the background and artwork over them.
    const bool full = s.painted_bar_width < 0 || bar.width < s.painted_bar_width ||
                      now - s.last_full_paint_ns >= FULL_PAINT_INTERVAL_NS;
    if (!full) {
        // Close progress values often share a width: 0.5 and 0.5005 both give 319, and nothing is
        // drawn.
        if (bar.width == s.painted_bar_width) return;
        // Covers only the new pixels: growing from 159 to 319 fills 160 pixels starting at x 61 +
        // 159 = 220.
        SDL_Rect grown = {bar.x + s.painted_bar_width, bar.y, bar.width - s.painted_bar_width, bar.height};
        SDL_SetRenderDrawColor(s.renderer, BAR_COLOR[0], BAR_COLOR[1], BAR_COLOR[2], BAR_COLOR[3]);
        SDL_RenderFillRect(s.renderer, &grown);
        SDL_UpdateWindowSurfaceRects(s.window, &grown, 1);
        s.painted_bar_width = bar.width;
        return;
    }
    s.last_full_paint_ns = now;
    s.painted_bar_width = bar.width;
    SDL_SetRenderDrawColor(s.renderer, 255, 255, 255, 0);
    SDL_RenderClear(s.renderer);
    // Back to front: desktop, then the artwork blended by its alpha, then the bar.
    SDL_RenderCopy(s.renderer, s.background, nullptr, nullptr);
    SDL_SetTextureBlendMode(s.artwork, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(s.renderer, s.artwork, nullptr, nullptr);
    SDL_Rect rect = {bar.x, bar.y, bar.width, bar.height};
    SDL_SetRenderDrawColor(s.renderer, BAR_COLOR[0], BAR_COLOR[1], BAR_COLOR[2], BAR_COLOR[3]);
    if (rect.w > 0) SDL_RenderFillRect(s.renderer, &rect);
    SDL_RenderPresent(s.renderer);
    // Presenting finishes the drawing in the surface; this call copies the surface to the screen.
    SDL_UpdateWindowSurface(s.window);
}

// The data pointer is ignored because the splash state is static.
void splash_progress_proc(void*, double progress) { splash_draw_progress(progress); }

void splash_close() {
    Splash_State& s = splash_state();
    if (!s.disabled) {
        // Textures go before their renderer, which would otherwise free them itself and leave
        // these pointers dangling; the window goes last because the renderer draws on its surface.
        if (s.artwork) SDL_DestroyTexture(s.artwork);
        if (s.background) SDL_DestroyTexture(s.background);
        if (s.renderer) SDL_DestroyRenderer(s.renderer);
        if (s.window) SDL_DestroyWindow(s.window);
    }
    // Null pointers make a repeated close harmless, and the bar width of -1 makes the next opening
    // start with a full paint.
    s = Splash_State{};
}

} // namespace splashscreen
