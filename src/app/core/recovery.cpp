// The recovery file: interval autosave, the start-up question, removal at a
// clean exit.

#include "app/core/recovery.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>
#include <system_error>
#include <vector>

#include "base/context.h"
#include "platform/platform.h"

namespace app {

std::string recovery_filepath(const Config& config) {
    const std::string& folder = state_folder(config);
    if (folder.empty()) return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(folder) / RECOVERY_FILE_NAME, error);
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

bool start_recovery(Config& config) {
    config.owns_recovery_file = false;
    if (config.commandline_export) return false;
    if (should_offer_recovery(config)) return true;
    config.owns_recovery_file = true;
    return false;
}

void check_recovery(Config& config, const Recovery_Ops& ops) {
    if (config.recovery_autosave_interval <= 0 || config.recovery_question_open || config.commandline_export ||
        !config.owns_recovery_file)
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

namespace {

// Renames the recovery file that failed to load to the first free name of
// "recovery.mrv-recover.failed", "...failed-2", ...; false when it could not
// be moved.
bool move_failed_recovery_file(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (int n = 1; n <= 100; n++) {
        std::string name = FAILED_RECOVERY_FILE_NAME;
        if (n > 1) name += "-" + std::to_string(n);
        std::string aside = (folder / name).string();
        std::error_code error;
        if (std::filesystem::exists(aside, error) || error) continue;
        // link + unlink instead of rename: a name taken meanwhile is never replaced.
        if (::link(path.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) continue;
            // Folders without hard links: rename, the name was free just now.
            if (::rename(path.c_str(), aside.c_str()) != 0) break;
        } else {
            ::unlink(path.c_str());
        }
        LOG_WARN("The recovery file could not be loaded; it was moved to %s", aside.c_str());
        return true;
    }
    LOG_ERROR("The recovery file %s could not be loaded nor moved aside; it is left as it is", path.c_str());
    return false;
}

} // namespace

void open_recovery_file(Config& config, const Recovery_Ops& ops, int button) {
    bool owned = !config.commandline_export;
    if (button == int(Recovery_Answer::Load)) {
        std::string path = recovery_filepath(config);
        // The project loaded from the recovery file must not be saved back
        // into it: it takes the path of the project the file was written
        // from, or none, and the next save asks for a file name.
        const bool missing = path.empty() || !platform::file_exists(path);
        // Opening records the file among the recent projects and as the
        // last project folder, like any file; but the recovery file is
        // rewritten by every autosave and removed at a clean exit, so a
        // recent entry would later open some other session's work (and be
        // saved back into a file that disappears). Both are put back.
        const std::vector<std::string> recent = config.recent_projects;
        const std::string last_folder = config.last_directories[size_t(Last_Directory_Type::Project)];
        const bool loaded = !missing && ops.open_project && ops.open_project(ops.data, path);
        if (loaded) {
            config.recent_projects = recent;
            config.last_directories[size_t(Last_Directory_Type::Project)] = last_folder;
        }
        const bool cleared = missing || loaded;
        if (cleared && ops.mark_recovered) ops.mark_recovered(ops.data);
        if (loaded) config.recovered_project_unsaved = true;
        // A file that did not load is the user's only copy of that session:
        // autosave must not write the template project over it.
        if (!cleared && !move_failed_recovery_file(path)) owned = false;
    }
    config.owns_recovery_file = owned;
    if (config.recovery_question_open) {
        config.recovery_autosave_interval = config.saved_autosave_interval;
        config.recovery_question_open = false;
    }
}

void recovered_project_saved(Config& config) { config.recovered_project_unsaved = false; }

bool keep_unsaved_work_for_recovery(Config& config, const Recovery_Ops& ops) {
    if (config.commandline_export || !config.owns_recovery_file || !ops.dump_project) return false;
    const std::string path = recovery_filepath(config);
    if (path.empty() || !ops.dump_project(ops.data, path)) {
        LOG_ERROR("Unsaved changes could not be kept in the recovery file %s", path.c_str());
        return false;
    }
    config.unsaved_work_in_recovery_file = true;
    LOG_INFO("Unsaved changes kept in %s for the next start", path.c_str());
    return true;
}

void remove_recovery_file(const Config& config) {
    // A command-line export never wrote it: a file there belongs to a
    // crashed interactive session and is offered at the next start.
    if (config.commandline_export || !config.owns_recovery_file) return;
    std::string path = recovery_filepath(config);
    if (path.empty()) return;
    if (config.recovered_project_unsaved) {
        LOG_INFO("Keeping %s: the recovered project was never saved", path.c_str());
        return;
    }
    if (config.unsaved_work_in_recovery_file) {
        LOG_INFO("Keeping %s: it holds the unsaved changes of this session", path.c_str());
        return;
    }
    LOG_INFO("Removing %s", path.c_str());
    std::error_code error;
    std::filesystem::remove(path, error);
}

} // namespace app
