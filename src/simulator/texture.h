#pragma once
// The simulator's textures: named swap chains of one to seven GL textures of
// one target, format and size. Slot 0 of a chain is its current texture;
// passes read slot 0, write slot 1 and rotate, so the texture just written
// becomes slot 0. Slot s is storage[(s + current_index) mod length].
//
// [SECTION] Enumerations
// [SECTION] Chains
// [SECTION] Sizing
// [SECTION] Binding, upload and read-back

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/context.h"
#include "simulator/shader_programs.h"

namespace simulator {

// [SECTION] Enumerations

enum class Texture_Name : uint16_t {
    Invalid, Shadow, Debug, Velocity, Velocity_Coarse, Advection, Divergence, Pressure,
    B1, X1, B2, X2, B3, X3, B4, X4,
    Animation_SDF_Velocity, Animation_Mask, Advection_Upscaled, Advection_Coords, Advection_Activity, SDF_Activity,
    Velocity_Sync, Advection_Sync, Velocity_Blend, Advection_Blend, Velocity_Cache, Advection_Cache,
    Mip0, Mip1, Mip2, Mip3, Mip2_Shadow, Mip0_Adv, Mip_Adv_Upscale, Mip0_Ext,
    Render_Flipbook, Render_Flipbook_Lightdir, Render, Render_Final, Render_Accelerator, Render_Final_Capture,
    Render_Sky_Palette, Render_Extra, Render_Bloom0, Render_Bloom1, Render_Bloom2, Render_Bloom3, Render_Bloom4,
    Render_Bloom5, Render_Opaque, Render_Particles, Render_Particles_Occl,
    Vector_Field, Particle_System, Gradient_Texture, Gradient_Array_Texture, Curve_Array_Texture, Extra_Divergence,
    Voxel_Mesh, Mask_Texture, Backplate_Texture, K0_Texture, Limited_Triangles_Counter, External,
    Count
};
inline constexpr size_t texture_name_count = size_t(Texture_Name::Count);
static_assert(texture_name_count == 65);

// The name as written in the enumeration ("Velocity_Sync"); "Unknown" outside it.
const char* texture_name_text(Texture_Name name);

enum class Texture_Target : uint32_t { Texture_1D, Texture_1D_Array, Texture_2D, Texture_2D_Array, Texture_3D };
enum class Texture_Format : uint32_t { Invalid, RI, R, RG, RGB, RGBA };
enum class Texture_Type : uint32_t { Unsigned_Byte, Byte, Unsigned_Short, Unsigned_Int, Short, Half_Float, Float };

enum class Internal_Texture_Format : uint32_t {
    Invalid,
    R8, RG8, RGB8, RGBA8,
    R8_SNORM, RG8_SNORM, RGB8_SNORM, RGBA8_SNORM,
    R16F, RG16F, RGB16F, RGBA16F,
    R16_SNORM, RG16_SNORM, RGB16_SNORM, RGBA16_SNORM,
    R32F, RG32F, RGB32F, RGBA32F,
    R8UI, R32UI,
    Count
};

enum class Texture_Addressing_Mode : uint32_t { Wrap, Mirrored, Clamp, Border };

enum class Swap_Chain_Size : uint8_t { None, Single, Double, Triple, Quadruple, Quintuple, Sextuple, Septuple };
const char* swap_chain_size_text(Swap_Chain_Size size);

// The name as written in the enumeration ("RGBA16F"); "Unknown" outside it.
const char* internal_format_name(Internal_Texture_Format internal);

// Conversions; an Invalid or out-of-range value ends the program
// ("Unknown texture format." / "Unknown texture type.").
Texture_Format internal_format_to_format(Internal_Texture_Format internal);
Texture_Type internal_format_to_type(Internal_Texture_Format internal);
int64_t format_to_components(Texture_Format format);
int64_t type_to_size(Texture_Type type);
uint32_t gl_target(Texture_Target target);
uint32_t gl_internal_format(Internal_Texture_Format internal);
uint32_t gl_format(Texture_Format format);
uint32_t gl_type(Texture_Type type);

// [SECTION] Chains

inline constexpr int64_t max_chain_length = 7;

struct Texture_Swap_Chain {
    Texture_Name name = Texture_Name::Invalid;
    Texture_Target target = Texture_Target::Texture_1D;
    Internal_Texture_Format internal = Internal_Texture_Format::Invalid;
    Texture_Format format = Texture_Format::Invalid;
    Texture_Type type = Texture_Type::Unsigned_Byte;
    // Width, height, depth. A 2D chain has depth 0, a 1D chain height and
    // depth 0; a 1D array chain keeps its layer count in the height.
    std::array<uint32_t, 3> size{};
    int64_t data_size = 0; // bytes of level 0 of all textures together
    Handle current_handle = 0; // slot 0; 0 for a chain never created
    int64_t current_index = 0;
    // The GL names in storage order; `length` 0 means no storage.
    std::array<Handle, max_chain_length> storage{};
    int64_t length = 0;
};

using Texture_Chain_Table = std::array<Texture_Swap_Chain, texture_name_count>;

// Creates `length` textures of the given format and size. The size checks
// ("Nx must be positive, got %d", ...) end the program when they fail.
Texture_Swap_Chain make_texture_chain(Texture_Name name, Internal_Texture_Format internal, int32_t nx, int32_t ny,
                                      int32_t nz, Swap_Chain_Size length, bool linear,
                                      Texture_Addressing_Mode addressing, bool array);

// The chain's GL names in storage order; ends the program for a chain
// without storage (never created).
std::span<const Handle> get_texture_chain_storage(const Texture_Swap_Chain& chain, const base::Source_Location& loc);
Handle get_texture_chain_handle(const Texture_Swap_Chain& chain, int64_t slot);
void rotate_texture_chain(Texture_Swap_Chain& chain);
// Exchanges the textures of slots 0 and 1 (names only, nothing is copied).
void swap_first_two_slots(Texture_Swap_Chain& chain);

// The implementation's largest size along `axis` of a texture of `target`
// (GL_MAX_TEXTURE_SIZE, GL_MAX_3D_TEXTURE_SIZE or, for the layers of an
// array, GL_MAX_ARRAY_TEXTURE_LAYERS).
int32_t gl_texture_size_limit(Texture_Target target, int axis);
// Whether every axis the target uses lies in 1 .. its limit.
bool texture_size_fits(Texture_Target target, int32_t nx, int32_t ny, int32_t nz);

// Reallocates every texture of the chain at the new size (contents
// undefined) unless the size is unchanged; logs the change with the caller.
// A size GL would refuse (`texture_size_fits`) is logged and leaves the
// chain as it was: false, and the chain keeps its old size, which is all a
// caller may upload into.
bool texture_change_size(Texture_Chain_Table& textures, Texture_Name name, int32_t nx, int32_t ny, int32_t nz,
                         const base::Source_Location& caller);
bool texture_chain_change_size(Texture_Swap_Chain& chain, int32_t nx, int32_t ny, int32_t nz,
                               const base::Source_Location& caller);
void delete_texture_chain(Texture_Swap_Chain& chain);

// Bytes of level 0 of all textures of the chain at its size (an axis of 0
// counts as 1).
int64_t chain_data_size(const Texture_Swap_Chain& chain);

// Creates every chain of the start-up table, reports chains left without
// textures and creates the SOIT data buffer.
void init_textures(Simulator_Context& ctx);

// [SECTION] Sizing
// Each derives chain sizes from the settings block (`num_voxels`,
// `image_size`, modes) and resizes through texture_change_size.

struct Simulation_Settings_Block;

struct Chain_Size {
    Texture_Name name;
    std::array<int32_t, 3> size;
};

// The sizes resize_volume_textures gives the volume chains, in its order:
// D = num_voxels - 1 for the grid chains and their coarse levels, the
// upscaled chains at (upscaling + 1) x the advection size, the looping
// chains at the grid size while looping (the Blend pair only with a static
// blend); chains a mode does not use shrink to 8 x 8 x 8.
struct Volume_Sizes {
    std::array<Chain_Size, 40> items{};
    size_t count = 0;
};
Volume_Sizes volume_texture_sizes(const Simulation_Settings_Block& settings);
// Bytes the chains of `textures` would take at `sizes`, every slot counted
// (an axis of 0 counts as 1); INT64_MAX when that does not fit.
int64_t volume_texture_bytes(const Texture_Chain_Table& textures, const Volume_Sizes& sizes);

void resize_volume_textures(Simulator_Context& ctx);
void resize_render_final_texture(Simulator_Context& ctx, int32_t w, int32_t h);
void resize_render_opaque_texture(Simulator_Context& ctx, int32_t w, int32_t h, double opaque_upscale);
// Records the opaque layer's size (w, h) x `opaque_upscale` (truncated) and
// the scale without making the chain; it is deferred while its texture has
// another size.
void set_render_opaque_size(Simulator_Context& ctx, int32_t w, int32_t h, double opaque_upscale);
// The opaque layer's size: the recorded one while deferred, else the chain's.
std::array<int32_t, 2> render_opaque_size(const Simulator_Context& ctx);
void resize_bloom_textures(Simulator_Context& ctx);
void resize_image_textures(Simulator_Context& ctx, int32_t w, int32_t h);
void resize_SOIT_textures(Simulator_Context& ctx, int64_t w, int64_t h);

// [SECTION] Binding, upload and read-back

struct Texture_Ref {
    Texture_Name name;
    int64_t slot;
};

// Binds `sampled` on texture units 0, 1, ... and `images` (write-only,
// layered, level 0) on image units 0, 1, ...
void bind_textures(Simulator_Context& ctx, std::span<const Texture_Ref> sampled, std::span<const Texture_Ref> images);
void bind_image_texture(Texture_Chain_Table& textures, Texture_Name name, int64_t unit, int64_t slot);
// The same for a kernel that also reads the image (read-write access).
void bind_image_texture_read_write(Texture_Chain_Table& textures, Texture_Name name, int64_t unit, int64_t slot);

// Uploads into slot 0; the data must be in the chain's format and type,
// rows tightly packed. `offset` is the first row (2D) or layer (1D array).
// A region outside the chain's size is refused (logged, false).
bool set_texture_data(Texture_Chain_Table& textures, Texture_Name name, int32_t offset, int32_t width,
                      int32_t height, int32_t depth, const void* data);

// Reads slot 0 back, converted to `format` / `type`. The destination length
// must equal the texture's texel count times the requested texel size.
void get_texture_data(Texture_Chain_Table& textures, Texture_Name name, std::span<uint8_t> destination,
                      Texture_Format format, Texture_Type type);
// The same for any slot of a chain.
void get_texture_slot_data(const Texture_Swap_Chain& chain, int64_t slot, std::span<uint8_t> destination,
                           Texture_Format format, Texture_Type type);

// One full-texture pass: the input slot as sampler 0, the output slot as
// image 0, dispatched over `size` with the texture-fetch barrier.
void dispatch_texture_pass(Simulator_Context& ctx, Program_Type program, Texture_Name input, int64_t input_slot,
                           Texture_Name output, int64_t output_slot, std::array<int32_t, 3> size);

} // namespace simulator
