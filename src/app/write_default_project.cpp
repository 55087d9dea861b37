// Writes the built-in default project (the scene `build_default_project`
// makes) with the project writer:
//   mirevale-write-default-project examples/default_project.mrv
// The program embeds that file; rerun this after changing the scene.

#include <cstdio>

#include "app/core/default_project.h"
#include "graph/registry.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.mrv>\n", argv[0]);
        return 2;
    }
    graph::init_globals();
    graph::init_registry();
    app::Project* project = app::build_default_project();
    bool written = app::dump_project(*project, argv[1]);
    app::delete_project(project);
    graph::fini_registry();
    if (!written) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
