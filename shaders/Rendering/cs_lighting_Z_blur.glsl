#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Blur of the lighting volume along Z.
#define BLUR_AXIS ivec3(0, 0, 1)
#include "shaders/Rendering/lighting_blur.glinc"
