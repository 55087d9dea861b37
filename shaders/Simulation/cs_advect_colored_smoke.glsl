#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#define ADVECT_SIM_COLORED_SMOKE
#include "shaders/Simulation/Includes/advect.glinc"
