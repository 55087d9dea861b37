#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The Gaussian blur along the column.

#include "shaders/Rendering/Includes/gaussian_blur.glinc"

void main() { gaussian_blur(ivec2(0, 1)); }
