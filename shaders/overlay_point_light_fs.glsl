#version 440 core
// Point-light gizmo: soft-edged lines; the far halves of the rings dashed at
// half strength, the drop line dashed by height.
#include "shaders/overlay_common_fs.glinc"

uniform vec3 cam_pos;
uniform vec3 light_pos;
uniform float light_r;

in vec4 color;
in vec2 vertex;
in vec3 model_pos;
in vec2 horizon_ground;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 c = color;
    c.a *= 1.0 - abs(vertex.y);
    float Ly = length(light_pos - cam_pos);
    // Dashes longer as the eye moves away, relative to the bulb.
    float sigma = sqrt(Ly / light_r);
    vec3 m = model_pos;
    if (horizon_ground.x > 0.0) {
        float theta = atan(m.y, m.x) + atan(m.z, m.x) + atan(m.z, m.y);
        int k = int(theta / 3.14159 * 180.0 / sigma);
        c.a = abs(k) % 2 == 0 ? 0.0 : c.a * 0.5;
    }
    if (horizon_ground.y > 0.0) {
        // Dashes Ly / 180 metres high.
        int k = int(m.z * 180.0 / Ly);
        c.a *= abs(k) % 2 == 0 ? 1.0 : 0.0;
    }
    out_color = overlay_output(c);
}
