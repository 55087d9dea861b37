#pragma once
// The shipped default project made tiny for runs under a software
// renderer: a 32^3 domain, a 64 x 36 image sequence and a VDB series of
// three frames each, the low export quality. Shared by the process test
// and the export benchmark.

#include <string>

#include "app/core/default_project.h"
#include "graph/node_camera.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_simulation.h"

namespace test_support {

// Makes `project`'s domain, images and frame counts tiny (its other values
// stay as they are).
inline void make_export_tiny(app::Project& project) {
    for (graph::Node* node : project.graph->nodes) {
        if (auto* sim = graph::node_try_cast<graph::Node_Simulation>(node)) {
            for (int i = 0; i < 3; ++i) sim->num_voxels[i].value = sim->requested_num_voxels[i].value = 32;
            sim->voxel_size = sim->requested_voxel_size = 0.4;
        } else if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(node)) {
            image->sizes.sprite_size.v[0].value = 64;
            image->sizes.sprite_size.v[1].value = 36;
            image->unbounded_num_frames.value = 3;
        } else if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node)) {
            vdb->num_frames.value = 3;
        } else if (auto* camera = graph::node_try_cast<graph::Node_Camera>(node)) {
            camera->display_resolution.v[0].value = 64;
            camera->display_resolution.v[1].value = 36;
        }
    }
}

// Writes the project to `path`; false when it could not be made.
inline bool write_tiny_export_project(const std::string& path) {
    app::Project_Load load = app::load_default_project();
    if (!load.project) return false;
    app::Project& project = *load.project;
    project.settings.export_quality = app::render_quality_preset(app::Render_Quality_Preset_Type::Low);
    make_export_tiny(project);
    bool written = app::dump_project(project, path);
    app::delete_project(load.project);
    return written;
}

} // namespace test_support
