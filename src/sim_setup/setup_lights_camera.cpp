// The light records of the light nodes and the simulator's camera: the ray
// frame of the raymarch and the view projection of the opaque pass.

#include "sim_setup/simulator_setup.h"

#include <algorithm>
#include <cmath>

#include "base/context.h"
#include "base/transform.h"
#include "graph/node_light_ambient.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_point.h"
#include "graph/node_light_spot.h"
#include "sim_setup/transforms.h"
#include "simulator/texture.h"

namespace sim_setup {

using namespace graph;
using simulator::Simulator_Context;

// [SECTION] Lights and camera

simulator::Light_Data light_data_from_node(Node* node, base::Context&) {
    simulator::Light_Data d;
    switch (node->variant.tag) {
    case Node_Kind::Light_Point: {
        const auto& n = *node_cast<Node_Light_Point>(node);
        d.type = simulator::Light_Type::Point;
        copy3(d.point.position, n.light_position);
        d.point.intensity = float(n.light_intensity);
        d.point.bulb_size = float(n.light_bulb_size);
        copy3(d.point.color, n.light_color);
        break;
    }
    case Node_Kind::Light_Directional: {
        const auto& n = *node_cast<Node_Light_Directional>(node);
        d.type = simulator::Light_Type::Directional;
        d.directional = {};
        const Light_Angles a = node_light_directional_get_angles(&n);
        d.directional.azimuth = float(a.azimuth);
        d.directional.elevation = float(a.elevation);
        d.directional.intensity = float(n.light_intensity);
        copy3(d.directional.color, n.light_color);
        d.directional.inherit_sun = float(n.light_inherit_sun);
        break;
    }
    case Node_Kind::Light_Ambient: {
        const auto& n = *node_cast<Node_Light_Ambient>(node);
        d.type = simulator::Light_Type::Ambient;
        d.ambient = {};
        d.ambient.light_intensity = float(n.ambient_light_intensity);
        copy3(d.ambient.color, n.ambient_color);
        d.ambient.shadowing = float(n.ambient_shadowing);
        copy3(d.ambient.occlusion_color, n.ambient_occlusion_color);
        d.ambient.inherit_sky = float(n.ambient_inherit_sky);
        break;
    }
    case Node_Kind::Light_Spot: {
        const auto& n = *node_cast<Node_Light_Spot>(node);
        d.type = simulator::Light_Type::Spot;
        copy3(d.spot.position, n.light_position);
        const Light_Angles a = node_light_spot_get_angles(&n);
        d.spot.azimuth = float(a.azimuth);
        d.spot.elevation = float(a.elevation);
        d.spot.cone_angle = float(n.light_cone_angle);
        d.spot.penumbra_ramp = float(n.light_penumbra_ramp);
        d.spot.penumbra_angle = float(n.light_penumbra_angle);
        d.spot.intensity = float(n.light_intensity);
        d.spot.bulb_size = float(n.light_bulb_size);
        copy3(d.spot.color, n.light_color);
        break;
    }
    default:
        MV_PANIC("Should not happen: Unknown light node type: %s", node->info ? node->info->label.c_str() : "?");
    }
    return d;
}

void do_setup_camera(Simulator_Context& ctx, const Node_Camera& cam, float image_width, float image_height,
                     float offset_x, float offset_y) {
    simulator::Simulation_Settings_Block& s = ctx.settings;
    simulator::Camera_Values& c = s.camera;
    const float h = s.domain.voxel_size;
    const float N[3] = {float(s.num_voxels[0]), float(s.num_voxels[1]), float(s.num_voxels[2])};
    const float* Z = s.domain.zero_position_in_units;
    c.field_of_view = float(cam.field_of_view);
    copy3(c.forward, cam.forward);
    copy3(c.right, cam.right);
    copy3(c.up, cam.up);
    for (int i = 0; i < 3; ++i) c.camera_position[i] = (float(cam.position[i]) - N[i] * 0.5f * h + Z[i]) / h;
    c.orthographic = cam.projection == Camera_Projection::Orthographic;
    c.orthographic_width = float(cam.orthographic_width);

    const float ac = s.camera_aspect, av = s.viewport_aspect;
    const float a = c.field_of_view * 0.017453292f / 2;
    const float t = std::sin(a) / std::cos(a);
    float sx = c.orthographic ? 1.0f : t;
    float sy = sx / ac;
    if (ac <= av) sx = sx * (av / ac);
    else sy = sy * (ac / av);

    for (int i = 0; i < 3; ++i) {
        c.cam_f[i] = c.forward[i];
        c.cam_r[i] = c.right[i] * sx;
        c.cam_u[i] = c.up[i] * sy;
        c.cam_pos[i] = c.camera_position[i];
    }
    c.use_orthographic = c.orthographic;
    // The rays the raymarch casts come from the shading record: an export
    // job renders through its own camera and aspect, whatever the viewport
    // last set.
    simulator::Shading_Uniforms& v = s.shading;
    std::copy_n(c.cam_f, 3, v.cam_f.data());
    std::copy_n(c.cam_r, 3, v.cam_r.data());
    std::copy_n(c.cam_u, 3, v.cam_u.data());
    std::copy_n(c.cam_pos, 3, v.cam_pos.data());
    v.use_orthographic = c.use_orthographic;
    v.orthographic_width = c.orthographic_width;

    const std::array<int32_t, 2> opaque = simulator::render_opaque_size(ctx);
    const float sc = ctx.opaque_scale;
    const float W = sc * image_width, H = sc * image_height;
    const float x0 = sc * offset_x - 0.5f, x1 = x0 + float(opaque[0]);
    const float y0 = sc * offset_y - 0.5f, y1 = y0 + float(opaque[1]);
    const float l = (2 * x0 / W - 1) * sx, r = (2 * x1 / W - 1) * sx;
    const float b = (2 * y0 / H - 1) * sy, tp = (2 * y1 / H - 1) * sy;

    base::Mat4f P;
    if (!c.orthographic) {
        P.at(0, 0) = 2 / (r - l);
        P.at(0, 2) = (r + l) / (r - l);
        P.at(1, 1) = 2 / (tp - b);
        P.at(1, 2) = (tp + b) / (tp - b);
        P.at(2, 2) = -1.0000199f;
        P.at(2, 3) = -0.20000198f;
        P.at(3, 2) = -1;
    } else {
        const int64_t iw = int64_t(image_width), ih = int64_t(image_height);
        const double dw = double(truncate(cam.display_resolution[0].value));
        const double dh = double(truncate(cam.display_resolution[1].value));
        const double q = dh > 0 && dw > 0 ? dw / dh : (ih > 0 ? double(iw) / double(ih) : 1.0);
        int64_t fitted_w = iw;
        if (ih > 0 && q <= double(iw) / double(ih)) fitted_w = truncate(q * double(ih));
        const float half = fitted_w > 0 ? float(cam.orthographic_width * (double(iw) / double(fitted_w)))
                                        : float(cam.orthographic_width);
        P.at(0, 0) = 1 / half;
        P.at(1, 1) = av / half;
        P.at(2, 2) = -0.001f;
        P.at(3, 3) = 1;
    }
    auto dot = [](const float* u, const float* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const float* p = c.camera_position;
    base::Mat4f V = base::identity<float>();
    for (int i = 0; i < 3; ++i) {
        V.at(0, i) = c.right[i];
        V.at(1, i) = c.up[i];
        V.at(2, i) = -c.forward[i];
    }
    V.at(0, 3) = -dot(c.right, p);
    V.at(1, 3) = -dot(c.up, p);
    V.at(2, 3) = dot(c.forward, p);
    base::Mat4f M;
    for (int i = 0; i < 3; ++i) {
        M.at(i, i) = 1 / h;
        M.at(i, 3) = (Z[i] - N[i] * h / 2) / h;
    }
    M.at(3, 3) = 1;
    std::copy(M.m.begin(), M.m.end(), c.world_to_voxel);
    const base::Mat4f pvm = P * V * M;
    std::copy(pvm.m.begin(), pvm.m.end(), c.view_projection);
}

} // namespace sim_setup
