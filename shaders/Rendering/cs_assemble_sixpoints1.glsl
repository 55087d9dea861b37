#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Six-point lightmap, part 0: the right, left and up renders.
#define SIX_POINTS_FIRST_RENDER 0
#include "shaders/Rendering/Includes/assemble_sixpoints.glinc"
