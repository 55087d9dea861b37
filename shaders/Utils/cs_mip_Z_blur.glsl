#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Scattering blur of a lighting mip level along Z.
#define BLUR_AXIS ivec3(0, 0, 1)
// The last pass keeps the ambient term of Mip0_Ext in x.
#define BLUR_KEEPS_AMBIENT
#include "shaders/Utils/mip_blur.glinc"
