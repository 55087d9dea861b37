#pragma once
// The update check: the external updater beside the executable is asked at
// start-up whether an update exists ("/quickcheck /justcheck", exit code 2
// means yes). The program never downloads anything itself; updating means
// starting the updater and quitting. Installs without an updater (every
// Linux install) simply have no update.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/config.h"

namespace app {

// The updater and its client data file, beside the executable.
inline constexpr const char* UPDATER_FILE_NAME = "mirevale-updater";
inline constexpr const char* UPDATER_DATA_FILE_NAME = "mirevale-updater.dat";
// The longest the start-up waits for the updater's answer.
inline constexpr int64_t UPDATER_TIMEOUT_MS = 30'000;

// The popup offering the update.
inline constexpr const char* UPDATE_POPUP_TITLE = "Update Available";
inline constexpr const char* UPDATE_POPUP_MESSAGE = "A new version of Mirevale is available";
inline constexpr const char* UPDATE_POPUP_DETAIL = "Would you like to update now?";
inline constexpr const char* UPDATE_POPUP_ICON = "popup_warning";
inline constexpr const char* UPDATE_POPUP_BUTTONS[] = {"Update", "Dismiss"};
enum class Update_Answer : int { Update = 0, Dismiss = 1 };

// `folder` joined with `file_name`, without doubling a trailing separator.
std::string app_file_path(std::string_view folder, std::string_view file_name);

// Asks the updater. False, silently, when the updater or its data file is
// missing; false with "Failed to launch process" when it cannot be started;
// false with a warning when it does not answer within `timeout_ms` (it is
// then stopped). True exactly when it exits with code 2.
bool update_available(std::string_view app_folder, int64_t timeout_ms = UPDATER_TIMEOUT_MS);

// Start-up: runs the check, stores the result in `config.update_available`
// and returns whether the popup is to be queued (an update exists and this
// version's popup has not been answered yet).
bool check_for_updates(Config& config, int64_t timeout_ms = UPDATER_TIMEOUT_MS);

// Starts the updater without arguments and without waiting; writes
// "updater <0 or error>" to standard output. True when it started.
bool launch_updater(std::string_view app_folder);

// The popup's callback: "Update" launches the updater and sets `*quit` so
// the main loop ends and the normal shutdown runs; every answer records the
// version, so the popup does not come back for it.
void update_check_callback(Config& config, int button, bool* quit);

} // namespace app
