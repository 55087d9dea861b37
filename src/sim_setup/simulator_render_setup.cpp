// The look of the volume, set up every frame from the nodes upstream of the
// Render node: curves and ramps baked and uploaded, then the render,
// shading and masking values.
//
// [SECTION] Curves and ramps
// [SECTION] Uploads and value records
// [SECTION] The look's steps
// [SECTION] The look

#include "sim_setup/simulator_render_setup.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "base/context.h"
#include "base/hash.h"
#include "graph/node_capture.h"
#include "graph/node_ground.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_particles.h"
#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "sim_setup/copy_rules.h"
#include "sim_setup/transforms.h"
#include "simulator/profiler.h"
#include "simulator/texture.h"

namespace sim_setup {

using namespace graph;
using simulator::Texture_Name;

// [SECTION] Curves and ramps

void calculate_curve_values(std::vector<double>& positions, std::vector<double>& values,
                            Curve_Interpolation interpolation, std::array<float, 256>& table) {
    // The defaults are written into the caller's own vectors, so an empty curve leaves here
    // holding two real keys. Only `positions` is tested: values stored without any positions are
    // cut or grown to two entries and overwritten with 0 and 1.
    if (positions.empty()) {
        positions = {0, 1};
        values.resize(2);
        values[0] = 0, values[1] = 1;
    }
    // Pairs are formed only up to the shorter array. After the default above, n can be 0 only when
    // there are positions but no values, and the table then becomes all zeros rather than keeping
    // an older bake.
    const size_t n = std::min(positions.size(), values.size());
    if (n == 0) {
        table.fill(0);
        return;
    }
    // Sorted keys in the frame's temporary memory: the curves bake every
    // frame, and nothing here outlives the call.
    using Key = std::pair<double, double>;
    // Stays empty unless the temporary allocator returns null. It is declared outside the `if`
    // because `keys` points into it for the rest of the call.
    std::vector<Key> fallback;
    Key* keys = static_cast<Key*>(base::mem_alloc(base::context().temp_allocator, n * sizeof(Key), alignof(Key)));
    if (!keys) {
        fallback.resize(n);
        keys = fallback.data();
    }
    for (size_t i = 0; i < n; ++i) {
        // NaN has to go before the sort: clamp would pass it through, and a comparison on NaN
        // breaks the ordering std::sort requires. Infinities also go to 0, so +infinity lands at
        // the start of the curve, not at its end.
        const double p = std::isfinite(positions[i]) ? std::clamp(positions[i], 0.0, 1.0) : 0.0;
        // The allocator hands back raw memory, so each pair is constructed in place. Pairs of
        // doubles need no destructor call, which is why nothing is torn down at the end.
        new (&keys[i]) Key{p, values[i]};
    }
    // The sort works on this private copy, so the node's keys keep the order they are stored in.
    // std::sort is not stable: keys at the same position may end up in either order.
    std::sort(keys, keys + n, [](const Key& a, const Key& b) { return a.first < b.first; });
    const Key& first = keys[0];
    const Key& last = keys[n - 1];
    // Maps a position in 0..1 to a table index: 0.25 gives 63.75 and so entry 64, 0.75 gives
    // 191.25 and so entry 191. The clamp above keeps the result within 0..255.
    auto nearest = [](double x) { return round_half_away(255 * x); };
    const int64_t s0 = nearest(first.first);
    const int64_t e = nearest(last.first);
    // Everything up to and including the first key's entry is held flat at its value. The segments
    // below start at s0 + 1 and so never overwrite it.
    for (int64_t k = 0; k <= s0; ++k) table[size_t(k)] = float(first.second);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double p0 = keys[i].first, p1 = keys[i + 1].first;
        const double v1 = keys[i].second, v2 = keys[i + 1].second;
        // The cubic needs a neighbour on both sides of the segment. At the ends of the curve the
        // missing one is replaced by the segment's own end value, so v0 = v1 in the first segment
        // and v3 = v2 in the last.
        const double v0 = i > 0 ? keys[i - 1].second : v1;
        const double v3 = i + 2 < n ? keys[i + 2].second : v2;
        // Neighbouring segments share the entry of the key between them, and the later one wins.
        // With keys at 0, 0.5 and 1, the first segment fills 1..128 and the second 128..254, so
        // entry 128 comes from the second. Entries s0 and e are left to the flat runs on either
        // side.
        const int64_t from = std::max(nearest(p0), s0 + 1), to = std::min(nearest(p1), e - 1);
        for (int64_t k = from; k <= to; ++k) {
            // A segment of zero width takes its end value, so every entry stays finite.
            const double t = p1 > p0 ? (double(k) / 255 - p0) / (p1 - p0) : 1.0;
            double v = 0;
            switch (interpolation) {
            // Holds the left key's value across the segment. The step shows at the right key's own
            // entry, because the next segment, or the closing flat run, writes that entry
            // afterwards.
            case Curve_Interpolation::Constant: v = v1; break;
            case Curve_Interpolation::Linear: v = v1 * (1 - t) + v2 * t; break;
            // Eases in and out by bending t before the linear mix: t = 0.25 becomes u = (1 - cos
            // 45°) / 2, about 0.146, while t = 0.5 stays 0.5.
            case Curve_Interpolation::Cosine: {
                const double u = (1 - std::cos(std::numbers::pi * t)) / 2;
                v = v1 * (1 - u) + v2 * u;
                break;
            }
            // A Catmull-Rom spline: it gives v1 at t = 0 and v2 at t = 1, with slopes taken from
            // the outer neighbours. For 0, 0, 1, 1 at t = 0.5 it gives 0.25 + 0.375 - 0.125 = 0.5.
            // The result is not clamped, so it can overshoot the key values.
            case Curve_Interpolation::Cubic:
                v = v1 + t * (0.5 * v2 - 0.5 * v0) + t * t * (v0 - 2.5 * v1 + 2 * v2 - 0.5 * v3) +
                    t * t * t * (-0.5 * v0 + 1.5 * v1 - 1.5 * v2 + 0.5 * v3);
                break;
            // A stored value outside the enumerators zeroes the entries between the first and last
            // key. The flat runs at both ends keep their key values.
            default: v = 0; break;
            }
            table[size_t(k)] = float(v);
        }
    }
    // Runs last, so entry e holds the last key's exact value. With a single key, s0 equals e and
    // the two flat runs together fill the whole table with that key's value.
    for (int64_t k = std::max<int64_t>(e, 0); k <= 255; ++k) table[size_t(k)] = float(last.second);
}

// Produces two versions of the same 256 samples. The node's cache keeps the colours as the
// gradient returns them, while the returned table has R, G and B raised to 2.2, so 0.5 is cached
// as 0.5 and returned as about 0.218.
Ramp_Table sample_color_ramp(Node_Color_Gradient& g) {
    Ramp_Table out{};
    double x = 0;
    for (size_t k = 0; k < 256; ++k) {
        g.colors[k] = color_gradient::get_color(g.color_gradient, x);
        // The step is 1 / 255, so sample 0 sits at 0 and sample 255 at 1. The position is
        // accumulated rather than computed as k / 255, so the last one may miss 1 by a rounding
        // error.
        x += 0.00392156862745098;
        for (int c = 0; c < 3; ++c) out[k][c] = float(std::pow(g.colors[k][c], 2.2));
        out[k][3] = float(g.colors[k][3]);
    }
    // Set only after all 256 cache entries are written, so a reader that checks the flag finds a
    // complete cache.
    g.ready = true;
    return out;
}

// Entry k includes sample k itself, so the sum over samples a + 1 to b is entry b minus entry a.
// Nothing is normalised: a ramp whose alpha is 1 throughout ends at 256 in its last entry.
Ramp_Table summed_ramp(const Ramp_Table& ramp) {
    Ramp_Table out{};
    std::array<float, 4> sum{};
    for (size_t k = 0; k < 256; ++k) {
        for (int c = 0; c < 4; ++c) sum[c] += ramp[k][c];
        out[k] = sum;
    }
    return out;
}

// The first pin with the label settles the answer. If it has no link the search stops with null,
// even if a later pin carries the same label, and only its first link is followed.
Node_Color_Gradient* linked_gradient(Node* node, std::string_view label) {
    for (Input_Pin* pin : node->inputs) {
        if (pin->info->label != label) continue;
        if (pin->links.empty()) return nullptr;
        return node_try_cast<Node_Color_Gradient>(pin->links[0]->parent);
    }
    return nullptr;
}

// [SECTION] Uploads and value records

namespace {

// Uploads one 256-sample layer when the chain has been created (it has no
// textures before the simulator context starts). What was uploaded goes into
// the frame's `uploaded_tables_hash`, which the frame's fingerprint reads.
template <class Table> void upload_layer(simulator::Simulator_Context& ctx, Texture_Name name, int32_t layer, const Table& table) {
    // The upload below is always 256 texels wide, so a table of another length must fail to
    // compile rather than be read past its end.
    static_assert(std::tuple_size_v<Table> == 256);
    uint64_t& hash = ctx.settings.uploaded_tables_hash;
    // The layer number goes in ahead of the data, so the same table placed in another layer
    // changes the hash. Each upload continues from the previous result, which makes the order of
    // the upload calls part of the final value.
    hash = base::fnv1a_64({reinterpret_cast<const uint8_t*>(&layer), sizeof layer}, hash);
    hash = base::fnv1a_64({reinterpret_cast<const uint8_t*>(table.data()), sizeof table}, hash);
    // Checked after hashing on purpose of order: the hash advances by the same amount of data
    // whether or not the texture exists yet, so only the texture write is skipped here.
    if (ctx.textures[size_t(name)].current_handle == 0) return;
    simulator::set_texture_data(ctx.textures, name, layer, 256, 1, 0, table.data());
}

// Handles a linked ramp as one unit: the flag is set and both the plain and the summed layer are
// refreshed. With no gradient only the flag bit is cleared; the layers keep their old contents and
// nothing is added to the upload hash, so readers must go by the flag.
void ramp_into_layers(simulator::Simulator_Context& ctx, Node_Color_Gradient* g, int32_t layer, int32_t summed_layer,
                      uint32_t flag, uint32_t& flags) {
    if (!g) {
        flags &= ~flag;
        return;
    }
    const Ramp_Table ramp = sample_color_ramp(*g);
    flags |= flag;
    upload_layer(ctx, Texture_Name::Gradient_Array_Texture, layer, ramp);
    const Ramp_Table summed = summed_ramp(ramp);
    upload_layer(ctx, Texture_Name::Gradient_Array_Texture, summed_layer, summed);
}

// Rounds first and narrows second, so 2.6 becomes 3 where a plain truncation would give 2. The
// second overload unwraps the node's Integer parameter and takes the same path.
int32_t nearest_i32(double v) { return truncate_i32(double(round_half_away(v))); }
int32_t nearest_i32(const Integer& v) { return nearest_i32(v.value); }

// `p` is the post-processing block inside `r` when called from set_frame_and_postprocess, so `r`
// changes here despite its const. The counters in `r` must already be this frame's, because they
// are copied, not referenced.
void set_postprocess(const Node_Scene& n, const simulator::Render_Values& r, bool checkerboard,
                     simulator::Postprocess_Values& p) {
    // Keeps the low 32 bits of the counter. At 60 counts a second it passes the int32 maximum
    // after about 414 days of simulated time and then wraps to negative values.
    p.frame_count = int32_t(uint32_t(uint64_t(r.frame_count)));
    p.hdr_tonemapping_mode = int32_t(n.hdr_tonemapping_mode);
    p.exposure = float(n.exposure);
    p.real_gamma = float(n.real_gamma);
    p.color_vibrance = float(n.color_vibrance);
    p.checkerboard_rendering = checkerboard;
    p.bloom_intensity = float(n.bloom_intensity);
    p.bloom_radius = float(n.bloom_radius);
    p.brightness = float(n.brightness);
    p.contrast = float(n.contrast);
    p.saturation = float(n.saturation);
    p.frame_oddness = int32_t(uint32_t(uint64_t(r.frame_oddness)));
}

// Translates units on the way: parameters held as percentages are multiplied by 0.01, so 50
// becomes 0.5, whole-number settings go through nearest_i32, and enumerators are cast to int32. A
// new field must follow whichever of these its parameter uses.
void set_secondary(const Node_Scene& n, simulator::Secondary_Postprocess_Values& s) {
    s.tonemap_dithering = float(n.tonemap_dithering * 0.01);
    s.rendering_style = int32_t(n.rendering_style);
    s.quantization_RGB = nearest_i32(n.quantization_RGB);
    s.pixel_size = nearest_i32(n.pixel_size);
    s.dither_type = int32_t(n.dither_type);
    s.quantization_dithering = float(n.quantization_dithering);
    s.quantization_Hue = nearest_i32(n.quantization_Hue);
    s.quantization_Value = nearest_i32(n.quantization_Value);
    s.quantization_Saturation = nearest_i32(n.quantization_Saturation);
    s.kuwahara_intensity = float(n.kuwahara_intensity * 0.01);
    s.chromatic_abb_distort = float(n.chromatic_abb_distort * 0.01);
    // A shader loop count: held to the parameter's range at the top.
    s.chromatic_abb_iterations = std::clamp(nearest_i32(n.chromatic_abb_iterations), 0, 100);
    for (int i = 0; i < 3; ++i) s.edge_detect_color[i] = float(n.edge_detect_color[i]);
    // Stored as a reciprocal, so a wider ramp gives a smaller number: a ramp of 4 becomes 0.25.
    s.edge_detect_ramp = finite_reciprocal(n.edge_detect_ramp);
    s.edge_detect_style = int32_t(n.edge_detect_style);
    s.edge_detect_base = float(n.edge_detect_base * 0.01);
    s.vignette_width = nearest_i32(n.vignette_width);
    s.vignette_offset = nearest_i32(n.vignette_offset);
    s.vignette_roundness = float(n.vignette_roundness * 0.01);
    s.vignette_intensity = float(n.vignette_intensity * 0.01);
    // The one value here whose name differs from its source: the radius comes from the node's AKF
    // parameter group, not from a Kuwahara radius parameter.
    s.kuwahara_radius = float(n.post_proc_extra_AKF_radius);
    s.post_proc_extra_AKF_aniso = float(n.post_proc_extra_AKF_aniso * 0.01);
    s.post_proc_extra_FDOG_sigma_m = float(n.post_proc_extra_FDOG_sigma_m);
    s.post_proc_extra_FDOG_phi = float(n.post_proc_extra_FDOG_phi);
    s.post_proc_extra_FXDOG_sigma_m = float(n.post_proc_extra_FXDOG_sigma_m);
    s.post_proc_extra_FXDOG_contrast = float(n.post_proc_extra_FXDOG_contrast);
    s.post_proc_extra_FXDOG_luminosity = float(n.post_proc_extra_FXDOG_luminosity);
    s.post_proc_extra_GAU_sigma = float(n.post_proc_extra_GAU_sigma);
    s.post_proc_extra_AKF_sharpness = float(n.post_proc_extra_AKF_sharpness * 0.01);
    s.post_proc_extra_LIC_sigma = float(n.post_proc_extra_LIC_sigma);
    s.post_proc_extra_P_FDOG_sigma_e = float(n.post_proc_extra_P_FDOG_sigma_e);
    s.post_proc_extra_P_FDOG_sigma_r = float(n.post_proc_extra_P_FDOG_sigma_r);
    s.post_proc_extra_P_FDOG_tau = float(n.post_proc_extra_P_FDOG_tau);
    s.post_proc_extra_P_FXDOG_sigma = float(n.post_proc_extra_P_FXDOG_sigma);
    s.post_proc_extra_P_FXDOG_k = float(n.post_proc_extra_P_FXDOG_k);
    s.post_proc_extra_P_FXDOG_p = float(n.post_proc_extra_P_FXDOG_p);
    s.remap_ramp = float(n.remap_ramp);
    s.remap_style = int32_t(n.remap_style);
    s.remap_weight_channels = n.remap_weight_channels;
    s.remap_dither_intensity = float(n.remap_dither_intensity);
    s.remap_dither_type = int32_t(n.remap_dither_type);
    s.remap_dither_size = nearest_i32(n.remap_dither_size);
}

// `out` must have room for four floats. R, G and B are raised to 2.2, as in sample_color_ramp, and
// alpha is passed through; here the power is taken in single precision, after narrowing.
void gamma_colour(float* out, double r, double g, double b, double a) {
    out[0] = std::pow(float(r), 2.2f);
    out[1] = std::pow(float(g), 2.2f);
    out[2] = std::pow(float(b), 2.2f);
    out[3] = float(a);
}

// Copies the ray-march part of a quality block only. Its SDF_aa and SOIT_quality members go into
// the render values instead, through two_state in set_quality.
void apply_quality(const Raymarch_Quality& q, simulator::Shading_Uniforms& v) {
    v.raymarch_tricubic = q.raymarch_tricubic;
    v.raymarch_tricubic_smoke = q.raymarch_tricubic_smoke;
    v.raymarch_tricubic_shadows = q.raymarch_tricubic_shadows;
    v.raymarch_tricubic_intensity = float(q.raymarch_tricubic_intensity);
    v.raymarch_tricubic_ambient = q.raymarch_tricubic_ambient;
    v.raymarch_HQgradients = q.raymarch_HQgradients;
    v.raymarch_step_len = float(q.raymarch_step_len);
    v.raymarch_dithering = q.raymarch_dithering;
    v.raymarch_dithering_intensity = float(q.raymarch_dithering_intensity);
}

// Written only for one of the two enumerators; another stored value leaves the flag.
void two_state(bool& flag, int64_t value) {
    if (value == 0 || value == 1) flag = value == 1;
}

// `ground` may be null. The block's volume_post_process is not written here; render_setup fills it
// in separately.
void set_masking(const Node_Volume& v, const Node_Simulation& sim, const Node_Ground* ground,
                 const simulator::Simulation_Settings_Block& s, bool show_simulation, simulator::Masking_Values& m) {
    m.show_simulation = show_simulation ? 1 : 0;
    m.mask_start = s.mask_start_count[0];
    m.mask_count = s.mask_start_count[1];
    m.border_mask_ramp = float(v.border_mask_ramp);
    m.toggle_sharpening_technique = v.toggle_sharpening_technique ? 1 : 0;
    m.x_minus_border = float(v.x_minus_border * 0.01);
    m.x_plus_border = float(v.x_plus_border * 0.01);
    m.y_minus_border = float(v.y_minus_border * 0.01);
    m.y_plus_border = float(v.y_plus_border * 0.01);
    // Turns the ground distance into a fraction of the domain's extent along z: distance to
    // voxels, then voxels over the voxel count. Without a ground node, or with a zero count, it is
    // 0 and the division is avoided.
    const double g = ground && s.num_voxels[2] != 0 ? ground->ground_distance / sim.voxel_size / double(s.num_voxels[2]) : 0;
    // Only a negative ground distance moves this border. With a distance of -2, voxels of 0.1 and
    // 100 voxels in z, g is -0.2, so a 5 % border becomes 0.05 + 0.2 = 0.25. A positive distance
    // adds nothing.
    m.z_minus_border = float(v.z_minus_border * 0.01 - std::min(0.0, g));
    m.z_plus_border = float(v.z_plus_border * 0.01);
    m.x_minus_width = float(v.x_minus_width * 0.01);
    m.x_plus_width = float(v.x_plus_width * 0.01);
    m.y_minus_width = float(v.y_minus_width * 0.01);
    m.y_plus_width = float(v.y_plus_width * 0.01);
    m.z_minus_width = float(v.z_minus_width * 0.01);
    m.z_plus_width = float(v.z_plus_width * 0.01);
    m.motionblur_intensity = float(v.motionblur_intensity * 0.01);
    m.motionblur_min_intensity = float(v.motionblur_min_intensity * 0.01);
    m.smoke_mb_style = int32_t(v.smoke_mb_style);
    m.temperature_mb_style = int32_t(v.temperature_mb_style);
    m.fuel_mb_style = int32_t(v.fuel_mb_style);
    m.flames_mb_style = int32_t(v.flames_mb_style);
    m.colored_smoke_mb_style = int32_t(v.colored_smoke_mb_style);
    m.sharpen_smoke_intensity = float(v.sharpen_smoke_intensity * 0.01);
    m.sharpen_fuel_intensity = float(v.sharpen_fuel_intensity * 0.01);
    m.sharpen_flames_intensity = float(v.sharpen_flames_intensity * 0.01);
    m.sharpen_temperature_intensity = float(v.sharpen_temperature_intensity * 0.01);
    m.sharpen_colored_smoke_intensity = float(v.sharpen_colored_smoke_intensity * 0.01);
    m.dilate_smoke = float(v.dilate_smoke * 0.01);
    m.dilate_temperature = float(v.dilate_temperature * 0.01);
    m.dilate_flames = float(v.dilate_flames * 0.01);
    m.dilate_fuel = float(v.dilate_fuel * 0.01);
    m.dilate_colored_smoke = float(v.dilate_colored_smoke * 0.01);
    m.dilate_softness = float(v.dilate_softness * 0.01);
    // Active modulations are packed to the front: if entries 0 and 2 are active, they fill slots 0
    // and 1 and the count is 2.
    int32_t slot = 0;
    for (const Node_Volume_Modulation& mod : v.modulations) {
        if (!mod.active) continue;
        const int i = slot++;
        // Converted from scene lengths to voxels: 1.5 with a voxel size of 0.05 becomes 30.
        for (int k = 0; k < 3; ++k) m.modulation_noise_position[i][k] = float(mod.noise_position[k] / sim.voxel_size);
        m.modulation_noise_adv[i] = float(mod.noise_adv * 0.01);
        m.modulation_noise_size[i] = finite_reciprocal(mod.noise_size);
        m.modulation_noise_speed[i] = float(mod.noise_speed);
        m.modulation_noise_octaves[i] = nearest_i32(mod.noise_octaves);
        m.modulation_noise_seed[i] = nearest_i32(mod.noise_seed);
        m.modulation_noise_lacunarity[i] = float(mod.noise_lacunarity);
        m.modulation_noise_gain[i] = float(mod.noise_gain);
        m.modulation_constant_amplitude[i] = float(mod.constant_amplitude);
        m.modulation_source_combustion[i] = int32_t(mod.source_combustion);
        m.modulation_mask_source[i] = int32_t(mod.mask_source);
        // Two enumerators share one integer, the operator in the tens and the target in the units:
        // operator 2 with target 3 gives 23. They can be told apart again only while target values
        // stay in 0..9.
        m.modulation_target_combustion[i] = int32_t(mod.target_combustion) + 10 * int32_t(mod.operator_combustion);
        m.modulation_source_min[i] = float(mod.source_range[0] * 0.01);
        m.modulation_source_max[i] = float(mod.source_range[1] * 0.01);
        m.modulation_mask_min[i] = float(mod.mask_source_range[0] * 0.01);
        m.modulation_mask_max[i] = float(mod.mask_source_range[1] * 0.01);
        // The node's mask target range feeds the target mask limits, while its plain target range
        // becomes the minimum and maximum intensity below. The two are easy to swap.
        m.modulation_target_mask_min[i] = float(mod.mask_target_range[0] * 0.01);
        m.modulation_target_mask_max[i] = float(mod.mask_target_range[1] * 0.01);
        m.modulation_min_intensity[i] = float(mod.target_range[0] * 0.01);
        m.modulation_max_intensity[i] = float(mod.target_range[1] * 0.01);
    }
    // Slots from the count upward are not cleared and may hold values from an earlier frame, so
    // the count must bound any loop over these arrays.
    m.modulation_count = slot;
}

// [SECTION] The look's steps

// The nodes the look reads: the Render node and what lies upstream of it.
struct Look_Nodes {
    // Filled in last by find_look_nodes, so it is non-null only when the search succeeded. The
    // node pointers here are borrowed from the graph and are not freed by this struct.
    const Node_Capture* capture = nullptr;
    // Kept after the search because bake_shape_curves walks the same list for the shape nodes.
    std::vector<Node*> upstream;
    Node_Simulation* sim = nullptr;
    Node_Shading* shading = nullptr;
    // The one optional node: it may still be null after a successful search.
    Node_Ground* ground = nullptr;
    Node_Volume* volume = nullptr;
    Node_Scene* scene = nullptr;
};

// False without a Render node, or without a Simulation, Volume, Scene or
// Shading node upstream of it.
bool find_look_nodes(Graph_Context* graph, Look_Nodes& out) {
    Node* render = get_single_node_of_type(graph, Node_Kind::Capture);
    if (!render) return false;
    get_all_connected_graph_nodes(render, Node_Traversal_Direction::Upstream, &out.upstream, false);
    // With several nodes of one type upstream, the last one in traversal order is used.
    for (Node* n : out.upstream) {
        if (auto* p = node_try_cast<Node_Simulation>(n)) out.sim = p;
        if (auto* p = node_try_cast<Node_Shading>(n)) out.shading = p;
        if (auto* p = node_try_cast<Node_Ground>(n)) out.ground = p;
        if (auto* p = node_try_cast<Node_Volume>(n)) out.volume = p;
        if (auto* p = node_try_cast<Node_Scene>(n)) out.scene = p;
    }
    // Ground is left out of the test because set_masking accepts a null one. The other four are
    // dereferenced without further checks by the steps that follow.
    if (!out.sim || !out.volume || !out.scene || !out.shading) return false;
    out.capture = node_cast<Node_Capture>(render);
    return true;
}

// The scene's colour ramp, and the smoke and fire ramps with their running
// sums (their flags say which are linked).
void upload_color_ramps(simulator::Simulator_Context& ctx, const Look_Nodes& nodes, simulator::Render_Values& r) {
    // Unlike the smoke and fire ramps, this one has neither a flag nor a summed layer. When it is
    // not linked, its layer and the upload hash are left as they were.
    if (Node_Color_Gradient* g = linked_gradient(&nodes.scene->node, "Color ramp")) {
        const Ramp_Table ramp = sample_color_ramp(*g);
        upload_layer(ctx, Texture_Name::Gradient_Array_Texture, gradient_layer_scene, ramp);
    }
    ramp_into_layers(ctx, linked_gradient(&nodes.shading->node, "Smoke color"), gradient_layer_smoke,
                     gradient_layer_smoke_summed, simulator::gradient_flag_smoke, r.gradient_flags);
    ramp_into_layers(ctx, linked_gradient(&nodes.shading->node, "Fire color"), gradient_layer_fire,
                     gradient_layer_fire_summed, simulator::gradient_flag_fire, r.gradient_flags);
}

// The frame counters (the frame at 60 Hz, and a parity flipped every set-up)
// and the post-processing values that read them.
void set_frame_and_postprocess(const simulator::Simulation_Settings_Block& s, const Node_Scene& scene,
                               simulator::Render_Values& r) {
    // Derived from simulated time, not counted per call: 2.5 s gives 150, and repeated set-ups at
    // the same time give the same number.
    r.frame_count = truncate(s.loop.time_in_seconds * 60);
    // Swaps between 0 and 1, and does so even while simulated time stands still. It relies on the
    // stored value already being 0 or 1.
    r.frame_oddness = 1 - r.frame_oddness;
    // Must follow the two counter updates, since set_postprocess copies their values.
    set_postprocess(scene, r, s.domain.checkerboard, r.postprocess);
    set_secondary(scene, r.secondary);
}

// The smoke's colours, densities, scattering and remapping, the elements
// shown, and the frame counters the shading passes read.
void set_smoke_shading(const Look_Nodes& nodes, const simulator::Render_Values& r, bool shown,
                       simulator::Shading_Uniforms& v) {
    const Node_Shading& sh = *nodes.shading;
    const Node_Scene& scene = *nodes.scene;
    // Both parameter sets have the same type, and adv_mode picks one as a whole.
    // set_masking_and_occlusion makes the same choice, so the two must change together or
    // scattering and occlusion would come from different sets.
    const Node_Shading_adv_parameters& P = sh.adv_mode ? sh.adv_parameters : sh.remap_parameters;
    // The shading passes get their own copy, narrowed in the same way as the post-processing one,
    // so this step has to run after set_frame_and_postprocess to show the same frame.
    v.frame_count = int32_t(uint32_t(uint64_t(r.frame_count)));
    v.frame_oddness = int32_t(uint32_t(uint64_t(r.frame_oddness)));
    gamma_colour(v.color_thin_smoke.data(), sh.color_thin_smoke[0], sh.color_thin_smoke[1], sh.color_thin_smoke[2],
                 sh.color_thin_smoke[3]);
    // In single-colour mode the dense colour slot carries the node's single colour instead. The
    // thin colour is written in every mode.
    if (sh.smoke_coloring_source != Smoke_Coloring_Type::Single_Color)
        gamma_colour(v.color_dense_smoke.data(), sh.color_dense_smoke[0], sh.color_dense_smoke[1], sh.color_dense_smoke[2],
                     sh.color_dense_smoke[3]);
    else
        gamma_colour(v.color_dense_smoke.data(), sh.color_single_smoke[0], sh.color_single_smoke[1], sh.color_single_smoke[2],
                     sh.color_single_smoke[3]);
    v.smoke_density_scale = float(sh.smoke_density_scale * 0.01);
    v.flames_density_scale = float(sh.flames_density_scale * 0.01);
    v.fuel_density_scale = float(sh.fuel_density_scale * 0.01);
    v.fuel_density_min = float(sh.fuel_density_min * 0.01);
    v.flames_density_min = float(sh.flames_density_min * 0.01);
    v.smoke_density_min = float(sh.smoke_density_min * 0.01);
    v.smoke_density_clamp = float(sh.smoke_density_clamp * 0.01);
    v.scattering_intensity = float(P.scattering_intensity * 0.01);
    v.scattering_intensity_shapes = float(P.scattering_intensity_shapes * 0.01);
    v.scattering_intensity_ground = float(P.scattering_intensity_ground * 0.01);
    v.fuel_scattering_intensity = 0; // the node's parameter of that name is not part of the look
    v.rendering_style = int32_t(scene.rendering_style);
    v.simulation_mode = int32_t(nodes.sim->simulation_mode);
    v.render_layer = 0;
    v.smoke_coloring_source = int32_t(sh.smoke_coloring_source);
    // The remapping ranges and ramps are passed on unscaled, unlike the percentages above.
    v.smoke_remap_min = float(sh.smoke_remap_range[0]);
    v.smoke_remap_max = float(sh.smoke_remap_range[1]);
    v.smoke_remap_ramp = float(sh.smoke_remap_ramp);
    v.smoke_remap_by_temp = sh.smoke_remap_by_temp;
    v.smoke_remap_min_temp = float(sh.smoke_remap_range_temp[0]);
    v.smoke_remap_max_temp = float(sh.smoke_remap_range_temp[1]);
    v.smoke_R_ramp = float(sh.smoke_R_ramp);
    v.smoke_G_ramp = float(sh.smoke_G_ramp);
    v.smoke_B_ramp = float(sh.smoke_B_ramp);
    v.translucency_limit = float(scene.translucency_limit);
    v.translucency_sharpen = float(scene.translucency_sharpen * 0.01);
    // Each level is an on/off switch stored as a float. Hiding the simulation forces all three to
    // 0 whatever the node's own settings are.
    v.element_smoke_level = sh.element_smoke_level && shown ? 1.0f : 0.0f;
    v.element_flames_level = sh.element_flames_level && shown ? 1.0f : 0.0f;
    v.element_fuel_level = sh.element_fuel_level && shown ? 1.0f : 0.0f;
}

// The flames' alpha, remapping, ramp colour and masking, their fade below
// the translucency level, and their share of the scattering.
void set_flames_shading(const Node_Shading& sh, bool shown, simulator::Shading_Uniforms& v,
                        simulator::Render_Values& r) {
    v.flames_alpha = float(sh.flames_alpha * 0.01);
    v.flames_remap_min = float(sh.flames_remap_range[0]);
    v.flames_remap_max = float(sh.flames_remap_range[1]);
    v.flames_remap_ramp = float(sh.flames_remap_ramp);
    v.flames_remap_clamp = sh.flames_remap_clamp;
    // Copied without the 2.2 power that gamma_colour applies to the smoke colours; the fuel colour
    // is treated the same way.
    for (int i = 0; i < 4; ++i) v.flames_Ramp_color[i] = float(sh.flames_Ramp_color[i]);
    v.flames_masking_by_flames = float(sh.flames_masking_by_flames * 0.01);
    v.flames_masking_by_density = float(sh.flames_masking_by_density * 0.01);
    v.flames_R_ramp = float(sh.flames_R_ramp);
    v.flames_G_ramp = float(sh.flames_G_ramp);
    v.flames_B_ramp = float(sh.flames_B_ramp);
    v.flames_coloring_source = int32_t(sh.flames_coloring_source);
    // The flame shading fades over 1 / translucency_scale degrees below
    // translucency_min: the width sets that fade while translucency is on.
    // (Off, the minimum 10000 keeps every flame whole and the scale has no
    // effect.)
    if (sh.flames_translucency_active) {
        // The minimum sits half a width below the chosen level: level 1000 with width 200 gives a
        // minimum of 900 and a scale of 1 / 200 = 0.005.
        v.translucency_min = float(sh.flames_translucency_level - 0.5 * sh.flames_translucency_width);
        v.translucency_scale = finite_reciprocal(sh.flames_translucency_width);
    } else {
        v.translucency_min = 10000;
        v.translucency_scale = 1;
    }
    // Either the scattering switch or visible flames is enough to let the flames contribute, but a
    // hidden simulation always gives 0. The direct contribution below has no such condition.
    r.flames_contribution_scattering =
        (sh.flames_scattering_contribution || sh.element_flames_level) && shown
            ? float(sh.flames_scattering_contribution_intensity * 0.01)
            : 0.0f;
    r.direct_contribution_scattering = float(sh.direct_scattering_contribution * 0.01);
}

// The blackbody scale, the density masking, the fuel colour and the
// ambient occlusion.
void set_masking_and_occlusion(const Node_Shading& sh, simulator::Shading_Uniforms& v) {
    const Node_Shading_adv_parameters& P = sh.adv_mode ? sh.adv_parameters : sh.remap_parameters;
    v.blackbody_scale = float(sh.blackbody_scale * 0.01);
    v.masking_active = sh.masking_active;
    v.masking_ramp = float(sh.masking_ramp);
    v.masking_reference = float(sh.masking_reference);
    v.masking_width = float(sh.masking_width);
    v.masking_intensity = float(sh.masking_intensity * 0.01);
    for (int i = 0; i < 3; ++i) v.color_fuel[i] = float(sh.color_fuel[i]);
    // The factor 0.0001 undoes two percentages at once: an intensity of 50 with an emission share
    // of 80 gives 0.4.
    const float k_em = float(P.ao_intensity * P.ao_intensity_em * 0.0001);
    const float k_dl = float(P.ao_intensity * P.ao_intensity_dl * 0.0001);
    for (int i = 0; i < 3; ++i) {
        // Extinction works in reverse and per channel: 0.25 leaves 0.75 of the strength, so 0.4
        // becomes 0.3, and an extinction of 1 removes the occlusion from that channel.
        const float e = float(P.ao_extinction[i]);
        v.ao_intensity_em[i] = (1 - e) * k_em;
        v.ao_intensity_dl[i] = (1 - e) * k_dl;
    }
    v.ao_max_attenuation_em = float(P.ao_max_attenuation_em * 0.01);
    v.ao_max_attenuation_dl = float(P.ao_max_attenuation_dl * 0.01);
    v.ao_active = P.ao_active;
    v.ao_radius = float(P.ao_radius);
}

// The project's field view: the slice, the scales, the axis and the palette.
void set_field_view(const Project_Inputs& project, simulator::Shading_Uniforms& v) {
    // Only the slice position is a percentage; the scales below are passed on as they are.
    v.view_slice_position = float(project.view_slice_position * 0.01);
    v.view_temperature_scale = float(project.view_temperature_scale);
    v.view_scale = float(project.view_scale);
    v.view_scale_min = float(project.view_scale_min);
    v.view_axis = int32_t(project.view_axis);
    v.view_palette = int32_t(project.view_palette);
}

// Quality: the viewport's own flags, then the chosen quality (the
// viewport's for the viewport's raytracer, the export quality otherwise).
void set_quality(const simulator::Simulation_Settings_Block& s, Draw_Mode draw_mode, const Project_Inputs& project,
                 const View_Inputs& view, simulator::Shading_Uniforms& v, simulator::Render_Values& r) {
    // These two flags follow the viewport in every draw mode. The export pair at the end follows
    // the chosen quality, so under the viewport's raytracer both pairs come from the same
    // settings.
    two_state(r.enable_fxaa, view.quality.SDF_aa);
    two_state(r.soit_high_quality, view.quality.SOIT_quality);
    const Raymarch_Quality& Q = draw_mode == Draw_Mode::Raytracer ? view.quality : project.export_quality;
    apply_quality(Q, v);
    v.checkerboard_rendering = s.domain.checkerboard;
    // Reads the same domain setting as set_postprocess, so the shading and post-processing flags
    // stay equal.
    r.postprocess.checkerboard_rendering = s.domain.checkerboard;
    v.raymarch_accelerator = s.accelerator;
    v.raymarch_accelerator_mip = s.mip_accelerator;
    two_state(r.enable_fxaa_export, Q.SDF_aa);
    two_state(r.soit_high_quality_export, Q.SOIT_quality);
}

// The Render node's depth range, and what only the viewport shows.
void set_depth_and_overlays(const Node_Capture& cap, Draw_Mode draw_mode, const Project_Inputs& project,
                            const View_Inputs& view, simulator::Shading_Uniforms& v, simulator::Render_Values& r) {
    v.depth_min = float(cap.depth_min);
    v.depth_max = float(cap.depth_max);
    v.use_precomputed_light_dir = false;
    // Unlit display, the bounding box and the field view are forced off in other draw modes, so
    // they don't reach an export. The shapes switch is the exception and follows the project in
    // every mode.
    const bool viewport = draw_mode == Draw_Mode::Raytracer;
    r.unlit = viewport && view.unlit;
    v.show_bbox = viewport && project.show_bbox;
    v.show_field = viewport ? int32_t(uint32_t(uint64_t(project.show_field))) : 0;
    v.show_shapes = project.show_shapes;
}

// The life curves of the Shape: Particles nodes and the scale curves of the
// Shape: Burst nodes upstream, baked into their nodes' tables.
void bake_shape_curves(const std::vector<Node*>& upstream) {
    // Each table is baked in place on its node and nothing is uploaded here. Baking also writes
    // default keys into any curve whose positions are empty, so this step can change the nodes.
    for (Node* n : upstream) {
        if (auto* p = node_try_cast<Node_Shape_Particles>(n)) {
            calculate_curve_values(p->size_scale_life_key_positions, p->size_scale_life_key_values,
                                   p->size_scale_life_interpolation, p->size_scale_life_values);
            calculate_curve_values(p->advection_scale_life_key_positions, p->advection_scale_life_key_values,
                                   p->advection_scale_life_interpolation, p->advection_scale_life_values);
            calculate_curve_values(p->tightness_scale_life_key_positions, p->tightness_scale_life_key_values,
                                   p->tightness_scale_life_interpolation, p->tightness_scale_life_values);
            calculate_curve_values(p->drag_scale_life_key_positions, p->drag_scale_life_key_values,
                                   p->drag_scale_life_interpolation, p->drag_scale_life_values);
            calculate_curve_values(p->chaos_scale_life_key_positions, p->chaos_scale_life_key_values,
                                   p->chaos_scale_life_interpolation, p->chaos_scale_life_values);
        }
        if (auto* b = node_try_cast<Node_Shape_Burst>(n))
            calculate_curve_values(b->sphere_scale_key_positions, b->sphere_scale_key_values,
                                   b->sphere_scale_interpolation, b->sphere_scale_values);
    }
}

// The Volume node's four modulations: the value curve into curve layer
// 2m, the mask curve into 2m + 1, the noise curve into 8 + m.
void upload_modulation_curves(simulator::Simulator_Context& ctx, Node_Volume& volume) {
    // All four are baked and uploaded whether active or not. The layers don't collide: for m = 3
    // they are 6, 7 and 11, so value and mask curves take 0..7 and noise curves 8..11.
    for (int m = 0; m < 4; ++m) {
        Node_Volume_Modulation& mod = volume.modulations[size_t(m)];
        calculate_curve_values(mod.key_positions, mod.key_values, mod.interpolation, mod.values);
        upload_layer(ctx, Texture_Name::Curve_Array_Texture, 2 * m, mod.values);
        calculate_curve_values(mod.key_positions_mask, mod.key_values_mask, mod.mask_interpolation, mod.mask_values);
        upload_layer(ctx, Texture_Name::Curve_Array_Texture, 2 * m + 1, mod.mask_values);
        calculate_curve_values(mod.noise_key_positions, mod.noise_key_values, mod.noise_interpolation, mod.noise_values);
        upload_layer(ctx, Texture_Name::Curve_Array_Texture, 8 + m, mod.noise_values);
    }
}

// The upscaled view's scaling, and the Render node's channel ranges,
// normal derivatives and swizzling.
void set_scaling_and_capture_ranges(const Look_Nodes& nodes, const Project_Inputs& project,
                                    simulator::Shading_Uniforms& v) {
    const Node_Capture& cap = *nodes.capture;
    // The scaling is one over the upscaling factor. A stored value outside the four enumerators
    // leaves the previous scaling in place, and with the upscaled view off it is reset to 1.
    if (project.view_upscale) {
        switch (nodes.sim->upscaling) {
        case Upscaler_Setting::None: v.scaling = 1.0f; break;
        case Upscaler_Setting::X2: v.scaling = 0.5f; break;
        case Upscaler_Setting::X3: v.scaling = 0.33333334f; break;
        case Upscaler_Setting::X4: v.scaling = 0.25f; break;
        default: break;
        }
    } else {
        v.scaling = 1.0f;
    }
    v.temperature_range_min = float(cap.temperature_range_min);
    v.temperature_range_max = float(cap.temperature_range_max);
    // The smoke and flame ranges are percentages, while the temperature range above is passed on
    // as it is.
    v.smoke_range_min = float(cap.smoke_range_min_pc * 0.01);
    v.smoke_range_max = float(cap.smoke_range_max_pc * 0.01);
    v.flames_range_min = float(cap.flames_range_min_pc * 0.01);
    v.flames_range_max = float(cap.flames_range_max_pc * 0.01);
    v.emissive_multiplier = float(cap.emissive_multiplier_pc * 0.01);
    // The percentage is turned into a fraction before it is inverted, so 50 becomes 2 and smaller
    // settings give larger factors.
    v.derivative_normal_low = finite_reciprocal(cap.derivative_normal_low * 0.01);
    v.derivative_normal_med = finite_reciprocal(cap.derivative_normal_med * 0.01);
    v.derivative_normal_high = finite_reciprocal(cap.derivative_normal_high * 0.01);
    // This one comes from the Scene node, not from the Render node like the rest of the block.
    v.channels_swizzling = int32_t(nodes.scene->channels_swizzling);
}

} // namespace

// [SECTION] The look

void render_setup(Graph_Context* graph, simulator::Simulation_Settings_Block& s, simulator::Simulator_Context& ctx,
                  Draw_Mode draw_mode, const Project_Inputs& project, const View_Inputs& view) {
    // Lives until the function returns, so the zone spans every step below, including the early
    // exit.
    simulator::Profile_Zone zone(ctx.profiler, "Render: Setup", MV_HERE);
    Look_Nodes nodes;
    // Nothing has been written to the settings or uploaded yet, so a graph without the required
    // nodes keeps the look of the last successful set-up.
    if (!find_look_nodes(graph, nodes)) return;
    // `r` and `v` are parts of `s`, which is also passed to several steps as a const reference.
    // Writes through them are therefore visible through `s` as well.
    simulator::Render_Values& r = s.render_values;
    simulator::Shading_Uniforms& v = s.shading;
    const bool shown = project.show_simulation;
    upload_color_ramps(ctx, nodes, r);
    // Has to come before the shading step, which copies the counters updated here.
    set_frame_and_postprocess(s, *nodes.scene, r);
    set_smoke_shading(nodes, r, shown, v);
    set_flames_shading(*nodes.shading, shown, v, r);
    set_masking_and_occlusion(*nodes.shading, v);
    set_field_view(project, v);
    set_quality(s, draw_mode, project, view, v, r);
    set_depth_and_overlays(*nodes.capture, draw_mode, project, view, v, r);
    set_masking(*nodes.volume, *nodes.sim, nodes.ground, s, shown, r.masking);
    // Uses the whole upstream list, so every Shape: Particles and Shape: Burst node found there is
    // baked, not just one of each.
    bake_shape_curves(nodes.upstream);
    upload_modulation_curves(ctx, *nodes.volume);
    r.masking.volume_post_process = int32_t(nodes.volume->volume_post_process);
    set_scaling_and_capture_ranges(nodes, project, v);
    // The camera's ray vectors: do_setup_camera, earlier in the frame.
}

} // namespace sim_setup
