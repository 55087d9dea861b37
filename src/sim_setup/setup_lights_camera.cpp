// The light records of the light nodes and the frame's lights; the
// simulator's camera (the ray frame of the raymarch and the view projection
// of the opaque pass), the camera the frame renders through, and the
// viewport's camera taken again within the frame.
//
// [SECTION] Lights
// [SECTION] Camera
// [SECTION] The viewport's camera again within the frame

#include "sim_setup/simulator_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/context.h"
#include "base/transform.h"
#include "graph/node_light_ambient.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_point.h"
#include "graph/node_light_spot.h"
#include "sim_setup/sim_setup_internal.h"
#include "sim_setup/transforms.h"
#include "simulator/render_chain.h"
#include "simulator/texture.h"

namespace sim_setup {

using namespace graph;
using simulator::Simulator_Context;

// [SECTION] Lights

simulator::Light_Data light_data_from_node(Node* node, base::Context&) {
    // The node's kind selects which part of the record is filled, and the type tag is set with it,
    // so a reader can tell from the tag which part holds values. A new light kind needs a case
    // here and a place in the kind filter of collect_lights.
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
        // The part is reset before it is filled, so a field without an assignment below holds its
        // default value.
        d.directional = {};
        // The angles come from a helper that works them out from the whole node, not from a plain
        // field; the spot light below does the same with its own helper.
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

namespace {

// Checks the path light to Shading to Scene in two searches. A light with no Shading downstream
// yields null, which can't equal the node asked for. Each search returns a single node, so a light
// wired to several Shading nodes counts just for the one that is found.
bool feeds(Node* light, Node* shading, Node* scene) {
    Node* s = find_connected_node(light, Node_Kind::Shading, Node_Traversal_Direction::Downstream);
    if (s != shading) return false;
    return find_connected_node(s, Node_Kind::Scene, Node_Traversal_Direction::Downstream) == scene;
}

} // namespace

void collect_lights(Graph_Context* graph, Node_Shading& shading, Node_Scene& scene,
                    simulator::Shading_Environment_Block& env, base::Context& thread_context) {
    // The list is rebuilt from nothing on each call, so repeated calls don't pile up lights. The
    // records end up in the order of graph->nodes, whose slots may be null.
    env.lights.clear();
    for (Node* n : graph->nodes) {
        if (!n) continue;
        const Node_Kind k = n->variant.tag;
        if (k != Node_Kind::Light_Point && k != Node_Kind::Light_Directional && k != Node_Kind::Light_Ambient &&
            k != Node_Kind::Light_Spot)
            continue;
        // A disabled light is left out altogether, not stored with zero intensity. The kind filter
        // above must let through no kind that light_data_from_node lacks, because that function
        // panics on it.
        if (!node_is_enabled(n) || !feeds(n, &shading.node, &scene.node)) continue;
        env.lights.push_back(light_data_from_node(n, thread_context));
    }
}

// [SECTION] Camera

void do_setup_camera(Simulator_Context& ctx, const Node_Camera& cam, float image_width, float image_height,
                     float offset_x, float offset_y) {
    // Turns a camera node into the ray frame and the view projection. The grid size, the voxel
    // size, the zero position and both aspects must already be in the settings, and the voxel size
    // and the aspects must not be zero, since they are divisors here.
    simulator::Simulation_Settings_Block& s = ctx.settings;
    simulator::Camera_Values& c = s.camera;
    const float h = s.domain.voxel_size;
    const float N[3] = {float(s.num_voxels[0]), float(s.num_voxels[1]), float(s.num_voxels[2])};
    const float* Z = s.domain.zero_position_in_units;
    c.field_of_view = float(cam.field_of_view);
    copy3(c.forward, cam.forward);
    copy3(c.right, cam.right);
    copy3(c.up, cam.up);
    // World position to voxel units, by the same mapping as matrix M below; the two must stay in
    // step. With 100 voxels of size 0.1 and a zero position of 0, world 5 gives (5 - 5) / 0.1 = 0
    // and world 0 gives -50.
    for (int i = 0; i < 3; ++i) c.camera_position[i] = (float(cam.position[i]) - N[i] * 0.5f * h + Z[i]) / h;
    c.orthographic = cam.projection == Camera_Projection::Orthographic;
    c.orthographic_width = float(cam.orthographic_width);

    const float ac = s.camera_aspect, av = s.viewport_aspect;
    // Degrees to radians, then half the angle: the frame reaches equally far to both sides of the
    // forward axis. A field of view of 90 gives t = tan(45 degrees) = 1.
    const float a = c.field_of_view * 0.017453292f / 2;
    const float t = std::sin(a) / std::cos(a);
    // Half extents of the view, enlarged on one axis so that the camera's own frame fits inside
    // the viewport. With t = 1, a camera aspect of 1 and a viewport aspect of 2 give sx = 2, sy =
    // 1; swapped, they give sx = 1 and sy = 0.5 * 2 = 1. Either way sx / sy equals the viewport
    // aspect.
    float sx = c.orthographic ? 1.0f : t;
    float sy = sx / ac;
    if (ac <= av) sx = sx * (av / ac);
    else sy = sy * (ac / av);

    for (int i = 0; i < 3; ++i) {
        // Right and up carry the half extents while forward keeps its length, so forward + x *
        // cam_r + y * cam_u covers the perspective view for x and y from -1 to 1. In orthographic
        // mode the scale starts from 1 and the width travels separately in orthographic_width.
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
    // The edges of the opaque target in scaled image pixels, then as slopes of the view. At scale
    // 1 and offset 0.5, x0 is 0; a target 1920 wide for an image of 1920 gives l = -sx and r = sx.
    // A target 1928 wide gives r = 1.0083 * sx: the view widens and the picture isn't stretched,
    // so it stays aligned with the rays.
    const float x0 = sc * offset_x - 0.5f, x1 = x0 + float(opaque[0]);
    const float y0 = sc * offset_y - 0.5f, y1 = y0 + float(opaque[1]);
    const float l = (2 * x0 / W - 1) * sx, r = (2 * x1 / W - 1) * sx;
    const float b = (2 * y0 / H - 1) * sy, tp = (2 * y1 / H - 1) * sy;

    // Just the non-zero entries are written, here and in M below, so both rely on a new Mat4f
    // starting out as zeros.
    base::Mat4f P;
    if (!c.orthographic) {
        P.at(0, 0) = 2 / (r - l);
        P.at(0, 2) = (r + l) / (r - l);
        P.at(1, 1) = 2 / (tp - b);
        P.at(1, 2) = (tp + b) / (tp - b);
        // With w = -z, these two entries map view z = -0.1 to depth -1 and z = -10000 to depth 1.
        // The distances are in voxels, because the view matrix works in voxel space.
        P.at(2, 2) = -1.0000199f;
        P.at(2, 3) = -0.20000198f;
        P.at(3, 2) = -1;
    } else {
        const int64_t iw = int64_t(image_width), ih = int64_t(image_height);
        const double dw = double(truncate(cam.display_resolution[0].value));
        const double dh = double(truncate(cam.display_resolution[1].value));
        // The camera's display aspect, or the image's own aspect when the display resolution has a
        // zero side.
        const double q = dh > 0 && dw > 0 ? dw / dh : (ih > 0 ? double(iw) / double(ih) : 1.0);
        int64_t fitted_w = iw;
        // Width of the camera's frame once fitted into the image. For a 1920 by 1080 image and a
        // square display, q = 1 is below 1.78, so the frame is 1080 wide and half grows by 1920 /
        // 1080. A display wider than the image keeps the full width, and half is then
        // orthographic_width itself.
        if (ih > 0 && q <= double(iw) / double(ih)) fitted_w = truncate(q * double(ih));
        const float half = fitted_w > 0 ? float(cam.orthographic_width * (double(iw) / double(fitted_w)))
                                        : float(cam.orthographic_width);
        P.at(0, 0) = 1 / half;
        P.at(1, 1) = av / half;
        // Depth is linear and w stays 1: view z = -1000 gives depth 1 and z = 1000 gives -1, so
        // points behind the camera position are still in range.
        P.at(2, 2) = -0.001f;
        P.at(3, 3) = 1;
    }
    auto dot = [](const float* u, const float* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const float* p = c.camera_position;
    // The rows are right, up and minus forward, so the camera looks along negative z, and the last
    // column moves the camera position to the origin. This is a true inverse only while the three
    // axes are unit length and perpendicular.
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
    // Applied right to left: world to voxel, voxel to view, view to clip. V is built from the
    // camera position in voxels, so M has to come first.
    const base::Mat4f pvm = P * V * M;
    std::copy(pvm.m.begin(), pvm.m.end(), c.view_projection);
}

void setup_camera(const Project_Inputs& project, const View_Inputs& view, Simulator_Context& ctx, Draw_Mode draw_mode) {
    simulator::Simulation_Settings_Block& s = ctx.settings;
    // Preview mode prefers the preview camera and falls back to the viewport camera if there is
    // none. The default-camera flag is read just for the viewport camera, so a preview camera
    // keeps its own aspect.
    Node* camera_node = draw_mode == Draw_Mode::Preview ? project.preview_camera : nullptr;
    bool default_camera = false;
    if (!camera_node) {
        camera_node = project.viewport_camera;
        default_camera = project.viewport_camera_is_default;
    }
    const int32_t vw = view.viewport_width, vh = view.viewport_height;
    if (auto* cam = node_try_cast<Node_Camera>(camera_node)) {
        // The node's update runs before its fields are read, so the values below are those it
        // leaves behind.
        if (cam->node.vtable && cam->node.vtable->update) cam->node.vtable->update(&cam->node);
        // A default camera takes the viewport's aspect, which makes both aspects equal and leaves
        // do_setup_camera nothing to enlarge.
        if (default_camera) s.camera_aspect = vh != 0 ? float(vw) / float(vh) : 1.0f;
        else {
            const double dh = cam->display_resolution[1].value;
            s.camera_aspect = dh != 0 ? float(cam->display_resolution[0].value / dh) : 1.0f;
        }
        s.viewport_aspect = vh != 0 ? float(vw) / float(vh) : 1.0f;
        // Each side is capped on its own: a 2560 by 1080 viewport gives an image of 1920 by 1080,
        // while the viewport aspect above comes from the uncapped size.
        s.image_size = {std::min<int64_t>(vw, 1920), std::min<int64_t>(vh, 1080)};
        const int64_t lw = draw_mode == Draw_Mode::Preview ? s.image_size[0] : vw;
        const int64_t lh = draw_mode == Draw_Mode::Preview ? s.image_size[1] : vh;
        s.display_size = {std::min<int64_t>(view.overlay_width, lw), std::min<int64_t>(view.overlay_height, lh)};
        // Both aspects must be set before this call, which reads them from the settings.
        do_setup_camera(ctx, *cam, float(s.image_size[0]), float(s.image_size[1]), 0.5f, 0.5f);
        s.backplate.show_backplate = cam->use_back_plate && project.show_backplates;
        s.backplate.animated_backplate = cam->animated_backplate;
        s.backplate.backplate_filename = cam->backplate_filename;
        s.backplate.backplate_file_count = cam->backplate_file_count;
        s.backplate.backplate_frame_rate = truncate(cam->backplate_frame_rate.value);
        s.backplate.backplate_first_frame = truncate(cam->backplate_first_frame.value);
        // The current frame goes the other way from the fields above: the settings hold it and the
        // node receives it.
        if (s.backplate.backplate_current_frame != cam->backplate_current_frame)
            cam->backplate_current_frame = s.backplate.backplate_current_frame;
    }
}

// Hands the finished camera to the particle and render chain records. These are copies, so it has
// to run again after each setup_camera whose result they should show.
void publish_camera(simulator::Simulation_Settings_Block& s) {
    const simulator::Camera_Values& c = s.camera;
    simulator::Particle_Camera& pc = s.particles.camera;
    std::copy_n(c.world_to_voxel, 16, pc.world_to_voxel.data());
    std::copy_n(c.forward, 3, pc.forward.data());
    std::copy_n(c.up, 3, pc.up.data());
    std::copy_n(c.right, 3, pc.right.data());
    std::copy_n(c.camera_position, 3, pc.camera_position.data());
    std::copy_n(c.view_projection, 16, s.render_chain.view_projection.data());
}

// [SECTION] The viewport's camera again within the frame

namespace {

// What the camera's set-up writes into the settings block.
struct Camera_Setup {
    simulator::Camera_Values camera;
    simulator::Shading_Uniforms shading; // the ray frame among the rest (setup_camera writes no other field)
    float camera_aspect = 1, viewport_aspect = 1;
    std::array<int64_t, 2> image_size{}, display_size{};
    simulator::Backplate_Values backplate;
    // This member and the next are written by publish_camera, not by setup_camera, so a snapshot
    // must hold them as well to undo both calls.
    simulator::Particle_Camera particle_camera;
    std::array<float, 16> view_projection{};
};

Camera_Setup camera_setup_of(const simulator::Simulation_Settings_Block& s) {
    // The values fill the members by position. The two aspects share a type, as do the two sizes,
    // so swapping a pair here or in the struct would still compile.
    return {s.camera,     s.shading,   s.camera_aspect,    s.viewport_aspect,          s.image_size,
            s.display_size, s.backplate, s.particles.camera, s.render_chain.view_projection};
}

// Bit for bit (a value that is no number is the same as itself): the
// values are worked out again from the same inputs.
template <typename T> bool same_bits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Whether the block's camera, as the passes read it, is the one of `c`.
bool same_camera(const simulator::Simulation_Settings_Block& s, const Camera_Setup& c) {
    // Compares the camera and its copies in the shading, particle and render chain records. A
    // field missing from this list could change without counting as a move. Since bits are
    // compared, 0 and -0 count as different.
    const simulator::Camera_Values &a = s.camera, &b = c.camera;
    const simulator::Shading_Uniforms &u = s.shading, &v = c.shading;
    return same_bits(a.world_to_voxel, b.world_to_voxel) && same_bits(a.view_projection, b.view_projection) &&
           same_bits(a.field_of_view, b.field_of_view) && same_bits(a.forward, b.forward) &&
           same_bits(a.right, b.right) && same_bits(a.up, b.up) && same_bits(a.camera_position, b.camera_position) &&
           a.orthographic == b.orthographic && same_bits(a.orthographic_width, b.orthographic_width) &&
           same_bits(a.cam_f, b.cam_f) && same_bits(a.cam_r, b.cam_r) && same_bits(a.cam_u, b.cam_u) &&
           same_bits(a.cam_pos, b.cam_pos) && a.use_orthographic == b.use_orthographic &&
           same_bits(u.cam_f, v.cam_f) && same_bits(u.cam_r, v.cam_r) && same_bits(u.cam_u, v.cam_u) &&
           same_bits(u.cam_pos, v.cam_pos) && u.use_orthographic == v.use_orthographic &&
           same_bits(u.orthographic_width, v.orthographic_width) &&
           same_bits(s.particles.camera, c.particle_camera) &&
           same_bits(s.render_chain.view_projection, c.view_projection);
}

// Counterpart of camera_setup_of: a member added to the snapshot needs a line in both, or a
// rejected refresh would leave its new value behind.
void restore_camera_setup(const Camera_Setup& c, simulator::Simulation_Settings_Block& s) {
    s.camera = c.camera;
    s.shading = c.shading;
    s.camera_aspect = c.camera_aspect;
    s.viewport_aspect = c.viewport_aspect;
    s.image_size = c.image_size;
    s.display_size = c.display_size;
    s.backplate = c.backplate;
    s.particles.camera = c.particle_camera;
    s.render_chain.view_projection = c.view_projection;
}

} // namespace

bool refresh_viewport_camera(const Project_Inputs& project, const Setup_State& state, Simulator_Context& ctx) {
    if (!state.camera_set_up || state.draw_mode != Draw_Mode::Raytracer) return false;
    simulator::Simulation_Settings_Block& s = ctx.settings;
    // Taken first, because the set-up overwrites the block in place. The camera node isn't part of
    // the snapshot, so what its update changes there stays.
    const Camera_Setup before = camera_setup_of(s);
    setup_camera(project, state.view, ctx, state.draw_mode);
    // Must come before the comparison, which also reads the published copies.
    publish_camera(s);
    // The backplate, the sizes and the aspects stay as the set-up left them
    // (the textures are sized for them); only the view may change.
    const bool others_kept = s.image_size == before.image_size && s.display_size == before.display_size &&
                             same_bits(s.camera_aspect, before.camera_aspect) &&
                             same_bits(s.viewport_aspect, before.viewport_aspect) &&
                             s.backplate == before.backplate;
    const bool moved = !same_camera(s, before);
    // True means that a new, finite view is now in the settings. In all other cases the snapshot
    // goes back, so after false the block's camera set-up is what it was before the call.
    if (others_kept && moved && !simulator::camera_values_not_finite(s)) return true;
    restore_camera_setup(before, s);
    return false;
}

} // namespace sim_setup
