/*
 * Answers start-up's questions about the command line straight from the argument list, without
 * building a parsed form of it. The project search makes one pass for an argument with the project
 * extension and, when an export was asked for, a second one that accepts other names too. The
 * batch conversion loads a project, sets its read-only flag, writes it back to the same path and
 * deletes it from memory before it takes the next path.
 */
#include "app/core/commandline.h"

#include <cctype>
#include <string_view>

#include "app/core/project.h"
#include "base/context.h"
#include "serialize/format.h"

namespace app {

bool has_nosplash_argument(std::span<const std::string> args) {
    for (const std::string& a : args)
        if (a == "--nosplash") return true;
    return false;
}

namespace {

bool ends_with_project_extension(std::string_view a) {
    const std::string_view extension = PROJECT_EXTENSION;
    if (a.size() < extension.size()) return false;
    const std::string_view tail = a.substr(a.size() - extension.size());
    // Just the argument's characters are lowered, so PROJECT_EXTENSION has to be in lower case:
    // "a.MRV" matches ".mrv". The cast keeps negative char values away from std::tolower, which
    // does not accept them.
    for (size_t i = 0; i < tail.size(); i++)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != extension[i]) return false;
    return true;
}

} // namespace

std::string find_project_argument(std::span<const std::string> args) {
    bool exporting = false;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a.starts_with("--export")) {
            // The command-line export's output folder is never the project.
            exporting = true;
            // Steps over the folder, so "--export out.mrv a.mrv" gives a.mrv. When nothing follows
            // the option, the index passes the end and the loop stops.
            i++;
            continue;
        }
        if (a.starts_with("-")) continue;
        if (ends_with_project_extension(a)) return a;
    }
    if (!exporting) return {};
    // An export names the project it exports: any other argument is taken
    // as the project, so a misnamed one is refused instead of exporting
    // the built-in default project.
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a.starts_with("--export")) {
            i++;
            continue;
        }
        if (!a.empty() && !a.starts_with("-")) return a;
    }
    return {};
}

bool is_read_only_conversion(std::span<const std::string> args) {
    return args.size() >= 2 && args[1] == "--convert-to-read-only";
}

int64_t convert_projects_to_read_only(std::span<const std::string> args, const Project_Options& options) {
    int64_t failed = 0;
    for (size_t i = 2; i < args.size(); i++) {
        const std::string& path = args[i];
        LOG_INFO("Converting %s..", path.c_str());
        Project_Load load = load_project_from_file(path, options);
        if (!load.project) {
            LOG_INFO("Failed to load project (%s): %s", path.c_str(),
                     std::string(serialize::reader_error_name(load.error)).c_str());
            failed++;
            continue;
        }
        std::string warning = project_load_warning(load);
        if (!warning.empty()) {
            LOG_INFO("Not converting project (%s), the file is left as it was: %s", path.c_str(), warning.c_str());
            delete_project(load.project);
            failed++;
            continue;
        }
        load.project->settings.read_only = true;
        // The result is kept in a variable because the project is deleted before the outcome is
        // counted.
        bool written = dump_project(*load.project, path);
        if (!written) LOG_INFO("Failed to dump project (%s)", path.c_str());
        delete_project(load.project);
        if (written) LOG_INFO("Sucessfully converted project (%s)", path.c_str());
        else failed++;
    }
    LOG_INFO("Done. Exiting...");
    return failed;
}

} // namespace app
