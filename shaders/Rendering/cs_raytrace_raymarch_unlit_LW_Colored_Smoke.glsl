#version 440 core
// A build may set its own work-group shape (a balanced build's, see
// shaders/Common/balanced.glinc).
#ifndef WORK_GROUP_X
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif
#define RAYMARCHER_LIGHTWEIGHT
#define RAYMARCHER_SIM_COLORED_SMOKE
#include "shaders/Rendering/Includes/raytrace_raymarch_unlit.glinc"
