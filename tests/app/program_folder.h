#pragma once
// A folder of its own for runs of the mirevale program: a fresh temporary
// folder holding a link to the executable (a copy where a link cannot be
// made), so the run's config.ini, log, recovery file and export sentinel
// land there. The program runs on SDL's offscreen driver.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef MV_MIREVALE_EXE
#error "MV_MIREVALE_EXE names the program's executable"
#endif

namespace test_support {

struct Program_Folder {
    std::string folder, exe;
    std::string error; // why it could not be made; empty when made
};

// `pattern` is a mkdtemp pattern ("/tmp/mv-run-XXXXXX").
inline Program_Folder make_program_folder(std::string pattern) {
    Program_Folder made;
    if (!mkdtemp(pattern.data())) {
        made.error = "no temporary folder";
        return made;
    }
    made.folder = pattern;
    made.exe = made.folder + "/mirevale";
    std::error_code error;
    std::filesystem::create_hard_link(MV_MIREVALE_EXE, made.exe, error);
    if (error) std::filesystem::copy_file(MV_MIREVALE_EXE, made.exe, error);
    if (error) made.error = error.message();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return made;
}

} // namespace test_support
