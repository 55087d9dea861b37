/*
 * Finds the windows one process shows by asking the X server as a separate client. open() has to
 * succeed first; viewable_windows_of() then walks the root window's direct children, skips those
 * not viewable and keeps those whose process id, read by window_pid(), matches. The connection is
 * held as a void pointer and closed by the destructor.
 */
#include "x_windows.h"

// Last: Xlib's macros (None, Bool, Status ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace test_x {

namespace {

// A window gone between the listing and the question is no error here.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

bool window_pid(Display* d, Window w, Atom pid_atom, unsigned long& pid) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data) != Success)
        return false;
    // A window without the property also reports Success, but with no type and no items.
    const bool found = data && type == XA_CARDINAL && format == 32 && count == 1;
    // Xlib hands out 32-bit format items as longs, even where a long has 64 bits.
    if (found) pid = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return found;
}

} // namespace

Display_Watch::~Display_Watch() {
    if (display) XCloseDisplay(static_cast<Display*>(display));
}

bool Display_Watch::open() {
    display = XOpenDisplay(nullptr);
    // The handler is process-wide; Xlib's default one would end the program.
    if (display) XSetErrorHandler(ignore_errors);
    return display != nullptr;
}

std::vector<Shown_Window> Display_Watch::viewable_windows_of(pid_t pid) const {
    std::vector<Shown_Window> shown;
    Display* d = static_cast<Display*>(display);
    if (!d) return shown;
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return shown;
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        unsigned long owner = 0;
        if (!window_pid(d, children[i], pid_atom, owner) || owner != static_cast<unsigned long>(pid)) continue;
        shown.push_back({attributes.width, attributes.height});
    }
    if (children) XFree(children);
    return shown;
}

} // namespace test_x
