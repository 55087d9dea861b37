#pragma once
// The application shell: start-up, the frame callbacks and shutdown.

#include <string_view>

#include "base/context.h"

namespace app {

constexpr int VERSION[4] = {0, 7, 5, 11};
constexpr const char* VERSION_TEXT = "0.7.5.11";

// The main thread's assertion-failure procedure: shows "Fatal Error" with
// "A fatal error occurred:\n<prefix>: <message>\nat <location>", then ends
// the process through the default handler (stderr line, abnormal end).
// Nothing of the shutdown runs.
[[noreturn]] void fatal_error_handler(std::string_view prefix, std::string_view message,
                                      const base::Source_Location& location);

// The message-box text of a fatal error.
std::string fatal_error_text(std::string_view prefix, std::string_view message, const base::Source_Location& location);

} // namespace app
