#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
#define RAYMARCHER_LIGHTWEIGHT
#define RAYMARCHER_SIM_COMBUSTION
#include "shaders/Rendering/Includes/raytrace_raymarch_unlit.glinc"
