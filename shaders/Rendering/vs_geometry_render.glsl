#version 440 core

#include "shaders/Common/enums.glinc"

// The imported meshes as plain triangles: every three consecutive records of
// the transformed-vertex stream form one triangle. The colour is worked out
// per vertex: either the mesh's own shading term, or the light the volume's
// lighting volume holds at the vertex (volumetric shading), plus the light
// the volume scatters onto it.
//
// Each vertex has four vec4 records:
//   [0] world position xyz, normal x
//   [1] velocity (not read here), normal y
//   [2] the four mask weights
//   [3] vertex colour rgb, normal z

layout(std430, binding = BUFFER_BINDING_ANIMATION_VERTEX_DATA_TRANSFORMED) readonly buffer Transformed {
    vec4 transformed[];
};
layout(binding = 0) uniform sampler3D shadow_sampler; // the lighting volume
layout(binding = 1) uniform sampler3D mip0_sampler;   // scattered light in yzw

uniform mat4 PVM;
uniform vec3 center_pos;     // the domain offset (world units)
uniform float to_voxel_scale; // voxels per world unit
uniform vec3 voxel_size;     // the grid size in voxels
uniform float lighting;      // 1: lit by the lighting volume, 0: full light
uniform float scattering_intensity_shapes;
uniform float render_scattering;
uniform float shadow_scale;  // the part of the lighting volume in use per axis
uniform bool volumetric_shading;
uniform float lighting_bias; // voxels along the normal

out vec3 v_world;
out vec3 v_color;
out vec4 v_mask;

void main() {
    int r = gl_VertexID * 4;
    if (r + 3 >= transformed.length()) {
        // A draw longer than the stream: no triangle.
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        v_world = vec3(0.0);
        v_color = vec3(0.0);
        v_mask = vec4(0.0);
        return;
    }
    vec4 r0 = transformed[r + 0];
    vec4 r1 = transformed[r + 1];
    vec4 r2 = transformed[r + 2];
    vec4 r3 = transformed[r + 3];
    vec3 position = r0.xyz;
    gl_Position = PVM * vec4(position, 1.0);
    v_world = position;

    vec3 u = (position + center_pos) * to_voxel_scale / voxel_size;
    vec3 scattered = texture(mip0_sampler, u).yzw;
    float g = pow(10.0, scattering_intensity_shapes) - 1.0;
    vec3 added = scattered * g * render_scattering;
    if (volumetric_shading) {
        vec3 n = vec3(r0.w, r1.w, r3.w);
        vec3 k = u * shadow_scale + lighting_bias * n / voxel_size;
        vec3 light = mix(vec3(1.0), texture(shadow_sampler, k).rgb, lighting);
        if (any(greaterThan(abs(k / shadow_scale - 0.5), vec3(0.5)))) light = vec3(1.0);
        v_color = light + added;
    } else {
        v_color = r3.rgb + added;
    }
    v_mask = r2;
}
