// The splash window under the test display: the bar's pixels and the
// captured desktop behind the artwork.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "splashscreen/splashscreen.h"

namespace {

using namespace splashscreen;

struct Pixel {
    uint8_t r, g, b, a;
};

Pixel read_pixel(int x, int y) {
    Pixel p{};
    SDL_Rect rect = {x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(splash_state().renderer, &rect, SDL_PIXELFORMAT_ABGR8888, &p, 4), 0)
        << SDL_GetError();
    return p;
}

bool is_bar(Pixel p) { return p.r == BAR_COLOR[0] && p.g == BAR_COLOR[1] && p.b == BAR_COLOR[2]; }

// First in this process, as in the program: the splash is SDL's first user
// and opens before the main window and its GL context. Its paints must
// leave that context current (a window surface SDL backed with a GL
// renderer of its own would make its own context current, and the program's
// GL calls during start-up would go there).
TEST(SplashWindow, OpensBeforeTheMainWindowAndLeavesItsGlContextCurrent) {
    std::vector<std::string> args = {"mirevale"};
    splash_open(args);
    ASSERT_NE(splash_state().window, nullptr);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* main_window = SDL_CreateWindow("main", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(main_window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(main_window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(main_window, context), 0);
    for (double progress : {0.0, 0.5, 0.25, 1.0}) { // 0.25: a whole repaint
        splash_draw_progress(progress);
        EXPECT_EQ(SDL_GL_GetCurrentContext(), context) << progress;
        EXPECT_EQ(SDL_GL_GetCurrentWindow(), main_window) << progress;
    }
    splash_close();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(main_window);
}

TEST(SplashWindow, DrawsTheBarOverTheArtwork) {
    // What lies where the centred splash will open (other tests' windows may
    // share the test display).
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Rect display{};
    SDL_GetDisplayBounds(0, &display);
    const int cx = display.x + (display.w - ARTWORK_WIDTH) / 2, cy = display.y + (display.h - ARTWORK_HEIGHT) / 2;
    std::vector<uint8_t> under;
    const bool desktop_read = platform::capture_screen_rgba(cx, cy, 1, 1, under);
    std::vector<std::string> args = {"mirevale"};
    splash_open(args);
    Splash_State& s = splash_state();
    ASSERT_NE(s.window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    EXPECT_EQ(w, ARTWORK_WIDTH);
    EXPECT_EQ(h, ARTWORK_HEIGHT);
    EXPECT_TRUE(SDL_GetWindowFlags(s.window) & SDL_WINDOW_BORDERLESS);
    int x = 0, y = 0;
    SDL_GetWindowPosition(s.window, &x, &y);
    EXPECT_EQ(x, cx);
    EXPECT_EQ(y, cy);

    splash_draw_progress(0);
    EXPECT_FALSE(is_bar(read_pixel(61, 354)));

    splash_draw_progress(0.5);
    EXPECT_TRUE(is_bar(read_pixel(61, 354)));
    EXPECT_TRUE(is_bar(read_pixel(61 + 318, 354)));
    EXPECT_FALSE(is_bar(read_pixel(61 + 319, 354)));
    EXPECT_FALSE(is_bar(read_pixel(100, 353)));
    EXPECT_FALSE(is_bar(read_pixel(100, 355)));

    splash_draw_progress(1);
    EXPECT_TRUE(is_bar(read_pixel(699, 354)));
    EXPECT_FALSE(is_bar(read_pixel(700, 354)));

    // Calls in quick succession draw only what the bar grew by; a bar that
    // shrinks (a second progress run) is drawn from the artwork again.
    splash_draw_progress(0.25);
    EXPECT_TRUE(is_bar(read_pixel(61 + 158, 354)));
    EXPECT_FALSE(is_bar(read_pixel(61 + 159, 354)));
    EXPECT_FALSE(is_bar(read_pixel(61 + 400, 354)));
    splash_draw_progress(0.5);
    EXPECT_TRUE(is_bar(read_pixel(61 + 318, 354)));
    EXPECT_FALSE(is_bar(read_pixel(61 + 319, 354)));

    // The corner outside the card is transparent artwork: it shows the
    // background, which is the captured desktop under a display or the plain
    // background otherwise. Other tests' windows on the shared display may
    // change what lies there between this test's read and the splash's own,
    // so a differing corner is read again with the splash opened anew, a few
    // times: a splash that does not show the desktop differs every time.
    Pixel corner = read_pixel(0, 0);
    if (s.captured_desktop) {
        ASSERT_TRUE(desktop_read);
        auto same = [&] { return corner.r == under[0] && corner.g == under[1] && corner.b == under[2]; };
        for (int again = 0; again < 4 && !same(); again++) {
            splash_close();
            ASSERT_TRUE(platform::capture_screen_rgba(cx, cy, 1, 1, under));
            splash_open(args);
            ASSERT_NE(s.window, nullptr);
            corner = read_pixel(0, 0);
        }
        EXPECT_EQ(corner.r, under[0]);
        EXPECT_EQ(corner.g, under[1]);
        EXPECT_EQ(corner.b, under[2]);
    } else {
        EXPECT_EQ(corner.r, 30);
    }

    splash_close();
    EXPECT_EQ(s.window, nullptr);
    splash_draw_progress(0.5); // closed: nothing happens
}

TEST(SplashWindow, ScreenCaptureClipsToTheScreen) {
    std::vector<uint8_t> pixels;
    if (!platform::capture_screen_rgba(-10, -10, 20, 20, pixels)) GTEST_SKIP() << "no X11 display";
    ASSERT_EQ(pixels.size(), 20u * 20u * 4u);
    for (size_t i = 3; i < pixels.size(); i += 4) EXPECT_EQ(pixels[i], 255);
    EXPECT_FALSE(platform::capture_screen_rgba(0, 0, 0, 5, pixels));
}

} // namespace
