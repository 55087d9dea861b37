// Mirevale's entry point: start-up in its fixed order, the main loop, and
// shutdown in its fixed order.

#include "app/app.h"
#include "logging/logging.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream gets /dev/null.
    platform::take_standard_handles();
    platform::set_args(argc, argv);

    logging::init_loggers(platform::get_app_directory());
    base::context().assertion_failure_proc = app::fatal_error_handler;
    LOG_INFO("Version: %s", app::VERSION_TEXT);

    LOG_INFO("Exiting...");
    return 0;
}
