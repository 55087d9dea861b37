#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Six-point lightmap, part 1: the down, forward and back renders.
#define SIX_POINTS_FIRST_RENDER 3
#include "shaders/Rendering/Includes/assemble_sixpoints.glinc"
