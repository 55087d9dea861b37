/*
 * Draws the volume by dispatching a raymarching compute program over the picture in tiles, split
 * into bands when a callback wants to run in between. do_preraymarch_volume fills the
 * Render_Accelerator texture that do_raymarch_volume samples, so it has to run before it. The main
 * pass gets its program from the arguments, picks a specialised build through
 * raymarch_variant_key, cuts the area with raymarch_tiles and raymarch_bands, and places one
 * barrier after the last dispatch. The other helpers bound the work of a ray and size, pack and
 * unpack the entries of the SOIT buffer.
 */
#include "simulator/raymarch_volume.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>

#include "base/context.h"
#include "simulator/context.h"
#include "simulator/shader_programs.h"
#include "simulator/shader.h"
#include "simulator/shading_uniforms.h"
#include "simulator/step_variants.h"

namespace simulator {

namespace {

using N = Texture_Name;

bool upscaled(const Simulator_Context& ctx) { return ctx.settings.upscaling != Upscaler_Setting::None; }

bool volume_drawn(const Simulator_Context& ctx) {
    return ctx.settings.render_chain.main_rendering_mode != Main_Rendering_Mode::Particles_Experimental;
}

// Leaves the given unit active, so GL code that follows must select its own unit before binding a
// texture.
void bind_sampler(Simulator_Context& ctx, uint32_t unit, Texture_Name name, int64_t slot) {
    const Texture_Swap_Chain& c = ctx.textures[size_t(name)];
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(gl_target(c.target), GLuint(get_texture_chain_handle(c, slot)));
}

// Decides whether the main pass also needs a buffer barrier. A new program that writes the SOIT
// buffer must be added here, or later reads of the buffer may see old data.
bool is_soit_program(Program_Type p) {
    switch (p) {
    case Program_Type::Raytrace_Raymarch_Combustion_SOIT:
    case Program_Type::Raytrace_Raymarch_Colored_Smoke_SOIT:
    case Program_Type::Raytrace_Raymarch_LW_Combustion_SOIT:
    case Program_Type::Raytrace_Raymarch_LW_Colored_Smoke_SOIT: return true;
    default: return false;
    }
}

// Installs the build of `type` specialised for `key` (0: the plain build),
// balanced or not (shaders/Common/balanced.glinc); builds are compiled on
// first use and kept by the program table. False when the build fails (the
// installed program stays).
bool install_variant(Simulator_Context& ctx, Program_Type type, uint32_t key, bool balanced) {
    std::string defines = key == 0 ? std::string() : base::format("#define RAYMARCH_VARIANT %d\n", int32_t(key));
    if (balanced) defines += balanced_defines();
    return use_program_variant(ctx, type, defines);
}

} // namespace

// Packs the settings that the shader can be specialised for into one number, which install_variant
// hands over as a define. The bit positions are a contract with the shader source. With every flag
// off, both sources 0 and layer 4 the key is 1 + (4 << 13) = 32769.
uint32_t raymarch_variant_key(const Simulation_Settings_Block& st, const Raymarch_Volume_Args& a) {
    const Shading_Uniforms& s = st.shading;
    // A layer outside the known range keeps the plain build.
    if (s.render_layer < 0 || s.render_layer > 30) return 0;
    // Squeezes a source into two bits: 0, 1 and 2 pass through and any other value, such as -1 or
    // 7, becomes 3, so it cannot spill into the neighbouring fields.
    auto source = [](int32_t v) { return uint32_t(v >= 0 && v <= 2 ? v : 3); };
    const bool soit = a.volume_and_particles;
    // Bit 0 is set in each specialised key, so such a key cannot be 0, the value that stands for
    // the plain build.
    uint32_t key = 1;
    if (s.raymarch_tricubic || s.raymarch_tricubic_smoke) key |= 1u << 1;
    if (s.raymarch_tricubic_shadows) key |= 1u << 2;
    if (s.raymarch_tricubic_ambient) key |= 1u << 3;
    if (s.ao_active) key |= 1u << 4;
    if (s.raymarch_accelerator_mip) key |= 1u << 5;
    if (s.masking_active || a.show_masking) key |= 1u << 6;
    key |= source(s.flames_coloring_source) << 7;
    key |= source(s.smoke_coloring_source) << 9;
    key |= (st.render_chain.gradient_flags & 3u) << 11;
    // The layer takes bits 13 to 17; the range check above keeps it within these five bits and
    // clear of the flag at bit 18.
    key |= uint32_t(s.render_layer) << 13;
    if (soit) key |= 1u << 18;
    // Matches the condition for the read_soit uniform in do_raymarch_volume; the two have to
    // change together.
    if (soit && st.render_chain.part_blend_type != Particle_Blend_Type::Additive) key |= 1u << 19;
    return key;
}

// Computes the program from the numeric order of Program_Type: Full with mode 1 and soit gives 48
// + 1 + 2 = 51, Raytrace_Raymarch_Colored_Smoke_SOIT. Reordering that enumeration breaks this
// without a compile error. A mode other than 0 or 1 gives Invalid, which do_raymarch_volume skips.
Program_Type raymarch_program(Raymarch_Kind kind, int64_t mode, bool soit) {
    if (mode != 0 && mode != 1) return Program_Type::Invalid;
    const int64_t s = soit ? 1 : 0;
    int64_t value = 0;
    switch (kind) {
    case Raymarch_Kind::Full: value = 48 + mode + 2 * s; break;
    case Raymarch_Kind::Lightweight: value = 56 + mode + 2 * s; break;
    // There are no SOIT versions of the unlit programs, so soit is ignored here.
    case Raymarch_Kind::Unlit: value = 60 + mode; break;
    }
    return Program_Type(value);
}

// For 1920 x 1080 the checkerboard gives 960 x 1080 and the low-resolution pass 240 x 135. The
// latter starts again from the full size, so it wins when both are set. Remainders are dropped.
Int2 raymarch_area(Int2 render_size, bool checkerboard, bool lowres_soit) {
    Int2 a = render_size;
    if (checkerboard) a[0] = a[0] >> 1;
    if (lowres_soit) a = {render_size[0] / 8, render_size[1] / 8};
    return a;
}

std::vector<Raymarch_Tile> raymarch_tiles(Int2 area) {
    std::vector<Raymarch_Tile> tiles;
    const int32_t n = raymarch_tile_size;
    if (area[0] <= 0 || area[1] <= 0) return tiles;
    // Rounds up so that a partial tile covers the remainder: an area 2n + 1 pixels wide gets three
    // columns, the last one pixel wide. The tiles do not overlap and stay inside the area.
    const int32_t rows = (area[1] + n - 1) / n, columns = (area[0] + n - 1) / n;
    for (int32_t ty = 0; ty < rows; ty++)
        for (int32_t tx = 0; tx < columns; tx++)
            tiles.push_back({{n * tx, n * ty}, {std::min(n, area[0] - n * tx), std::min(n, area[1] - n * ty)}});
    return tiles;
}

// Splits a tile into bands of whole rows, aiming at band_pixels each. For 512 x 512 and 100000
// pixels, three parts are needed; 171 rows round up to 176, giving bands of 176, 176 and 160 rows.
// A limit of 0 or less gives one band, and an empty tile gives none.
std::vector<Raymarch_Band> raymarch_bands(Int2 tile_size, int64_t band_pixels) {
    std::vector<Raymarch_Band> bands;
    const int32_t rows = tile_size[1];
    if (rows <= 0 || tile_size[0] <= 0) return bands;
    const int64_t pixels = int64_t(tile_size[0]) * rows;
    const int64_t parts = band_pixels > 0 ? std::clamp<int64_t>((pixels + band_pixels - 1) / band_pixels, 1, rows) : 1;
    // Heights are rounded up to a multiple of 16, so a very small limit still yields bands of 16
    // rows; only the last band can be shorter.
    const int32_t each = int32_t((rows + parts - 1) / parts + 15) / 16 * 16;
    for (int32_t first = 0; first < rows; first += each) bands.push_back({first, std::min(each, rows - first)});
    return bands;
}

// One entry per full-resolution pixel plus one per pixel of the picture at an eighth of the size:
// 1920 x 1080 needs 2073600 + 32400 = 2106000.
int64_t soit_entry_count(int64_t width, int64_t height) { return width * height + (width / 8) * (height / 8); }

// The two alpha bytes are stored high byte first: depths 1 and 2 with alpha 0x1234 give
// 0x34120201. The sum is formed unsigned because the top byte can reach the sign bit.
int32_t soit_pack_second(int32_t depth4, int32_t depth5, int32_t alpha16) {
    const uint32_t v = uint32_t(depth4 & 255) + (uint32_t(depth5 & 255) << 8) + (uint32_t((alpha16 >> 8) & 255) << 16) +
                       (uint32_t(alpha16 & 255) << 24);
    return int32_t(v);
}

// Reverses soit_pack_second for the second word and reads four depths from the first, lowest byte
// first. An entry with all bits set in both words is marked cleared; its depths and alpha are
// still filled in, so test the flag before using them.
Soit_Entry_Fields soit_unpack(int32_t first, int32_t second) {
    Soit_Entry_Fields f;
    const uint32_t a = uint32_t(first), b = uint32_t(second);
    for (int i = 0; i < 4; i++) f.depths[size_t(i)] = uint8_t(a >> (8 * i));
    f.depths[4] = uint8_t(b);
    f.depths[5] = uint8_t(b >> 8);
    f.alpha16 = int32_t(((b >> 16) & 255u) << 8 | (b >> 24));
    f.cleared = a == 0xFFFFFFFFu && b == 0xFFFFFFFFu;
    return f;
}

// Estimates an upper bound on the loop iterations for the dispatch. With 300 x 400 x 0 voxels, a
// scaling and step of 1 and an upscale of 1, the diagonal is 500, steps is 504 and the result is
// 64 + 1512 + 9 = 1585.
int64_t raymarch_loop_trips(Int3 voxels, float scaling, float step_len, int32_t opaque_upscale) {
    double d2 = 0;
    for (int32_t v : voxels) d2 += double(v) * double(v);
    const double diagonal = std::sqrt(d2) * (std::isfinite(scaling) ? std::abs(double(scaling)) : 1.0);
    // The floor of 0.1 prevents a division by zero or a negative count, and also stands in for a
    // step that is infinite or not a number.
    const double step = std::isfinite(step_len) ? std::max(0.1, double(step_len)) : 0.1;
    // The cap is applied before the conversion, since casting a double that does not fit the
    // integer type is undefined.
    const int64_t steps = int64_t(std::min(diagonal / step, 1e9)) + 4;
    const int64_t k = std::clamp<int64_t>(opaque_upscale, 0, 64);
    return 64 + 3 * steps + (2 * k + 1) * (2 * k + 1);
}

void do_preraymarch_volume(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Render: Viewport Pre Raymarch", MV_HERE);
    const Program_Type p = Program_Type::Raytrace_Pre_Raymarch;
    // An empty entry dispatches nothing.
    if (!program_available(ctx.programs, p)) return;
    set_shading_uniforms(ctx, p, ctx.settings.shading);
    const bool up = upscaled(ctx);
    // Slot 1 is the masked copy that do_mask writes, not the simulation state in slot 0, so
    // masking has to come first in the frame.
    bind_sampler(ctx, 0, up ? N::Advection_Upscaled : N::Advection, 1);
    bind_sampler(ctx, 7, up ? N::Mip_Adv_Upscale : N::Mip0_Adv, 0);
    bind_image_texture(ctx.textures, N::Render_Accelerator, 0, 0);
    const Texture_Swap_Chain& acc = ctx.textures[size_t(N::Render_Accelerator)];
    set_uniform_bool(ctx, p, "render_volume", volume_drawn(ctx));
    set_uniform_f32(ctx, p, "upscale", float(int32_t(ctx.settings.upscaling) + 1));
    // This is the accelerator texture's own size, not that of the final picture, and the dispatch
    // below covers the same extent.
    set_uniform_vec2(ctx, p, "image_size", {float(acc.size[0]), float(acc.size[1])});
    set_uniform_vec2(ctx, p, "camera_pixel_offset", {0.5f, 0.5f});
    dispatch_compute(ctx, p, {int32_t(acc.size[0]), int32_t(acc.size[1]), 0}, Gpu_Writes::Images);
}

void do_raymarch_volume(Simulator_Context& ctx, const Raymarch_Volume_Args& a) {
    Profile_Zone zone(ctx.profiler, "Render: Raymarch Volume", MV_HERE);
    const Program_Type p = a.program;
    if (p == Program_Type::Invalid || !program_available(ctx.programs, p)) return;
    const Simulation_Settings_Block& st = ctx.settings;
    const Render_Chain_Settings& r = st.render_chain;
    const Int2 render_size{int32_t(st.image_size[0]), int32_t(st.image_size[1])};
    const Int2 area = raymarch_area(render_size, a.checkerboard, a.lowres_soit);
    // A ray through the fire costs far more than one through empty space:
    // the tiles run balanced where the picture is big enough.
    const bool balanced = balanced_dispatch_pays(ctx, {area[0], area[1], 1});
    // The build specialised for this frame's settings, else the plain one,
    // else the plain one unbalanced.
    const uint32_t key = ctx.specialise_raymarch ? raymarch_variant_key(st, a) : 0;
    // Each step runs only if the one before failed. If the last one fails too, the pass continues
    // with whatever build is already installed.
    if (!install_variant(ctx, p, key, balanced) && !install_variant(ctx, p, 0, balanced)) install_variant(ctx, p, 0, false);
    const bool up = upscaled(ctx);
    // The inputs; a UI frame run between two bands binds its own.
    auto bind_inputs = [&] {
        bind_sampler(ctx, 0, up ? N::Advection_Upscaled : N::Advection, 1);
        bind_sampler(ctx, 1, N::Shadow, 0);
        bind_sampler(ctx, 2, N::Velocity, 0);
        bind_sampler(ctx, 3, N::Mip0, 0);
        bind_sampler(ctx, 4, N::Mip1, 0);
        bind_sampler(ctx, 7, up ? N::Mip_Adv_Upscale : N::Mip0_Adv, 0);
        bind_sampler(ctx, 8, N::Render_Accelerator, 0);
        bind_sampler(ctx, 9, N::Gradient_Array_Texture, 0);
        // The target chain is used twice: background_slot is sampled here while output_slot is
        // written as an image below.
        bind_sampler(ctx, 12, a.target, a.background_slot);
        bind_sampler(ctx, 13, N::Render_Opaque, 0);
        for (uint32_t i = 0; i < 4; i++) bind_sampler(ctx, 16 + i, N::Render_Particles_Occl, int64_t(i));
        bind_image_texture(ctx.textures, a.target, 0, a.output_slot);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 31, GLuint(ctx.soit_buffer));
    };
    bind_inputs();

    set_uniform_u32(ctx, p, "gradient_flags", r.gradient_flags);
    set_shading_uniforms(ctx, p, st.shading);

    // Follows the low-resolution area, but divides as floats, so the size is not rounded down as
    // in raymarch_area.
    const Vec2 image_size = a.lowres_soit ? Vec2{a.image_size_full[0] / 8, a.image_size_full[1] / 8} : a.image_size_full;
    set_uniform_i32(ctx, p, "opaque_upscale", int32_t(st.opaque_upscale));
    set_uniform_bool(ctx, p, "render_volume", volume_drawn(ctx));
    set_uniform_bool(ctx, p, "blend_opaque_particles", a.blend_opaque_particles);
    set_uniform_f32(ctx, p, "composite_background", a.composite_background);
    set_uniform_f32(ctx, p, "invert_alpha", a.invert_alpha);
    set_uniform_vec4(ctx, p, "default_background", a.default_background);
    set_uniform_f32(ctx, p, "sdf_alpha", a.sdf_alpha);
    set_uniform_f32(ctx, p, "show_volumetric", a.show_volumetric);
    set_uniform_f32(ctx, p, "volumetric_mask_rgb", a.volumetric_mask_rgb);
    set_uniform_f32(ctx, p, "volumetric_mask_a", a.volumetric_mask_a);
    set_uniform_bool(ctx, p, "show_masking", a.show_masking);
    set_uniform_bool(ctx, p, "enable_fxaa_export", r.shape_fxaa);
    // Raises zero or negative settings to 1.
    set_uniform_i32(ctx, p, "lighting_quality_multiplier", std::max(1, r.lighting_quality_multiplier));
    set_uniform_bool(ctx, p, "six_points_black_background", a.six_points_background && r.six_points_black_background);
    set_uniform_vec2(ctx, p, "image_size", image_size);
    set_uniform_vec2(ctx, p, "image_size_full", a.image_size_full);
    set_uniform_vec2(ctx, p, "camera_pixel_offset", a.camera_pixel_offset);
    set_uniform_bool(ctx, p, "lowres_soit", a.lowres_soit);
    set_uniform_bool(ctx, p, "enable_rendering", a.enable_rendering);
    set_uniform_bool(ctx, p, "volume_and_particles", a.volume_and_particles);
    set_uniform_bool(ctx, p, "read_soit", a.volume_and_particles && r.part_blend_type != Particle_Blend_Type::Additive);

    const Texture_Swap_Chain& voxels = ctx.textures[size_t(up ? N::Advection_Upscaled : N::Advection)];
    const int64_t trips =
        raymarch_loop_trips({int32_t(voxels.size[0]), int32_t(voxels.size[1]), int32_t(voxels.size[2])},
                            st.shading.scaling, st.shading.raymarch_step_len, int32_t(st.opaque_upscale));
    // Without a callback there is nothing to run in between, so 0 asks for one band per tile. With
    // one, the caller's limit applies if positive, else the default.
    const int64_t band_pixels = !a.between_bands ? 0 : a.band_pixels > 0 ? a.band_pixels : raymarch_band_pixels;
    bool first = true, stopped = false;
    for (const Raymarch_Tile& t : raymarch_tiles(area)) {
        for (const Raymarch_Band& b : raymarch_bands(t.size, band_pixels)) {
            // The callback runs between dispatches but not before the first, and returning true
            // abandons the rest of the picture. Only the bindings are restored after it; the
            // uniforms set above are not, so it must leave this program's values alone.
            if (!first && a.between_bands) {
                stopped = a.between_bands(ctx, a.between_bands_data);
                if (stopped) break;
                bind_inputs();
            }
            first = false;
            // The offset stays that of the whole tile, and the band's position within it goes in
            // separately as tile_first_row.
            set_uniform_ivec2(ctx, p, "pixel_offset", t.offset);
            set_uniform_i32(ctx, p, "tile_first_row", b.first_row);
            // The bands cover separate pixels and do not wait for each other's output, so no
            // barrier is requested here; the one after the loops serves them all.
            dispatch_compute(ctx, p, {t.size[0], b.rows, 0}, Gpu_Writes::None, trips);
        }
        // The break above leaves only the band loop, so the flag is needed to end the tile loop as
        // well.
        if (stopped) break;
    }
    // The translucent particles read the SOIT buffer the first pass wrote.
    Gpu_Writes writes = Gpu_Writes::Images;
    if (a.volume_and_particles && is_soit_program(p)) writes = writes | Gpu_Writes::Buffers;
    // Also reached after an early stop, so the bands already dispatched are visible to later
    // passes.
    memory_barrier(ctx, barrier_bits(writes));
}

} // namespace simulator
