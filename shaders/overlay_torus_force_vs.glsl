#version 440 core
// Toroidal-force gizmo.
#define CLIP_ENDS_FIRST
#define FORCE_USE_LINE MANIP_TORUS_FORCE_USE_LINE
#include "shaders/overlay_common_vs.glinc"
#include "shaders/overlay_force_vs.glinc"
