// Parameter tags: the dispatch, the shared tag rows, the generic text tags
// and the plain computations of the node-specific tags.
//
// [SECTION] Tag rows
// [SECTION] Dispatch helpers
// [SECTION] Vector-field files
// [SECTION] Simulation resolution and loop
// [SECTION] Export paths and texts
// [SECTION] MIDI
// [SECTION] Import

#include "app/ui/parameters/ui_parameter_tags.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/ui/parameters/ui_parameter_tags_internal.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "base/context.h"
#include "fga/fga.h"
#include "graph/node_export_image.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_simulation.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/formatted_text.h"
#include "qui2/layout.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Unit;

// [SECTION] Tag rows

namespace {

// The tag row's cells: indent, name, gap and a value cell of 418 units, or
// what the line leaves when it is narrower, so the value's widgets (a path
// box and its folder button) stay inside the panel.
void tag_row_cells(qui2::Context& ctx) {
    const int32_t name = tag_row_name_width(ctx);
    const int32_t spacing = ctx.style.size(qui2::Size_Id::Spacing_X);
    // Everything on the line that is not the value: both fixed cells, the name and the three gaps
    // between four cells. With 600 pixels of body and 200 taken here, the value gets 400 if 418
    // units resolve to more than that. The lower bound of 1 keeps the width positive on a very
    // narrow panel.
    const int32_t before = qui2::resolve_unit(ctx, Unit(14)) + name + qui2::resolve_unit(ctx, Unit(4)) + 3 * spacing;
    const int32_t value = std::clamp(qui2::get_layout(ctx).body.w - before, 1, qui2::resolve_unit(ctx, Unit(418)));
    // Positive units are still to be resolved; the negated ones carry widths that already went
    // through resolve_unit or were measured.
    qui2::layout_row(ctx, {Unit(14), Unit(-name), Unit(4), Unit(-value)}, {});
}

} // namespace

// Uses up the indent, name and gap cells, so the next widget the caller draws lands in the value
// cell.
void ui_parameters_tag_row(qui2::Context& ctx, std::string_view label) {
    tag_row_cells(ctx);
    qui2::layout_next(ctx);
    qui2::label_with_line(ctx, label);
    qui2::update_control(ctx, qui2::get_id(ctx, "#label"), ctx.last_rect, qui2::Widget_Opt::None);
    qui2::layout_next(ctx);
}

void tag_value_row(qui2::Context& ctx, int32_t units) {
    const int32_t width = std::clamp(qui2::layout_line_rest(ctx), 1, qui2::resolve_unit(ctx, Unit(units)));
    qui2::layout_row(ctx, {Unit(-width)}, {}, false);
}

// Skips the same three cells without drawing, which keeps the value aligned with labelled rows.
void ui_parameters_tag_row_no_label(qui2::Context& ctx) {
    tag_row_cells(ctx);
    for (int i = 0; i < 3; i++) qui2::layout_next(ctx);
}

void ui_parameters_tag_value_text(qui2::Context& ctx, std::string_view text, qui2::Color_Id color) {
    const qui2::Rect r = qui2::layout_next(ctx);
    qui2::draw_control_text(ctx, r, text, ctx.style.color(color), qui2::Font_Id(0), qui2::Widget_Opt::None);
}

// Returns false before touching the layout when the tag has another prefix, so the caller can go
// on to try other tags. True means a row was drawn.
bool ui_parameters_tag_text(qui2::Context& ctx, std::string_view prefix, std::string_view tag,
                            qui2::Color_Id color) {
    const std::optional<std::string_view> argument = tag_argument(tag, prefix);
    if (!argument) return false;
    ui_parameters_tag_row(ctx, "");
    ui_parameters_tag_value_text(ctx, *argument, color);
    return true;
}

// [SECTION] Dispatch helpers

std::optional<std::string_view> tag_argument(std::string_view tag, std::string_view prefix) {
    // A tag equal to its prefix gives an empty argument, which is not the same as nullopt. The
    // result is a view into the tag, so the tag's text must outlive it.
    if (tag.size() < prefix.size() || tag.substr(0, prefix.size()) != prefix) return std::nullopt;
    return tag.substr(prefix.size());
}

namespace {
std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}
} // namespace

// Only the first colon splits, so "a: b:c" gives "a" and "b:c". The part before the colon is not
// trimmed.
std::optional<Text_Tag> split_text_tag(std::string_view argument) {
    const size_t colon = argument.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return Text_Tag{argument.substr(0, colon), trim(argument.substr(colon + 1))};
}

// Splits at the first space and leaves the rest as it is: a second space in a row stays at the
// front of the text.
std::optional<Text_Tag> split_attention_tag(std::string_view argument) {
    const size_t blank = argument.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    return Text_Tag{argument.substr(0, blank), argument.substr(blank + 1)};
}

// [SECTION] Vector-field files

std::string vector_field_refusal(const graph::Node_Force_Vector_Field& field, int32_t max_3d_texture_size) {
    // A limit of zero or less turns the check off. An empty result means there is no refusal, and
    // a side exactly at the limit passes.
    if (max_3d_texture_size <= 0) return {};
    for (const graph::Integer& n : field.num)
        if (n.value > double(max_3d_texture_size))
            return base::format("The grid of %.0f x %.0f x %.0f cells is larger than this GPU's 3D textures (at most %d "
                                "per side): the field is not used.",
                                field.num[0].value, field.num[1].value, field.num[2].value, max_3d_texture_size);
    return {};
}

bool load_vector_field_file(graph::Node_Force_Vector_Field* field, int32_t max_3d_texture_size) {
    fga::Fga_File file = fga::load(field->filename);
    // A grid the GPU cannot hold is refused like a file that does not parse.
    for (int32_t n : file.num)
        if (max_3d_texture_size > 0 && n > max_3d_texture_size) {
            // Logged before the reset below, which wipes the counts it prints. The break then ends
            // the loop over those replaced counts, so an oversized grid is reported once.
            LOG_WARN("Vector field %s: its grid of %d x %d x %d cells is larger than this GPU's 3D textures (at most %d "
                     "per side)",
                     field->filename.c_str(), file.num[0], file.num[1], file.num[2], max_3d_texture_size);
            file = fga::Fga_File{};
            break;
        }
    graph::Vector_Field_Grid grid;
    grid.num = {file.num[0], file.num[1], file.num[2]};
    grid.min_bounds = {file.min_bounds[0], file.min_bounds[1], file.min_bounds[2]};
    grid.max_bounds = {file.max_bounds[0], file.max_bounds[1], file.max_bounds[2]};
    grid.vectors = std::move(file.vectors);
    // Copied because a refused load clears the node's own file name, and the message below still
    // has to print it. The vector count is likewise read before the grid is moved away.
    const std::string filename = field->filename;
    const size_t count = grid.vectors.size();
    // A refused grid (none read, or a size the node does not take) resets
    // the node: no vectors, hash 0, no file name, counts 1, bounds 0.
    if (!graph::force_vector_field_load(field, filename, std::move(grid))) {
        LOG_DEBUG("Failed to parse VF file: \"%s\"", filename.c_str());
        return false;
    }
    LOG_DEBUG("Read VF file \"%s\", [%.0f, %.0f, %.0f] = %zu vectors, min_bounds = [%.3f, %.3f, %.3f], "
              "max_bounds = [%.3f, %.3f, %.3f]",
              filename.c_str(), field->num[0].value, field->num[1].value, field->num[2].value, count,
              field->min_bounds[0], field->min_bounds[1], field->min_bounds[2], field->max_bounds[0],
              field->max_bounds[1], field->max_bounds[2]);
    return true;
}

// [SECTION] Simulation resolution and loop

int64_t padded_voxel_count(double n) {
    // Clamped before the cast because converting an out-of-range double to an integer is undefined
    // behaviour. NaN and infinities become 0 and so end up as 32. Fractions are cut off: 64.9
    // counts as 64.
    const int64_t v = std::isfinite(n) ? int64_t(std::clamp(n, -1e15, 1e15)) : 0;
    // Rounds up to a multiple of 32 by adding 31 and clearing the low five bits: 33 becomes 64, 64
    // stays 64, 100 becomes 128. Anything below 32 gives 32.
    return v < 32 ? 32 : (v + 31) & ~int64_t(31);
}

int64_t upscaler_factor(graph::Upscaler_Setting setting) {
    switch (setting) {
    case graph::Upscaler_Setting::None: return 1;
    case graph::Upscaler_Setting::X2: return 2;
    case graph::Upscaler_Setting::X3: return 3;
    case graph::Upscaler_Setting::X4: return 4;
    }
    // Reached only by a value outside the four settings; voxel_count_text would then show a total
    // of 0.
    return 0;
}

std::string voxel_count_text(const std::array<graph::Integer, 3>& voxels, graph::Upscaler_Setting upscaling) {
    const double x = double(padded_voxel_count(voxels[0].value));
    const double y = double(padded_voxel_count(voxels[1].value));
    const double z = double(padded_voxel_count(voxels[2].value));
    const double f = double(upscaler_factor(upscaling));
    // Upscaling applies to each axis, so the factor enters cubed: 128 x 128 x 128 at 2x is 2097152
    // * 8 = 16777216 voxels. Doubles keep the product of very large counts from overflowing.
    const double total = x * y * z * f * f * f;
    const double millions = total / 1000000.0;
    if (f == 1) return base::format("%.0f x %.0f x %.0f = %.0f (%.2f million) voxels", x, y, z, total, millions);
    return base::format("%.0f x %.0f x %.0f with %.0fx upscaling = %.0f (%.2f million) voxels", x, y, z, f, total,
                        millions);
}

namespace {
void fnv1_bytes(uint64_t& h, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++) {
        // FNV-1 multiplies before it mixes in the byte; swapping the two steps gives FNV-1a and
        // different hashes. The state in h carries over between calls, so several fields can be
        // chained.
        h *= 0x100000001b3ull;
        h ^= p[i];
    }
}
} // namespace

// Hashes the raw bytes of the three requested fields in this order. Reordering the calls or
// changing a field's type changes the result for the same settings.
uint64_t requested_resolution_hash(const graph::Node_Simulation& sim) {
    uint64_t h = 0xcbf29ce484222325ull;
    fnv1_bytes(h, &sim.requested_num_voxels, sizeof(sim.requested_num_voxels));
    fnv1_bytes(h, &sim.requested_voxel_size, sizeof(sim.requested_voxel_size));
    fnv1_bytes(h, &sim.requested_upscaling, sizeof(sim.requested_upscaling));
    return h;
}

// Turns seconds into whole frames: 1.5 at a timestep of 60 is frame 90. The rounding loses detail,
// as 0.51 becomes 30.6 and shows as 31.
std::array<double, 2> loop_region_to_frames(const double region[2], double timestep) {
    return {std::round(region[0] * timestep), std::round(region[1] * timestep)};
}

// Returns true only when region was written. Writing back an unedited 31 at a timestep of 60 would
// move 0.51 to about 0.517, which is why the shown pair is compared first.
bool loop_frames_to_region(const std::array<double, 2>& shown, const std::array<double, 2>& edited,
                           double timestep, double region[2]) {
    if (shown == edited) return false; // no edit: the region keeps its exact seconds
    // A timestep that is not a positive number would give no usable region.
    const double divisor = std::isfinite(timestep) ? std::max(timestep, 1.0) : 1.0;
    const double a = edited[0] / divisor, b = edited[1] / divisor;
    // Both ends are checked before either is stored, so a bad value leaves the whole region as it
    // was.
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    region[0] = a;
    region[1] = b;
    return true;
}

// [SECTION] Export paths and texts

void append_default_extension_if_not_present(std::string* path, std::string_view extension) {
    MV_ASSERT(path != nullptr, "append_default_extension_if_not_present needs a path");
    if (path->empty()) return;
    // Walks back from the end and stops at the first separator, so a dot in a folder name does not
    // count: "out.v2/frame" gets the extension, "frame.tga" keeps its own. The test comes before
    // the decrement, so the unsigned index reaches 0 without wrapping.
    for (size_t i = path->size(); i-- > 0;) {
        const char c = (*path)[i];
        if (c == '/' || c == '\\') break;
        if (c == '.') return;
    }
    *path += extension;
}

std::string_view image_export_default_extension(int64_t filter_index) {
    switch (filter_index) {
    case 1: return ".tga";
    case 2: return ".exr";
    default: return ".png";
    }
}

// The folder is passed as its own argument, so a path with spaces needs no quoting.
bool open_folder(qui2::Context& ctx, std::string_view folder) {
    if (folder.empty()) return false;
    return qui2::start_detached_process(ctx, {"xdg-open", std::string(folder)});
}

std::vector<std::string> export_info_texts(const graph::Node_Export_Image& node) {
    // Rounds to the nearest whole number, with NaN and infinities as 0. The clamp keeps the cast
    // in range, and at 9e15 a double still holds every integer exactly.
    const auto N = [](double x) -> int64_t {
        if (!std::isfinite(x)) return 0;
        return int64_t(std::round(std::clamp(x, -9e15, 9e15)));
    };
    std::vector<std::string> out;
    const bool flipbook = node.export_mode == graph::Export_Image_Mode::Flipbook;
    const int64_t first = N(node.first_frame.value);
    const int64_t raw = N(node.unbounded_num_frames.value);
    const int64_t cols = N(node.sizes.flipbook_columns.value), rows = N(node.sizes.flipbook_rows.value);
    const int64_t capacity = cols * rows;
    // A flipbook exports no more frames than it has cells: 20 frames into 4 x 4 gives 16.
    const int64_t n = flipbook ? std::min(raw, capacity) : raw;
    const int64_t stride = N(node.stride_frames.value);
    // The first frame has no step before it, hence n - 1: five frames from 10 with a stride of 3
    // end on 22.
    const int64_t last = (n - 1) * stride + first;
    out.push_back(base::format("There will be %lld frames exported, starting on frame %lld and ending on frame %lld.",
                               (long long)n, (long long)first, (long long)last));
    if (stride >= 3) out.push_back(base::format("Every %lld frames will be skipped.", (long long)(stride - 1)));
    else if (stride == 2) out.push_back("Every other frame will be skipped.");
    if (flipbook) {
        out.push_back(base::format("There will be %lld columns (X) and %lld rows (Y) in the flipbook.",
                                   (long long)cols, (long long)rows));
        // Measured against the requested count, not the capped one, or the overflow would never
        // show: 20 frames for 16 cells give -4, reported as 4 that cannot fit, and 10 frames leave
        // 6 unused.
        const int64_t d = capacity - raw;
        if (d > 0) out.push_back(base::format("There will be %lld unused sprites in the flipbook.", (long long)d));
        if (d < 0)
            out.push_back(base::format("There will be %lld sprites that cannot fit in the flipbook.", (long long)-d));
        // Kept as doubles so the division keeps its fraction: 1024 texels over 3 columns is
        // 341.333.
        const double w = double(N(node.sizes.flipbook_size[0].value)), h = double(N(node.sizes.flipbook_size[1].value));
        out.push_back(base::format("Each sprite will be %.3f texels wide and %.3f texels tall.", w / double(cols),
                                   h / double(rows)));
        out.push_back(base::format("Each sprite will span [%.3f, %.3f] in UV space.", 1.0 / double(cols),
                                   1.0 / double(rows)));
    }
    return out;
}

// [SECTION] MIDI

std::string midi_message_text(const uint8_t m[3]) {
    const int s = m[0], d1 = m[1], d2 = m[2];
    // The high four bits of the first byte pick the message kind and the low four the channel,
    // shown from 0 to 15. The bytes 0x93, 60, 100 read as note on, channel 3, note 60, velocity
    // 100.
    switch (s & 0xF0) {
    case 0x80: return base::format("Note off - channel %d - Note %d - Velocity %d", s & 0x0F, d1, d2);
    case 0xB0: return base::format("Control - channel %d - ID %d - Value %d", s & 0x0F, d1, d2);
    case 0x90: return base::format("Note on - channel %d - Note %d - Velocity %d", s & 0x0F, d1, d2);
    default: break;
    }
    // A first byte this low, as in an all-zero slot, gives no text, so midi_last_messages_text
    // prints just the line's number for it.
    if (s < 0x10) return {};
    return base::format("Midi message : %d, %d, %d", s, d1, d2);
}

std::string midi_last_messages_text(const uint8_t messages[5][3], int32_t head) {
    std::string out;
    const int32_t start = ((head % 5) + 5) % 5;
    for (int32_t i = 0; i < 5; i++)
        out += base::format("%d : %s\n", i + 1, midi_message_text(messages[(start + i) % 5]).c_str());
    return out;
}

// [SECTION] Import

Master_Scale_Fit master_scale_for_factor(float f) {
    using M = graph::Master_Scale;
    // Tries the scales from large to small and returns the rest of the factor, so scale times rest
    // gives f again: 250 is X_100 with 2.5, and 0.5 is X_0_1 with about 5. The tests are strict,
    // so exactly 10 stays on X_1 with 10. The smallest scale takes whatever is left.
    if (f > 10000.0f) return {M::X_10000, f / 10000.0f};
    if (f > 1000.0f) return {M::X_1000, f / 1000.0f};
    if (f > 100.0f) return {M::X_100, f / 100.0f};
    if (f > 10.0f) return {M::X_10, f / 10.0f};
    if (f > 1.0f) return {M::X_1, f};
    if (f > 0.1f) return {M::X_0_1, f / 0.1f};
    if (f > 0.01f) return {M::X_0_01, f / 0.01f};
    if (f > 0.001f) return {M::X_0_001, f / 0.001f};
    return {M::X_0_0001, f / 0.0001f};
}

std::optional<float> fit_factor(const std::array<float, 3>& sim, const std::array<float, 3>& scaled) {
    // Sets the smallest side of sim against the largest of scaled, so the result fits whichever
    // axes line up: sides 4, 2, 3 against 1, 5, 2 give 2 / 5 = 0.4.
    const float numerator = std::min({sim[0], sim[1], sim[2]});
    const float divisor = std::max({scaled[0], scaled[1], scaled[2]});
    // Written as a negated test so that NaN is turned away along with zero and negative sizes.
    if (!(divisor > 0.0f)) return std::nullopt;
    const float f = numerator / divisor;
    // The division can still overflow to infinity or underflow to 0, so a returned factor is
    // always finite and positive.
    if (!std::isfinite(f) || !(f > 0.0f)) return std::nullopt;
    return f;
}

} // namespace app
