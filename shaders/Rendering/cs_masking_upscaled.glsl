#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// The upscaled display copy straight from the simulation-resolution field.

#define UPSCALED
#include "shaders/Rendering/Includes/masking.glinc"
