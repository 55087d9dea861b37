// The update check through the external updater.

#include "app/core/update.h"

#include <cstdio>
#include <vector>

#include "app/core/app.h"
#include "base/context.h"
#include "platform/platform.h"

namespace app {

// Adds a slash only where one is needed: "/a" and "/a/" both give "/a/name", while an empty folder
// gives the bare name.
std::string app_file_path(std::string_view folder, std::string_view file_name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += file_name;
    return path;
}

// Blocks for up to the timeout while the updater runs. Missing files, a failed launch, a timeout
// and any exit code but 2 all count as no update.
bool update_available(std::string_view app_folder, int64_t timeout_ms) {
    std::string updater = app_file_path(app_folder, UPDATER_FILE_NAME);
    std::string data = app_file_path(app_folder, UPDATER_DATA_FILE_NAME);
    if (!platform::file_exists(updater) || !platform::file_exists(data)) return false;

    const std::vector<std::string> argv = {updater, "/quickcheck", "/justcheck"};
    platform::Process process;
    platform::Spawn_Options options;
    options.search_path = false;
    if (!platform::process_spawn(argv, options, process)) {
        LOG_ERROR("Failed to launch process");
        return false;
    }
    // Starts at a value that cannot be taken for the updater's "update found" code, 2.
    int exit_code = -1;
    platform::Wait_Result result = platform::process_wait(process, timeout_ms, &exit_code);
    if (result == platform::Wait_Result::Timed_Out) {
        platform::process_kill(process);
        LOG_WARN("The updater gave no answer within %lld ms; it was stopped", (long long)timeout_ms);
        return false;
    }
    return result == platform::Wait_Result::Exited && exit_code == 2;
}

// The config gets the plain result, while the return value is narrower: it is false once the
// question has been answered under this same VERSION_TEXT.
bool check_for_updates(Config& config, int64_t timeout_ms) {
    config.update_available = update_available(config.app_folder, timeout_ms);
    return config.update_available && config.last_update_available_version != VERSION_TEXT;
}

bool launch_updater(std::string_view app_folder) {
    const std::vector<std::string> argv = {app_file_path(app_folder, UPDATER_FILE_NAME)};
    platform::Process process;
    platform::Spawn_Options options;
    options.search_path = false;
    bool started = platform::process_spawn(argv, options, process);
    // Nobody waits for this process, unlike the check above, so its handle is given up here.
    if (started) platform::process_detach(process);
    else LOG_WARN("The updater %s could not be started", argv[0].c_str());
    return started;
}

void update_check_callback(Config& config, int button, bool* quit) {
    if (button == int(Update_Answer::Update)) {
        LOG_DEBUG("Running updates");
        launch_updater(config.app_folder);
        if (quit) *quit = true;
    }
    // Stored for every button, so declining also keeps check_for_updates from returning true again
    // until VERSION_TEXT changes.
    config.last_update_available_version = VERSION_TEXT;
}

} // namespace app
