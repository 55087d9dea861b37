// Reading the desktop's pixels from the X11 root window.

// platform.h first: Xlib defines macros (None, Status, ...) that would
// change its enumerations.
#include "platform/platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// The byte of `pixel` under `mask`, scaled to 0..255.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    unsigned long max = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

// Xlib's default handler ends the process on any protocol error; a failed
// read must only give the plain background.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

} // namespace

bool capture_screen_rgba(int x, int y, int width, int height, std::vector<uint8_t>& out) {
    if (width <= 0 || height <= 0) return false;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    auto previous_handler = XSetErrorHandler(ignore_x_error);
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    bool ok = XGetWindowAttributes(display, root, &attributes) != 0;

    out.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    // Only the part of the rectangle that lies on the screen can be read.
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = ok ? std::min(x + width, attributes.width) : x0;
    int y1 = ok ? std::min(y + height, attributes.height) : y0;
    if (ok && x1 > x0 && y1 > y0) {
        XImage* image = XGetImage(display, root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
        if (image) {
            for (int row = y0; row < y1; row++) {
                for (int col = x0; col < x1; col++) {
                    unsigned long pixel = XGetPixel(image, col - x0, row - y0);
                    uint8_t* p = &out[(size_t(row - y) * size_t(width) + size_t(col - x)) * 4];
                    p[0] = channel(pixel, image->red_mask);
                    p[1] = channel(pixel, image->green_mask);
                    p[2] = channel(pixel, image->blue_mask);
                }
            }
            XDestroyImage(image);
        } else {
            ok = false;
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous_handler);
    XCloseDisplay(display);
    return ok;
}

} // namespace platform
