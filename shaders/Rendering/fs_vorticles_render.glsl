#version 440 core

// A ring across the vorticle's axis whose thickness grows with its spin and
// sweeps with the angle around it, and red strips along the axis. Alpha
// carries the distance to the camera in voxels.

in vec3 v_uvw;
in vec4 v_color;
in float v_distance;

layout(location = 0) out vec4 out_color;

void main() {
    vec2 c = v_uvw.xy * 0.5;
    float d = (0.5 - length(c)) * 2.0;
    float angle = atan(c.x, c.y);
    if (v_uvw.z <= 0.0 && (d < 0.01 || d > (0.1 - 0.1 * (-angle / 3.14)) * v_color.a * 60.0)) discard;
    vec3 rgb = 4.0 * v_color.rgb;
    rgb.gb *= 1.0 - v_uvw.z;
    out_color = vec4(rgb, v_distance);
}
