#version 440 core
#include "shaders/overlay_gizmo_fs.glinc"
