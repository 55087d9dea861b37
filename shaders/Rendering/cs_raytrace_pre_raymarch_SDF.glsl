#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
// The shape accelerator: per quarter-resolution pixel, how far from the box
// entry the first shown shape begins, in all four channels (1e9: none).

#define RAYMARCHER_SDF_PRE
#include "shaders/Rendering/Includes/raytrace_raymarch_SDF.glinc"
