#version 440 core
// Line-force gizmo.
#define CLIP_EPS_T 0.1
#define CLIP_EPS_SCREEN 0.001
#define FORCE_USE_LINE MANIP_LINE_FORCE_USE_LINE
#include "shaders/overlay_common_vs.glinc"
#include "shaders/overlay_force_vs.glinc"
