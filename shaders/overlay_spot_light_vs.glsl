#version 440 core
// Spot-light gizmo: the cone from the light, scaled to reach its target.
#define CLIP_EPS_T 0.001
#define DEPTH_NOT_BELOW_ZERO
#include "shaders/overlay_common_vs.glinc"
#include "shaders/overlay_ray_light_vs.glinc"
