// The process-wide X error handler: errors about other clients' windows
// are logged, not fatal.

// platform.h first: Xlib defines macros (None, Status, ...) that would
// change its enumerations.
#include "platform/platform.h"

#include <X11/Xlib.h>
// For the display's resource id base and mask (the range of ids this
// client allocates), which Xlib.h keeps private.
#include <X11/Xlibint.h>

#include "base/context.h"

namespace platform {

namespace {

using X_Error_Handler = int (*)(Display*, XErrorEvent*);
X_Error_Handler previous_handler = nullptr;
bool installed = false;

bool own_resource(Display* display, XID id) {
    return (id & ~display->resource_mask) == display->resource_base;
}

int x_error_handler(Display* display, XErrorEvent* error) {
    const bool window_error = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (window_error && !own_resource(display, error->resourceid)) {
        char text[128] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        LOG_WARN("X error ignored: %s (request %d) about window 0x%lx of another client", text,
                 int(error->request_code), (unsigned long)error->resourceid);
        return 0;
    }
    return previous_handler ? previous_handler(display, error) : 0;
}

} // namespace

void install_x_error_handler() {
    if (installed) return;
    installed = true;
    previous_handler = XSetErrorHandler(x_error_handler);
}

} // namespace platform
