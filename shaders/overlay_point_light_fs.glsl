#version 440 core
#include "shaders/overlay_common_fs.glinc"

in vec4 color;
in vec2 vertex;
flat in int is_line;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 c = color;
    if (is_line != 0) c.a *= 1.0 - abs(vertex.y);
    out_color = overlay_output(c);
}
