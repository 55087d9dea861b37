#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Blur of the lighting volume along X.
#define BLUR_AXIS ivec3(1, 0, 0)
#include "shaders/Rendering/lighting_blur.glinc"
