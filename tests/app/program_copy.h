#pragma once
// A copy of the program in a folder of its own, as a user copies or
// installs it: the executable and, beside it or where an install puts it,
// the VDB module that was built beside the original. Each file is a hard
// link where the file system allows one, else a copy. Shared by the
// process tests and the export benchmark.

#include <filesystem>
#include <string>

#include "vdb/bridge_module.h"

namespace test_support {

enum class Module_Place { Beside, Installed, None };

// Places `program` at `exe` and its module as `where` says; the error's
// text, or empty when every file is in place.
inline std::string place_program(const std::string& program, const std::string& exe,
                                 Module_Place where = Module_Place::Beside) {
    namespace fs = std::filesystem;
    auto place = [](const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        fs::create_hard_link(from, to, error);
        if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        return error ? from.string() + " -> " + to.string() + ": " + error.message() : std::string();
    };
    std::string error = place(program, exe);
    if (!error.empty() || where == Module_Place::None) return error;
    const fs::path module = fs::path(program).parent_path() / vdb::VDB_BRIDGE_MODULE_FILE;
    const fs::path folder = fs::path(exe).parent_path();
    return place(module, where == Module_Place::Beside ? folder / vdb::VDB_BRIDGE_MODULE_FILE
                                                       : (folder / vdb::VDB_BRIDGE_INSTALLED_MODULE).lexically_normal());
}

} // namespace test_support
