#pragma once
// What start-up reads from the command line: the splash switch, the project
// to open and the batch conversion to read-only. Options are compared
// exactly; there is no option parser.

#include <span>
#include <string>

#include "app/core/project.h"

namespace app {

inline constexpr const char* PROJECT_EXTENSION = ".mrv";

// An argument (the program path included) equals "--nosplash".
bool has_nosplash_argument(std::span<const std::string> args);
// The first argument after the program path that does not begin with "-"
// and ends with ".mrv" in any letter case; empty when none does. The
// argument after one beginning with "--export" (the export's output
// folder) is never taken; with such an argument, a first other argument
// not beginning with "-" is the project whatever its extension.
std::string find_project_argument(std::span<const std::string> args);
// The first argument after the program path is "--convert-to-read-only".
bool is_read_only_conversion(std::span<const std::string> args);
// Rewrites every project named after "--convert-to-read-only" with the
// read-only flag (atomically: a failed write leaves the file as it was),
// logging each file's outcome, then "Done. Exiting...". Nothing stops it:
// a file that does not load or save is logged and the next one is taken. A
// file whose reading left items out is not rewritten (the rewrite would
// drop them for good); the log says what was left out. Returns the number
// of files not converted; the program exits with 1 when it is not 0.
int64_t convert_projects_to_read_only(std::span<const std::string> args, const Project_Options& options = {});

} // namespace app
