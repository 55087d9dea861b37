#pragma once
// The built-in default project: what a new project starts from when no
// template is set. A complete project file shipped as
// examples/default_project.mrv and embedded in the program at build time;
// it is authored by `build_default_project` and written with the project
// writer (the mirevale-write-default-project tool).
//
// The scene: a sphere emitter in a Simulation domain (64 x 64 x 128 voxels
// of 0.2 m), its Volume, Shading with a point light, Ground, Skybox and
// Scene, a Camera and a Render node, and an Export: Image (a 256 x 256 PNG
// sequence of 24 frames, the Render node's RGBA) and an Export: VDB node
// (24 frames of the Volume) linked in.

#include <cstdint>
#include <span>

#include "app/core/project.h"

namespace app {

// The embedded file.
std::span<const uint8_t> default_project_image();

// Reads the embedded file with the project reader.
Project_Load load_default_project(const Project_Options& options = {});

// The scene above, built node by node (the file's source).
Project* build_default_project(const Project_Options& options = {});

} // namespace app
