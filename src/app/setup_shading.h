#pragma once
// The per-frame fill of the shading uniforms from the Shading, Scene,
// Simulation and Render nodes, the project settings and the render quality
// in use. Percentages become factors (x 0.01), the two smoke colours are
// linearised (RGB ^ 2.2), and the quality fields all come from one quality
// record: the project's export quality while exporting, the viewport's
// otherwise.

#include "app/project.h"
#include "graph/node_capture.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_simulation.h"
#include "simulator/shading_uniforms.h"

namespace app {

struct Shading_Sources {
    // A missing node leaves its fields as the previous frame set them.
    const graph::Node_Shading* shading = nullptr;
    const graph::Node_Scene* scene = nullptr;
    const graph::Node_Simulation* simulation = nullptr;
    const graph::Node_Capture* capture = nullptr;
    const Project_Settings* project = nullptr;
    const Render_Quality_Settings* quality = nullptr; // the quality in use
    bool exporting = false;
    // The settings block's checkerboard flag (quality and Volume node).
    bool checkerboard = false;
    double time_in_seconds = 0;
};

// Rewrites every field but the camera's six (the camera set-up writes
// those); frame_oddness flips from its previous value.
void fill_shading_uniforms(simulator::Shading_Uniforms& out, const Shading_Sources& in);

} // namespace app
