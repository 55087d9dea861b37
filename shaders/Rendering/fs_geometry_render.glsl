#version 440 core

// A mesh fragment for the opaque layer: rgb the lit colour, alpha the
// distance to the camera in voxels (0 stays "nothing drawn"). Fragments
// under the ground plane and, when masking, outside the selected masks are
// dropped.

in vec3 v_world;
in vec3 v_color;
in vec4 v_mask;

uniform vec3 cam_pos;        // world units
uniform float to_voxel_scale; // voxels per world unit
uniform vec3 render_albedo;
uniform float ground_height; // the plane lies at world z = -ground_height
uniform bool mask;
uniform vec4 mask_vector;    // 1 for each mask drawn

layout(location = 0) out vec4 out_color;

void main() {
    if (v_world.z < -ground_height) discard;
    if (mask && dot(mask_vector, v_mask) < 0.5) discard;
    float d = length(cam_pos - v_world) * to_voxel_scale;
    out_color = vec4(v_color * render_albedo, d);
}
