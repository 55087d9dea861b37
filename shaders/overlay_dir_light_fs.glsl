#version 440 core
// Directional and spot lights: soft-edged lines; the line to the target
// dashed, 1/40 of device space per dash.
#include "shaders/overlay_common_fs.glinc"

in vec4 color;
in vec2 vertex;
in vec3 model_pos;
flat in float lookat;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 c = color;
    c.a *= 1.0 - abs(vertex.y);
    if (lookat > 0.0) c.a *= int(model_pos.x) % 2 == 0 ? 1.0 : 0.0;
    out_color = overlay_output(c);
}
