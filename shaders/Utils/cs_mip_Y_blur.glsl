#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Scattering blur of a lighting mip level along Y.
#define BLUR_AXIS ivec3(0, 1, 0)
#include "shaders/Utils/mip_blur.glinc"
