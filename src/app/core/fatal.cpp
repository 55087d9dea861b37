/*
 * Turns a fatal error's prefix, message and source location into one text, shows it in a message
 * box, then hands the same arguments to the base library's default failure procedure.
 */
#include "app/core/app.h"

#include "platform/platform.h"

namespace app {

std::string fatal_error_text(std::string_view prefix, std::string_view message, const base::Source_Location& location) {
    // Neither view has to end in a zero byte, so `%.*s` gets each length.
    return base::format("A fatal error occurred:\n%.*s: %.*s\nat %s", int(prefix.size()), prefix.data(),
                        int(message.size()), message.data(), base::format_location(location).c_str());
}

void fatal_error_handler(std::string_view prefix, std::string_view message, const base::Source_Location& location) {
    platform::message_box("Fatal Error", fatal_error_text(prefix, message, location), platform::Message_Box_Type::Ok);
    base::default_assertion_failure_proc(prefix, message, location);
}

} // namespace app
