#version 440 core
// Line-force gizmo: the inner and outer capped cylinders ray-cast inside the
// volume proxy; soft-edged lines, the hidden ring parts and the axis dashed.
#include "shaders/overlay_common_fs.glinc"
#include "shaders/overlay_cylinder.glinc"

uniform vec2 res;
uniform vec3 cam_pos;
uniform vec3 cam_f;
uniform vec3 cam_r;
uniform vec3 cam_u;
uniform float orthographic_width;
uniform vec2 ortho_ndc_multiplier;
uniform int use_ortho;
uniform vec3 light_pos;
uniform vec3 light_to;
uniform vec3 light_pos_outer;
uniform vec3 light_to_outer;
uniform float light_r;
uniform float light_r2;

flat in vec4 vertex_col;
in vec4 vertex_pos;
in vec2 vertex;
in vec3 model_pos;
in vec2 horizon_ground;
flat in float is_geometry;

layout(location = 0) out vec4 o_color;

const vec4 COL_SPHERE = vec4(115.0 / 255.0, 192.0 / 255.0, 254.0 / 255.0, 0.1);
const vec4 COL_SPHERE_OUTER = vec4(0.0, 0.0, 0.0, 0.4);

void main() {
    vec4 c = vertex_col;
    if (is_geometry != 0.0) {
        o_color = overlay_output(c);
        return;
    }
    // The eye under this fragment: on the camera plane in orthographic view.
    vec2 q = ((gl_FragCoord.xy / res) * 2.0 - 1.0) * ortho_ndc_multiplier;
    vec3 cp = cam_pos;
    if (use_ortho != 0) cp += cam_r * q.x * orthographic_width + cam_u * q.y * orthographic_width;

    if (c == COL_SPHERE) {
        vec3 dir = use_ortho == 1 ? cam_f : normalize(vertex_pos.xyz / vertex_pos.w - cp);
        bool inner = cylIntersect(cp, dir, light_pos, light_to, light_r) > 0.0 && light_r > 0.0;
        bool outer = cylIntersect(cp, dir, light_pos_outer, light_to_outer, light_r2) > 0.0 && light_r2 > 0.0;
        c = inner ? COL_SPHERE : outer ? COL_SPHERE_OUTER : vec4(0.0);
        o_color = overlay_output(c);
        return;
    }

    c.a *= 1.0 - abs(vertex.y);
    // Dashes grow with the distance from the eye.
    float k = sqrt(length(light_pos - cp) / light_r);
    if (horizon_ground.x > 0.0) {
        vec3 m = model_pos;
        float angle = atan(m.y, m.x) + atan(m.z, m.x) + atan(m.z, m.y);
        int n = int(angle / 3.14159 * 180.0 / k);
        c.a = abs(n) % 2 == 0 ? 0.0 : c.a * 0.5;
    } else if (horizon_ground.y != 0.0) {
        c.a *= int((horizon_ground.y + 1000.0) * 40.0) % 2 == 0 ? 1.0 : 0.0;
    }
    o_color = overlay_output(c);
}
