#version 440 core
// Directional-light gizmo: a ring with four parallel rays.
#include "shaders/overlay_common_vs.glinc"
#include "shaders/overlay_ray_light_vs.glinc"
