// The windows a process shows on the X display, seen from another client
// (as a user sees them): for start-up's hand-over from the splash screen to
// the main window. Xlib stays inside x_windows.cpp, its macros (None, Bool
// ...) clash with the program's names.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace test_x {

struct Shown_Window {
    int32_t width = 0, height = 0;
};

struct Display_Watch {
    void* display = nullptr;

    Display_Watch() = default;
    Display_Watch(const Display_Watch&) = delete;
    Display_Watch& operator=(const Display_Watch&) = delete;
    ~Display_Watch();

    // Connects to $DISPLAY; false when there is none.
    bool open();
    // The top-level windows of process `pid` (by their _NET_WM_PID) that
    // are mapped and viewable now, with their sizes.
    std::vector<Shown_Window> viewable_windows_of(pid_t pid) const;
};

} // namespace test_x
