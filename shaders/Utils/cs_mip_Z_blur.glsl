#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// Scattering blur of a lighting mip level along Z.
#define BLUR_AXIS ivec3(0, 0, 1)
// The last pass keeps the ambient term of Mip0_Ext in x.
#define BLUR_KEEPS_AMBIENT
#include "shaders/Utils/mip_blur.glinc"
