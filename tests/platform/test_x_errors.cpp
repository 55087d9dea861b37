// The X error handler against a real X server (Xvfb): a BadWindow about
// another client's destroyed window is logged and survived; one about this
// client's own window still reaches the handler installed before.

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/log_capture.h"

// Last: Xlib's macros (None, Bool, Status ...) would break the headers above.
#include <X11/Xlib.h>

namespace {

int earlier_handler_calls = 0;
int earlier_handler(Display*, XErrorEvent*) {
    earlier_handler_calls++;
    return 0;
}

// A window created and destroyed by `owner`: its id now names nothing.
Window destroyed_window(Display* owner) {
    Window w = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 10, 10, 0, 0, 0);
    XSync(owner, False);
    XDestroyWindow(owner, w);
    XSync(owner, False);
    return w;
}

TEST(X_Error_Handler, ErrorsAboutOtherClientsWindowsAreLoggedOwnOnesGoToTheEarlierHandler) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display (xvfb-run)";
    Display* other_client = XOpenDisplay(nullptr);
    ASSERT_NE(other_client, nullptr);
    XSetErrorHandler(earlier_handler);
    platform::install_x_error_handler();

    const Window gone_elsewhere = destroyed_window(other_client);
    {
        test_support::Log_Capture log;
        XWindowAttributes attributes;
        EXPECT_EQ(XGetWindowAttributes(display, gone_elsewhere, &attributes), 0);
        XSync(display, False);
        EXPECT_EQ(earlier_handler_calls, 0);
        bool logged = false;
        for (const std::string& m : log.messages())
            logged = logged || (m.starts_with("X error ignored: BadWindow") && m.find("of another client") != m.npos);
        EXPECT_TRUE(logged);
    }

    const Window gone_here = destroyed_window(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, gone_here, &attributes);
    XSync(display, False);
    EXPECT_EQ(earlier_handler_calls, 1) << "an error about this client's own window is not hidden";

    XCloseDisplay(other_client);
    XCloseDisplay(display);
}

} // namespace
