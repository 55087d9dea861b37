#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
// The shapes layer with the shape surfaces as the shadow term of the lighting volume.

#define RAYMARCHER_SDF_L3
#include "shaders/Rendering/Includes/raytrace_raymarch_SDF.glinc"
