// Writes the plume project the export benchmarks compare against another
// simulator's smoke set-up: a cube of N^3 voxels of 12.8 m / N, the
// default project's sphere emitter centred at 0.2 of the width above the
// floor with a radius of 1/8 of the width, and an Export: VDB node of
// 120 frames (2 s at the default 60 Hz). Everything else is the default
// project's; with --all-grids the node writes every grid it offers
// (density, temperature, fuel, flames, velocity), not the default's; with
// --frames F it writes F frames (large grids, shorter runs); with
// --turbulence the Simulation node's advection and smoke turbulence are on
// (a run that carries the turbulence coordinates).
//   write_plume_project <N> <output.mrv> [--all-grids] [--frames F] [--turbulence]
// Then: mirevale --nosplash <output.mrv> --export-vdb <folder>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/default_project.h"
#include "graph/node_export_vdb.h"
#include "graph/node_shape_primitive.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"

int main(int argc, char** argv) {
    bool all_grids = false, turbulence = false, usage = argc < 3;
    long frames = 120;
    for (int i = 3; i < argc && !usage; i++) {
        if (std::strcmp(argv[i], "--all-grids") == 0) all_grids = true;
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--turbulence") == 0) turbulence = true;
        else usage = true;
    }
    const long n = usage ? 0 : std::strtol(argv[1], nullptr, 10);
    if (n < 32 || n > 1024 || n % 32 != 0 || frames < 1 || frames > 100000) {
        std::fprintf(stderr,
                     "usage: %s <voxels per side: a multiple of 32, 32 to 1024> <output.mrv> [--all-grids] "
                     "[--frames <1 to 100000>] [--turbulence]\n",
                     argv[0]);
        return 2;
    }
    graph::init_globals();
    graph::init_registry();
    app::Project* project = app::build_default_project();
    constexpr double width = 12.8;
    for (graph::Node* node : project->graph->nodes) {
        if (auto* sim = graph::node_try_cast<graph::Node_Simulation>(node)) {
            for (int i = 0; i < 3; ++i) sim->num_voxels[i].value = sim->requested_num_voxels[i].value = double(n);
            sim->voxel_size = sim->requested_voxel_size = width / double(n);
            if (turbulence) {
                sim->turbulence_advection = 30;
                sim->turbulence_smoke = 50;
            }
        } else if (auto* sphere = graph::node_try_cast<graph::Node_Shape_Primitive>(node)) {
            // The domain's zero point is its floor's centre.
            sphere->position = {0, 0, 0.2 * width};
            sphere->sphere_radius = width / 8;
        } else if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node)) {
            vdb->num_frames.value = double(frames);
            if (all_grids)
                vdb->export_density = vdb->export_temperature = vdb->export_fuel = vdb->export_flames =
                    vdb->export_velocity = true;
        }
    }
    bool written = app::dump_project(*project, argv[2]);
    app::delete_project(project);
    graph::fini_registry();
    if (!written) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
