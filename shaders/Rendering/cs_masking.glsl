#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// The display copy of the field at simulation resolution (or, with a
// separately advected upscaled field bound, at its resolution).

#include "shaders/Rendering/Includes/masking.glinc"
