#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// The display copy of the field at simulation resolution (or, with a
// separately advected upscaled field bound, at its resolution).

#include "shaders/Rendering/Includes/masking.glinc"
