// The recovery file: interval autosave, the start-up question, removal at a
// clean exit.

#include "app/recovery.h"

#include <filesystem>
#include <system_error>

#include "base/context.h"
#include "platform/platform.h"

namespace app {

std::string recovery_filepath(const Config& config) {
    if (config.app_folder.empty()) return {};
    std::error_code error;
    std::filesystem::path path =
        std::filesystem::absolute(std::filesystem::path(config.app_folder) / RECOVERY_FILE_NAME, error);
    if (error) return {};
    return path.lexically_normal().string();
}

bool has_export_argument(std::span<const std::string> args) {
    for (size_t i = 1; i < args.size(); i++)
        if (args[i].starts_with("--export")) return true;
    return false;
}

bool should_offer_recovery(const Config& config) {
    if (config.commandline_export) return false;
    std::string path = recovery_filepath(config);
    return !path.empty() && platform::file_exists(path);
}

void check_recovery(Config& config, const Recovery_Ops& ops) {
    if (config.recovery_autosave_interval <= 0 || config.recovery_question_open || config.commandline_export)
        return;
    double now = ops.now ? ops.now(ops.data) : platform::unix_time_seconds();
    if (now - config.last_autosave_time < config.recovery_autosave_interval) return;
    config.last_autosave_time = now;
    std::string path = recovery_filepath(config);
    if (path.empty() || !ops.dump_project) return;
    // A failure is retried one interval later.
    if (!ops.dump_project(ops.data, path)) LOG_WARN("Could not write the recovery file %s", path.c_str());
}

void begin_recovery_question(Config& config) {
    if (config.recovery_question_open) return;
    config.saved_autosave_interval = config.recovery_autosave_interval;
    config.recovery_autosave_interval = 0;
    config.recovery_question_open = true;
}

void open_recovery_file(Config& config, const Recovery_Ops& ops, int button) {
    if (button == int(Recovery_Answer::Load)) {
        std::string path = recovery_filepath(config);
        // The project loaded from the recovery file must not be saved back
        // into it: without a path the next save asks for a file name.
        bool cleared = path.empty() || !platform::file_exists(path) ||
                       (ops.open_project && ops.open_project(ops.data, path));
        if (cleared && ops.clear_project_path) ops.clear_project_path(ops.data);
    }
    if (config.recovery_question_open) {
        config.recovery_autosave_interval = config.saved_autosave_interval;
        config.recovery_question_open = false;
    }
}

void remove_recovery_file(const Config& config) {
    // A command-line export never wrote it: a file there belongs to a
    // crashed interactive session and is offered at the next start.
    if (config.commandline_export) return;
    std::string path = recovery_filepath(config);
    if (path.empty()) return;
    LOG_INFO("Removing %s", path.c_str());
    std::error_code error;
    std::filesystem::remove(path, error);
}

} // namespace app
