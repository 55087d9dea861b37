#version 440 core
#include "shaders/overlay_common_fs.glinc"

in vec4 color;
in vec2 vertex;
in float vertex_y;
flat in int is_axis;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 c = color;
    if (is_axis == 1) c.a = 0.9 * smoothstep(1.0, 0.0, abs(vertex_y));
    else if (is_axis == 2) c.a *= 1.0 - abs(vertex.y);
    out_color = overlay_output(c);
}
