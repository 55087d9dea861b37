#pragma once
// A folder of its own for runs of the mirevale program: a fresh temporary
// folder holding the program and its VDB module as a user copies them
// (program_copy.h), so the run's config.ini, log, recovery file and export
// sentinel land there. The program runs on SDL's offscreen driver.

#include <cstdlib>
#include <string>

#include "program_copy.h"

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
    made.error = place_program(MV_MIREVALE_EXE, made.exe);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return made;
}

} // namespace test_support
