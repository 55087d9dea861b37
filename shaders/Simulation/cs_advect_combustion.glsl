#version 440 core
// A scene's build sets its own work-group depth (see advect_defines).
#if !defined(ADVECT_LOCAL_SIZE_Z) || ADVECT_LOCAL_SIZE_Z == 8
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = 8, local_size_y = 8, local_size_z = ADVECT_LOCAL_SIZE_Z) in;
#endif
#define ADVECT_SIM_COMBUSTION
#include "shaders/Simulation/Includes/advect.glinc"
