/*
 * Makes, sizes, binds, fills and reads back the GL textures of the simulator, held as chains:
 * groups of one to seven textures of the same size and format that trade roles without copying
 * texels. Lookup tables turn the enumerations into log text and GL constants, and a start-up table
 * drives init_textures, which builds the chains small. Later calls compute sizes from the settings
 * and reallocate the same texture names in place, clearing them to 0. Slots count from the chain's
 * current_index, so a rotation changes what slot 0 means to each bind, upload or read-back that
 * follows. The functions that reach GL need a current context and leave their bindings behind,
 * mostly on unit 0.
 */
#include "simulator/texture.h"

// [SECTION] Enumerations
// [SECTION] Chains
// [SECTION] Start-up table
// [SECTION] Sizing
// [SECTION] Binding, upload and read-back

#include <epoxy/gl.h>

#include <cstdio>

#include "simulator/context.h"
#include "simulator/shader.h"

namespace simulator {

// [SECTION] Enumerations

namespace {

// Indexed by the value of Texture_Name, so the order must follow the enumeration. The assertion
// below compares the counts alone: two swapped entries would still compile and mislabel logs and
// GL object labels.
const char* const texture_names[] = {
    "Invalid", "Shadow", "Debug", "Velocity", "Velocity_Coarse", "Advection", "Divergence", "Pressure",
    "B1", "X1", "B2", "X2", "B3", "X3", "B4", "X4",
    "Animation_SDF_Velocity", "Animation_Mask", "Advection_Upscaled", "Advection_Coords", "Advection_Activity",
    "SDF_Activity", "Velocity_Sync", "Advection_Sync", "Velocity_Blend", "Advection_Blend", "Velocity_Cache",
    "Advection_Cache", "Mip0", "Mip1", "Mip2", "Mip3", "Mip2_Shadow", "Mip0_Adv", "Mip_Adv_Upscale", "Mip0_Ext",
    "Render_Flipbook", "Render_Flipbook_Lightdir", "Render", "Render_Final", "Render_Accelerator",
    "Render_Final_Capture", "Render_Sky_Palette", "Render_Extra", "Render_Bloom0", "Render_Bloom1",
    "Render_Bloom2", "Render_Bloom3", "Render_Bloom4", "Render_Bloom5", "Render_Opaque", "Render_Particles",
    "Render_Particles_Occl", "Vector_Field", "Particle_System", "Gradient_Texture", "Gradient_Array_Texture",
    "Curve_Array_Texture", "Extra_Divergence", "Voxel_Mesh", "Mask_Texture", "Backplate_Texture", "K0_Texture",
    "Limited_Triangles_Counter", "External",
};
static_assert(std::size(texture_names) == texture_name_count);

// The index is also the number of textures: make_texture_chain turns the same enumerator into the
// chain's length, so Triple is 3 in both places.
const char* const chain_size_names[] = {"None", "Single", "Double", "Triple", "Quadruple", "Quintuple",
                                        "Sextuple", "Septuple"};

// What one sized GL format needs for storage and transfers: its own constant, and the client
// format and type that go with it in uploads, clears and byte counts.
struct Internal_Format_Info {
    const char* name;
    uint32_t gl;
    Texture_Format format;
    Texture_Type type;
};

// Looked up by the value of Internal_Texture_Format, so the rows keep the enumeration's order. The
// unsigned integer formats use RI rather than R, since GL accepts integer textures only with
// GL_RED_INTEGER as the client format.
const Internal_Format_Info internal_formats[] = {
    {"Invalid", 0, Texture_Format::Invalid, Texture_Type::Unsigned_Byte},
    {"R8", GL_R8, Texture_Format::R, Texture_Type::Unsigned_Byte},
    {"RG8", GL_RG8, Texture_Format::RG, Texture_Type::Unsigned_Byte},
    {"RGB8", GL_RGB8, Texture_Format::RGB, Texture_Type::Unsigned_Byte},
    {"RGBA8", GL_RGBA8, Texture_Format::RGBA, Texture_Type::Unsigned_Byte},
    {"R8_SNORM", GL_R8_SNORM, Texture_Format::R, Texture_Type::Byte},
    {"RG8_SNORM", GL_RG8_SNORM, Texture_Format::RG, Texture_Type::Byte},
    {"RGB8_SNORM", GL_RGB8_SNORM, Texture_Format::RGB, Texture_Type::Byte},
    {"RGBA8_SNORM", GL_RGBA8_SNORM, Texture_Format::RGBA, Texture_Type::Byte},
    {"R16F", GL_R16F, Texture_Format::R, Texture_Type::Half_Float},
    {"RG16F", GL_RG16F, Texture_Format::RG, Texture_Type::Half_Float},
    {"RGB16F", GL_RGB16F, Texture_Format::RGB, Texture_Type::Half_Float},
    {"RGBA16F", GL_RGBA16F, Texture_Format::RGBA, Texture_Type::Half_Float},
    {"R16_SNORM", GL_R16_SNORM, Texture_Format::R, Texture_Type::Short},
    {"RG16_SNORM", GL_RG16_SNORM, Texture_Format::RG, Texture_Type::Short},
    {"RGB16_SNORM", GL_RGB16_SNORM, Texture_Format::RGB, Texture_Type::Short},
    {"RGBA16_SNORM", GL_RGBA16_SNORM, Texture_Format::RGBA, Texture_Type::Short},
    {"R32F", GL_R32F, Texture_Format::R, Texture_Type::Float},
    {"RG32F", GL_RG32F, Texture_Format::RG, Texture_Type::Float},
    {"RGB32F", GL_RGB32F, Texture_Format::RGB, Texture_Type::Float},
    {"RGBA32F", GL_RGBA32F, Texture_Format::RGBA, Texture_Type::Float},
    {"R8UI", GL_R8UI, Texture_Format::RI, Texture_Type::Unsigned_Byte},
    {"R32UI", GL_R32UI, Texture_Format::RI, Texture_Type::Unsigned_Int},
};
static_assert(std::size(internal_formats) == size_t(Internal_Texture_Format::Count));

// Must stay in the order of the `wraps` table in make_texture_chain, which the same enumerator
// indexes.
const char* const addressing_names[] = {"Wrap", "Mirrored", "Clamp", "Border"};

} // namespace

// A value past the table gives "Unknown" rather than a read out of bounds, so log and error
// messages can print a bad name.
const char* texture_name_text(Texture_Name name) {
    return size_t(name) < texture_name_count ? texture_names[size_t(name)] : "Unknown";
}

const char* swap_chain_size_text(Swap_Chain_Size size) {
    return size_t(size) < std::size(chain_size_names) ? chain_size_names[size_t(size)] : "Unknown";
}

const char* internal_format_name(Internal_Texture_Format internal) {
    return size_t(internal) < std::size(internal_formats) ? internal_formats[size_t(internal)].name : "Unknown";
}

// Invalid has a row in the table but is refused here as well as values past the end, so a chain
// cannot be built with a format that has no components or size. The name and GL lookups accept it
// instead.
Texture_Format internal_format_to_format(Internal_Texture_Format internal) {
    if (internal == Internal_Texture_Format::Invalid || size_t(internal) >= size_t(Internal_Texture_Format::Count))
        base::assertion_failure("Panic", "Unknown texture format.",
                                {__FILE__, __LINE__, 0, "internal_format_to_format"});
    return internal_formats[size_t(internal)].format;
}

Texture_Type internal_format_to_type(Internal_Texture_Format internal) {
    if (internal == Internal_Texture_Format::Invalid || size_t(internal) >= size_t(Internal_Texture_Format::Count))
        base::assertion_failure("Panic", "Unknown texture format.", {__FILE__, __LINE__, 0, "internal_format_to_type"});
    return internal_formats[size_t(internal)].type;
}

// Channels per texel, a factor of every byte count in this code. RI counts as one channel like R;
// Invalid panics, and as no return follows, the panic must not come back.
int64_t format_to_components(Texture_Format format) {
    switch (format) {
    case Texture_Format::RI:
    case Texture_Format::R: return 1;
    case Texture_Format::RG: return 2;
    case Texture_Format::RGB: return 3;
    case Texture_Format::RGBA: return 4;
    default: break;
    }
    base::assertion_failure("Panic", "Unknown texture format.", {__FILE__, __LINE__, 0, "format_to_components"});
}

// Bytes per channel, in the same order as the types in gl_type: for example Half_Float is entry 5
// and gives 2, so an RGBA16F texel takes 4 * 2 = 8 bytes.
int64_t type_to_size(Texture_Type type) {
    static const int64_t sizes[] = {1, 1, 2, 4, 2, 2, 4};
    if (size_t(type) >= std::size(sizes))
        base::assertion_failure("Panic", "Unknown texture type.", {__FILE__, __LINE__, 0, "type_to_size"});
    return sizes[size_t(type)];
}

// The table follows the order of Texture_Target, and the target must be one of its five values:
// there is no fallback here as in the format lookups.
uint32_t gl_target(Texture_Target target) {
    static const uint32_t targets[] = {GL_TEXTURE_1D, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY,
                                       GL_TEXTURE_3D};
    return targets[size_t(target)];
}

// Gives 0 for Invalid and for values past the table, which GL does not accept as a sized format.
uint32_t gl_internal_format(Internal_Texture_Format internal) {
    return size_t(internal) < std::size(internal_formats) ? internal_formats[size_t(internal)].gl : 0;
}

// Entry 0 stands for Invalid. The integer format comes before the plain red one, as the
// enumeration orders them.
uint32_t gl_format(Texture_Format format) {
    static const uint32_t formats[] = {0, GL_RED_INTEGER, GL_RED, GL_RG, GL_RGB, GL_RGBA};
    return size_t(format) < std::size(formats) ? formats[size_t(format)] : 0;
}

// Keep the order equal to the sizes in type_to_size: a type added to one table and not the other
// would make the byte counts disagree with what GL transfers.
uint32_t gl_type(Texture_Type type) {
    static const uint32_t types[] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT,
                                     GL_SHORT,         GL_HALF_FLOAT, GL_FLOAT};
    return size_t(type) < std::size(types) ? types[size_t(type)] : 0;
}

// [SECTION] Chains

namespace {

// The number of non-zero axes picks the dimension, and `array` turns the last of them into a layer
// count. So 8 x 8 x 8 is a 3D texture, 4 x 4 x 0 a 2D one, 256 x 64 x 0 with `array` a 1D array of
// 64 layers, and 1 x 0 x 0 a 1D texture. The depth is tested before the height because a volume
// has both.
Texture_Target select_target(int32_t ny, int32_t nz, bool array) {
    if (!array && nz >= 1) return Texture_Target::Texture_3D;
    if (array && nz > 0) return Texture_Target::Texture_2D_Array;
    if (!array && ny >= 1) return Texture_Target::Texture_2D;
    if (array && ny > 0) return Texture_Target::Texture_1D_Array;
    return Texture_Target::Texture_1D;
}

// Level 0 of the texture bound to the chain's target, without data.
// Level 0 of the texture `handle` (bound to the chain's target) at the
// chain's size, cleared to 0: a pass that reads a texel no pass has written
// yet (a grid just resized, a slot a hard reset leaves alone) reads 0, not
// whatever the driver's memory held.
void allocate_level0(const Texture_Swap_Chain& c, Handle handle) {
    GLenum target = gl_target(c.target);
    GLint internal = GLint(gl_internal_format(c.internal));
    GLenum format = gl_format(c.format), type = gl_type(c.type);
    GLsizei w = GLsizei(c.size[0]), h = GLsizei(c.size[1]), d = GLsizei(c.size[2]);
    // Array textures are allocated by the call of one dimension more, with the layer count in the
    // last size: the height for a 1D array, the depth for a 2D array.
    switch (c.target) {
    case Texture_Target::Texture_2D:
    case Texture_Target::Texture_1D_Array: glTexImage2D(target, 0, internal, w, h, 0, format, type, nullptr); break;
    case Texture_Target::Texture_3D:
    case Texture_Target::Texture_2D_Array: glTexImage3D(target, 0, internal, w, h, d, 0, format, type, nullptr); break;
    case Texture_Target::Texture_1D: glTexImage1D(target, 0, internal, w, 0, format, type, nullptr); break;
    }
    // Null data here means zeros in every channel, while in the calls above it leaves the contents
    // undefined. The call takes the texture's name, not the binding, so `handle` must be the
    // texture bound when this function was entered.
    glClearTexImage(GLuint(handle), 0, format, type, nullptr);
}

} // namespace

// The largest size GL allows along one axis. Layers have a limit of their own, so axis 2 of a 2D
// array and axis 1 of a 1D array ask for the array limit; a 3D texture has one limit for its three
// axes.
int32_t gl_texture_size_limit(Texture_Target target, int axis) {
    GLenum query = GL_MAX_TEXTURE_SIZE;
    if (target == Texture_Target::Texture_3D) query = GL_MAX_3D_TEXTURE_SIZE;
    else if ((target == Texture_Target::Texture_2D_Array && axis == 2) ||
             (target == Texture_Target::Texture_1D_Array && axis == 1))
        query = GL_MAX_ARRAY_TEXTURE_LAYERS;
    GLint limit = 0;
    glGetIntegerv(query, &limit);
    return int32_t(limit);
}

// Checks just the axes the target uses, since the others are stored as 0: a 4 x 4 x 0 image passes
// as 2D but would fail as 3D. Negative sizes fail the lower bound.
bool texture_size_fits(Texture_Target target, int32_t nx, int32_t ny, int32_t nz) {
    const int axes = target == Texture_Target::Texture_1D ? 1
                     : target == Texture_Target::Texture_2D || target == Texture_Target::Texture_1D_Array ? 2
                                                                                                         : 3;
    const int32_t size[3] = {nx, ny, nz};
    for (int a = 0; a < axes; a++)
        if (size[a] < 1 || size[a] > gl_texture_size_limit(target, a)) return false;
    return true;
}

// Bytes of all the chain's textures together, with unused axes counted as 1. A Double chain of 4 x
// 4 x 0 RGBA32F is 16 texels * 4 channels * 4 bytes * 2 textures = 512. The axes are widened to 64
// bits before they are multiplied.
int64_t chain_data_size(const Texture_Swap_Chain& c) {
    int64_t texels = int64_t(std::max(1u, c.size[0])) * int64_t(std::max(1u, c.size[1])) *
                     int64_t(std::max(1u, c.size[2]));
    return texels * format_to_components(c.format) * type_to_size(c.type) * c.length;
}

namespace {

std::string handle_list(const Texture_Swap_Chain& c) {
    std::string s = "[";
    for (int64_t i = 0; i < c.length; i++) s += base::format("%s%llu", i ? ", " : "", (unsigned long long)c.storage[size_t(i)]);
    return s + "]";
}

} // namespace

Texture_Swap_Chain make_texture_chain(Texture_Name name, Internal_Texture_Format internal, int32_t nx, int32_t ny,
                                      int32_t nz, Swap_Chain_Size length, bool linear,
                                      Texture_Addressing_Mode addressing, bool array) {
    // A 0 for ny or nz means the axis is absent, which is why those two may be 0 and nx may not.
    MV_ASSERT(nx >= 1, "Nx must be positive, got %d", nx);
    MV_ASSERT(ny >= 0, "Ny must be non-negative, got %d", ny);
    MV_ASSERT(nz >= 0, "Mz must be non-negative, got %d", nz);
    // select_target looks at nz first and would choose a volume, which cannot have a height of 0.
    MV_ASSERT(!(nz > 0 && ny == 0), "Nz cannot be non-zero while Ny is zero.");
    MV_ASSERT(length >= Swap_Chain_Size::Single && length <= Swap_Chain_Size::Septuple);

    Texture_Swap_Chain c;
    c.name = name;
    c.target = select_target(ny, nz, array);
    // Every axis the target uses within what the GL implementation makes:
    // callers check derived sizes where they compute them; a size that gets
    // here anyway must not reach GL (a no-error context would corrupt memory).
    {
        const int32_t size[3] = {nx, ny, nz};
        // The same axis count as in texture_size_fits; the loop is written out so that the message
        // can name the axis and its limit.
        const int axes = c.target == Texture_Target::Texture_1D ? 1
                         : c.target == Texture_Target::Texture_2D || c.target == Texture_Target::Texture_1D_Array ? 2
                                                                                                                 : 3;
        for (int a = 0; a < axes; a++) {
            const int32_t limit = gl_texture_size_limit(c.target, a);
            MV_ASSERT(size[a] >= 1 && size[a] <= limit, "Texture \"%s\" of %d x %d x %d: axis %d is outside 1 ... %d",
                      texture_name_text(name), nx, ny, nz, a, limit);
        }
    }
    // The sizes are kept as asked, zeros included; code that multiplies them raises an absent axis
    // to 1 first.
    c.size = {uint32_t(nx), uint32_t(ny), uint32_t(nz)};
    c.internal = internal;
    c.format = internal_format_to_format(internal);
    c.type = internal_format_to_type(internal);
    c.length = int64_t(length);

    // Rows of client data are packed without padding: a row of five RGB8 texels takes 15 bytes,
    // where GL's default alignment of 4 would expect 16. This is state of the context, and
    // set_texture_data relies on it without setting it again.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint names[max_chain_length] = {};
    glGenTextures(GLsizei(c.length), names);
    // In the order of Texture_Addressing_Mode: wrap, mirrored, clamp, border.
    static const GLint wraps[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
    GLint wrap = wraps[size_t(addressing)];
    GLenum target = gl_target(c.target);
    for (int64_t i = 0; i < c.length; i++) {
        glBindTexture(target, names[i]);
        std::string label = base::format("MVS Texture: \"%s\" %d", texture_name_text(name), int(i));
        glObjectLabel(GL_TEXTURE, names[i], GLsizei(label.size()), label.data());
        // Integer textures such as R32UI must be made with `linear` off: GL treats one with a
        // linear filter as incomplete, and sampling it gives no useful values.
        GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
        // The minifying filter has to be set to one without mip levels. GL's default expects a
        // full mip chain, and as just level 0 is allocated, the texture would be incomplete.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
        // Wrapping applies to the spatial axes alone. Layers of an array are picked by index, so R
        // is left out for a 2D array and T for a 1D array.
        if (c.target == Texture_Target::Texture_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
        if (c.target == Texture_Target::Texture_2D || c.target == Texture_Target::Texture_2D_Array ||
            c.target == Texture_Target::Texture_3D)
            glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
        allocate_level0(c, names[i]);
        glBindTexture(target, 0);
        c.storage[size_t(i)] = names[i];
    }
    c.data_size = chain_data_size(c);
    // A new chain starts with its first texture as slot 0. current_handle repeats
    // storage[current_index], and whatever changes either must update it, as the rotation and the
    // swap below do.
    c.current_index = 0;
    c.current_handle = c.storage[0];
    LOG_DEBUG("%s %d %d %d %s %s %s %s %s %s", texture_name_text(name), nx, ny, nz, swap_chain_size_text(length),
              internal_formats[size_t(internal)].name, linear ? "true" : "false", addressing_names[size_t(addressing)],
              array ? "true" : "false", handle_list(c).c_str());
    return c;
}

// A view of the textures in storage order, not in slot order. It points into the chain itself, so
// it must not outlive the chain. A chain that was never made has length 0 and ends in the panic,
// which makes this the check the other chain functions share.
std::span<const Handle> get_texture_chain_storage(const Texture_Swap_Chain& chain, const base::Source_Location& loc) {
    if (chain.length <= 0 || chain.length > max_chain_length)
        base::assertion_failuref(
            "Panic", loc,
            "Incorrect type! Texture_Swap_Chain.handle_storage_variant must be a .Single, .Double, .Triple, "
            ".Quadruple, .Quintuple, .Sextuple or .Septuple array, or a slice. Got %lld %p %s",
            (long long)chain.length, static_cast<const void*>(&chain), base::format_location(loc).c_str());
    return {chain.storage.data(), size_t(chain.length)};
}

// Slots are relative to the current texture and wrap around. In a Triple chain with current_index
// 2, slot 0 is storage[2], slot 1 is storage[(1 + 2) % 3] = storage[0] and slot 2 is storage[1].
Handle get_texture_chain_handle(const Texture_Swap_Chain& chain, int64_t slot) {
    std::span<const Handle> storage = get_texture_chain_storage(chain, MV_HERE);
    int64_t n = int64_t(storage.size());
    MV_ASSERT(slot >= 0 && slot < n, "slot %lld of %s, which has %lld textures", (long long)slot,
              texture_name_text(chain.name), (long long)n);
    return storage[size_t((slot + chain.current_index) % n)];
}

// Steps every slot by one without moving texels: what was slot 1 becomes slot 0, and the old slot
// 0 becomes the last slot. A pass that wrote its result to slot 1 makes it current this way. On a
// chain of one texture nothing changes.
void rotate_texture_chain(Texture_Swap_Chain& chain) {
    std::span<const Handle> storage = get_texture_chain_storage(chain, MV_HERE);
    int64_t n = int64_t(storage.size());
    // The second modulo keeps the index in 0 ... n - 1 even when it starts out negative, as %
    // keeps the sign in C++.
    chain.current_index = ((chain.current_index + 1) % n + n) % n;
    chain.current_handle = storage[size_t(chain.current_index)];
}

// Exchanges slots 0 and 1 and leaves later slots alone, where a rotation would move them too. With
// handles 10, 11, 12 and current_index 2, slots 0, 1, 2 are 12, 10, 11; afterwards storage is 12,
// 11, 10 and the slots are 10, 12, 11. For a Double chain the result is the same as a rotation.
void swap_first_two_slots(Texture_Swap_Chain& chain) {
    std::span<const Handle> storage = get_texture_chain_storage(chain, MV_HERE);
    int64_t n = int64_t(storage.size());
    // A single texture has no second slot to trade with.
    if (n < 2) return;
    size_t a = size_t(chain.current_index), b = size_t((chain.current_index + 1) % n);
    std::swap(chain.storage[a], chain.storage[b]);
    chain.current_handle = chain.storage[a];
}

// Reallocates every texture of the chain under its existing name, so handles held elsewhere stay
// valid, as do the filter and wrap settings. The old texels are lost and read 0 afterwards.
// Returns false, with nothing changed, for a size GL cannot make; the caller's location serves the
// log messages.
bool texture_chain_change_size(Texture_Swap_Chain& chain, int32_t nx, int32_t ny, int32_t nz,
                               const base::Source_Location& caller) {
    std::array<uint32_t, 3> size = {uint32_t(nx), uint32_t(ny), uint32_t(nz)};
    // An unchanged size returns before anything is touched, so the contents survive and callers
    // can ask for their size every frame at the cost of a comparison.
    if (size == chain.size) return true;
    std::span<const Handle> storage = get_texture_chain_storage(chain, MV_HERE);
    // GL takes no size outside 1 .. its limit; the chain keeps its textures.
    if (!texture_size_fits(chain.target, nx, ny, nz)) {
        LOG_ERROR("texture %s cannot be %d x %d x %d (from %s line %d); it stays %u x %u x %u",
                  texture_name_text(chain.name), nx, ny, nz, caller.procedure, int(caller.line), chain.size[0],
                  chain.size[1], chain.size[2]);
        return false;
    }
    LOG_DEBUG("Changing %s from %u %u %u to %d %d %d from %s line %d %s", texture_name_text(chain.name),
              chain.size[0], chain.size[1], chain.size[2], nx, ny, nz, caller.procedure, int(caller.line),
              handle_list(chain).c_str());
    // Must come before the loop, because allocate_level0 takes the size from the chain.
    chain.size = size;
    // The chain's textures are bound one after another on unit 0, and the last one stays there, so
    // a pass has to bind its own inputs after a resize.
    glActiveTexture(GL_TEXTURE0);
    for (Handle h : storage) {
        glBindTexture(gl_target(chain.target), GLuint(h));
        allocate_level0(chain, h);
    }
    chain.data_size = chain_data_size(chain);
    return true;
}

bool texture_change_size(Texture_Chain_Table& textures, Texture_Name name, int32_t nx, int32_t ny, int32_t nz,
                         const base::Source_Location& caller) {
    return texture_chain_change_size(textures[size_t(name)], nx, ny, nz, caller);
}

// Frees the GL textures and marks the chain with a size of 0 and no current handle. The length and
// the stored names stay as they were, so the chain must be made again before a slot of it is used.
void delete_texture_chain(Texture_Swap_Chain& chain) {
    std::span<const Handle> storage = get_texture_chain_storage(chain, MV_HERE);
    GLuint names[max_chain_length] = {};
    for (size_t i = 0; i < storage.size(); i++) names[i] = GLuint(storage[i]);
    glDeleteTextures(GLsizei(storage.size()), names);
    chain.size = {0, 0, 0};
    chain.current_handle = 0;
}

// [SECTION] Start-up table

namespace {

// One row of the start-up table: the arguments of make_texture_chain in their order. An nz of 0
// makes an image instead of a volume, and with `array` set, ny is the number of layers.
struct Chain_Spec {
    Texture_Name name;
    Internal_Texture_Format internal;
    int32_t nx, ny, nz;
    Swap_Chain_Size length;
    bool linear;
    Texture_Addressing_Mode addressing;
    bool array;
};

using N = Texture_Name;
using F = Internal_Texture_Format;
using S = Swap_Chain_Size;
using A = Texture_Addressing_Mode;

// Every chain starts small (8 x 8 x 8 volumes, 4 x 4 images); the first
// frame's resizes give them their real sizes.
const Chain_Spec startup_chains[] = {
    {N::Shadow, F::RGBA16F, 8, 8, 8, S::Single, true, A::Clamp, false},
    {N::Debug, F::RGBA16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::Velocity, F::RGBA16F, 8, 8, 8, S::Triple, true, A::Clamp, false},
    {N::Velocity_Coarse, F::RGBA16F, 8, 8, 8, S::Double, true, A::Clamp, false},
    {N::Advection, F::RGBA16F, 8, 8, 8, S::Triple, true, A::Border, false},
    {N::Divergence, F::R16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::Pressure, F::R32F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::B1, F::R16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::X1, F::R16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::B2, F::R16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::X2, F::R16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::B3, F::R16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::X3, F::R16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::B4, F::R16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::X4, F::R16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Animation_SDF_Velocity, F::RGBA16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Animation_Mask, F::RGBA8, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Advection_Upscaled, F::RGBA16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Advection_Coords, F::RGBA16F, 8, 8, 8, S::Double, true, A::Clamp, false},
    {N::Advection_Activity, F::R8, 8, 8, 8, S::Double, true, A::Border, false},
    {N::SDF_Activity, F::R8, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Velocity_Sync, F::RGBA16F, 8, 8, 8, S::Double, true, A::Clamp, false},
    {N::Advection_Sync, F::RGBA16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Velocity_Blend, F::RGBA16F, 8, 8, 8, S::Single, true, A::Clamp, false},
    {N::Advection_Blend, F::RGBA16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::Velocity_Cache, F::RGBA16F, 8, 8, 8, S::Single, true, A::Clamp, false},
    {N::Advection_Cache, F::RGBA16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::Mip0, F::RGBA16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Mip1, F::RGBA16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Mip2, F::RGBA16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Mip3, F::RGBA16F, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Mip2_Shadow, F::RGBA16F, 8, 8, 8, S::Single, true, A::Clamp, false},
    {N::Mip0_Adv, F::R8, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Mip_Adv_Upscale, F::R8, 8, 8, 8, S::Double, true, A::Border, false},
    {N::Mip0_Ext, F::R16F, 8, 8, 8, S::Single, true, A::Border, false},
    {N::Render_Flipbook, F::RGBA16F, 4, 4, 0, S::Triple, true, A::Clamp, false},
    {N::Render_Flipbook_Lightdir, F::RGBA16F, 4, 4, 0, S::Septuple, true, A::Clamp, false},
    {N::Render, F::RGBA32F, 4, 4, 0, S::Double, false, A::Clamp, false},
    {N::Render_Final, F::RGBA32F, 4, 4, 0, S::Double, true, A::Clamp, false},
    {N::Render_Accelerator, F::RG32F, 4, 4, 0, S::Double, false, A::Clamp, false},
    {N::Render_Final_Capture, F::RGBA8, 4, 4, 0, S::Single, false, A::Clamp, false},
    {N::Render_Sky_Palette, F::RGBA32F, 16, 16, 0, S::Single, false, A::Clamp, false},
    {N::Render_Extra, F::RGBA32F, 4, 4, 0, S::Triple, true, A::Clamp, false},
    {N::Render_Bloom0, F::RGBA32F, 4, 4, 0, S::Double, true, A::Clamp, false},
    {N::Render_Bloom1, F::RGBA32F, 4, 4, 0, S::Double, true, A::Clamp, false},
    {N::Render_Bloom2, F::RGBA32F, 4, 4, 0, S::Double, true, A::Clamp, false},
    {N::Render_Bloom3, F::RGBA32F, 4, 4, 0, S::Double, true, A::Clamp, false},
    {N::Render_Bloom4, F::RGBA32F, 4, 4, 0, S::Double, true, A::Clamp, false},
    {N::Render_Bloom5, F::RGBA32F, 4, 4, 0, S::Double, true, A::Clamp, false},
    {N::Render_Opaque, F::RGBA32F, 4, 4, 0, S::Single, false, A::Clamp, false},
    {N::Render_Particles, F::RGBA32F, 4, 4, 0, S::Single, false, A::Clamp, false},
    {N::Render_Particles_Occl, F::RGBA16F, 4, 4, 0, S::Quadruple, false, A::Clamp, false},
    {N::Vector_Field, F::RGB32F, 1, 1, 1, S::Single, true, A::Border, false},
    {N::Particle_System, F::RGBA32F, 4, 4, 0, S::Single, true, A::Border, false},
    {N::Gradient_Texture, F::RGBA32F, 256, 1, 0, S::Single, true, A::Clamp, false},
    {N::Gradient_Array_Texture, F::RGBA32F, 256, 64, 0, S::Single, true, A::Clamp, true},
    {N::Curve_Array_Texture, F::R32F, 256, 16, 0, S::Single, true, A::Clamp, true},
    {N::Extra_Divergence, F::R16F, 8, 8, 8, S::Single, true, A::Clamp, false},
    {N::Voxel_Mesh, F::R16F, 4, 4, 4, S::Single, true, A::Clamp, false},
    {N::Mask_Texture, F::RGBA8, 32, 32, 0, S::Single, true, A::Clamp, false},
    {N::Backplate_Texture, F::RGBA8, 32, 32, 0, S::Single, true, A::Clamp, false},
    {N::K0_Texture, F::RGBA32F, 32, 32, 0, S::Triple, true, A::Clamp, false},
    {N::Limited_Triangles_Counter, F::R32UI, 1, 0, 0, S::Single, false, A::Clamp, false},
};
// Checks the number of rows, not their names: a name listed twice would have its first chain
// replaced in init_textures, and some other name would be left without one.
static_assert(std::size(startup_chains) == texture_name_count - 2); // all but Invalid and External

} // namespace

// Needs a current GL context. The table is reset without freeing GL names, so textures made by an
// earlier call must be deleted before this runs again.
void init_textures(Simulator_Context& ctx) {
    ctx.max_3d_texture_size = gl_texture_size_limit(Texture_Target::Texture_3D, 0);
    ctx.textures = {};
    for (const Chain_Spec& s : startup_chains)
        ctx.textures[size_t(s.name)] =
            make_texture_chain(s.name, s.internal, s.nx, s.ny, s.nz, s.length, s.linear, s.addressing, s.array);
    check_and_fix_textures(ctx);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    // A small buffer that exists so the name has storage. While translucent particles are off,
    // their target is already 4 x 4 and resize_SOIT_textures returns early, so it stays at 64
    // bytes until that target first changes size.
    glBufferData(GL_SHADER_STORAGE_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    ctx.soit_buffer = buffer;
    ctx.soit_buffer_size = 64;
    ctx.soit_size = {4, 4};
    ctx.soit_enabled = false;
    int64_t total = 0;
    for (const Texture_Swap_Chain& c : ctx.textures) total += c.data_size;
    LOG_DEBUG("size = %g", double(total) / 1024.0 / 1024.0);
}

// [SECTION] Sizing

namespace {

// Expects a local `t` that refers to the chain table. MV_HERE expands where the macro is used, so
// the log names the resizing function rather than a helper.
#define MV_RESIZE(name, x, y, z) texture_change_size(t, Texture_Name::name, int32_t(x), int32_t(y), int32_t(z), MV_HERE)

// Division truncates each axis on its own, which is the rounding the coarser volumes below depend
// on.
struct Size3 {
    int32_t x, y, z;
    Size3 operator/(int32_t k) const { return {x / k, y / k, z / k}; }
};


} // namespace

// Lists the size each volume chain should have under these settings without touching GL, so that
// volume_texture_bytes can price a change before resize_volume_textures makes it. The list covers
// volumes that are switched off too, at a small size, so turning a feature off gives its memory
// back.
Volume_Sizes volume_texture_sizes(const Simulation_Settings_Block& settings) {
    Volume_Sizes out;
    // Appends to the fixed array in Volume_Sizes without a check, so that array must have room for
    // any entry added below.
    auto add = [&](Texture_Name name, Size3 s) { out.items[out.count++] = {name, {s.x, s.y, s.z}}; };
    const auto& nv = settings.num_voxels;
    // The grid has one cell fewer than num_voxels along each axis: 128 gives 127.
    const Size3 d{int32_t(nv[0] - 1), int32_t(nv[1] - 1), int32_t(nv[2] - 1)};
    for (N n : {N::Velocity, N::Advection, N::Pressure, N::Divergence, N::Extra_Divergence, N::Animation_SDF_Velocity,
                N::Animation_Mask})
        add(n, d);
    // Coarser volumes divide the grid's size and round down: a side of 127 gives 63, 31, 15 and 7
    // for 2, 4, 8 and 16. A side shorter than 16 gives 0 at the coarsest, which
    // texture_chain_change_size refuses, so that chain would keep its former size.
    add(N::X1, d / 2), add(N::B1, d / 2);
    add(N::X2, d / 4), add(N::B2, d / 4);
    add(N::X3, d / 8), add(N::B3, d / 8);
    add(N::X4, d / 16), add(N::B4, d / 16);
    add(N::Velocity_Coarse, d / 4);
    add(N::Mip0, d / 2), add(N::Mip0_Adv, d / 2), add(N::Mip0_Ext, d / 2);
    add(N::Mip1, d / 4);
    add(N::Mip2, d / 8);
    // Mip2_Shadow takes the size of Mip3, not of Mip2.
    add(N::Mip3, d / 16), add(N::Mip2_Shadow, d / 16);
    add(N::Shadow, d);
    add(N::Advection_Activity, d / 8), add(N::SDF_Activity, d / 8);

    // Advection and Velocity were just given the grid size.
    const Size3 small{8, 8, 8}, a = d, v = d;
    if (settings.upscaling != Upscaler_Setting::None) {
        // The enumerator's value plus one is the factor per axis: a value of 1 doubles a grid side
        // of 127 to 254, which means eight times the texels. The mip volume beside it gets half of
        // that, 127.
        int32_t f = int32_t(settings.upscaling) + 1;
        Size3 up{f * a.x, f * a.y, f * a.z};
        add(N::Mip_Adv_Upscale, up / 2);
        add(N::Advection_Upscaled, up);
    } else {
        add(N::Mip_Adv_Upscale, small);
        add(N::Advection_Upscaled, small);
    }
    // Stays at the grid's size whether upscaling is on or not.
    add(N::Advection_Coords, a);

    if (settings.looping_mode == Simulation_Looping_Mode::Loop_Simulation) {
        // The two blend volumes are needed at full size for a static blend alone; in other modes
        // of a looping simulation they stay small while the sync and cache volumes are still full.
        bool blend = settings.blending_mode == Blending_Mode::Static_Blend;
        add(N::Velocity_Sync, v);
        add(N::Advection_Sync, a);
        add(N::Velocity_Blend, blend ? v : small);
        add(N::Advection_Blend, blend ? a : small);
        add(N::Velocity_Cache, v);
        add(N::Advection_Cache, a);
    } else {
        for (N n : {N::Velocity_Sync, N::Advection_Sync, N::Velocity_Blend, N::Advection_Blend, N::Velocity_Cache,
                    N::Advection_Cache})
            add(n, small);
    }
    return out;
}

// Bytes the listed sizes would take, with format and length from the existing chains but not their
// present sizes. For example 127 x 127 x 127 texels of RGBA16F in a Triple chain are 2048383 * 8 *
// 3 = 49161192 bytes. The sum is a double so that huge grids cannot overflow it.
int64_t volume_texture_bytes(const Texture_Chain_Table& textures, const Volume_Sizes& sizes) {
    double total = 0;
    for (size_t i = 0; i < sizes.count; i++) {
        const Chain_Size& item = sizes.items[i];
        const Texture_Swap_Chain& c = textures[size_t(item.name)];
        if (c.length == 0) continue; // never made: no format to count
        const double texel = double(format_to_components(c.format) * type_to_size(c.type) * std::max<int64_t>(1, c.length));
        total += texel * std::max(1.0, double(item.size[0])) * std::max(1.0, double(item.size[1])) *
                 std::max(1.0, double(item.size[2]));
    }
    // Saturates just below 2^63, about 9.22e18: converting a larger double to int64_t is undefined
    // in C++.
    return total >= 9.2e18 ? INT64_MAX : int64_t(total);
}

// Applies the computed sizes. Chains that already have their size keep their contents; a size GL
// refuses is logged and leaves that chain as it was, and the rest are still resized.
void resize_volume_textures(Simulator_Context& ctx) {
    Volume_Sizes sizes = volume_texture_sizes(ctx.settings);
    for (size_t i = 0; i < sizes.count; i++) {
        const Chain_Size& c = sizes.items[i];
        texture_change_size(ctx.textures, c.name, c.size[0], c.size[1], c.size[2], MV_HERE);
    }
}

// Sizes are held to at least 4 x 4, the size these chains start with. No early return is needed,
// since the resize itself compares sizes first.
void resize_render_final_texture(Simulator_Context& ctx, int32_t w, int32_t h) {
    Texture_Chain_Table& t = ctx.textures;
    MV_RESIZE(Render_Final, std::max(4, w), std::max(4, h), 0);
    MV_RESIZE(Render_Extra, std::max(4, w), std::max(4, h), 0);
}

// Records the size the opaque layer should have without reallocating it, so the GL work can wait
// until resize_render_opaque_texture is called. The product is cut to a whole number: 1080 rows at
// a scale of 0.5 give 540.
void set_render_opaque_size(Simulator_Context& ctx, int32_t w, int32_t h, double opaque_upscale) {
    float s = float(opaque_upscale);
    ctx.opaque_scale = s;
    ctx.opaque_layer_size[0] = int32_t(float(w) * s);
    ctx.opaque_layer_size[1] = int32_t(float(h) * s);
    const Texture_Swap_Chain& c = ctx.textures[size_t(N::Render_Opaque)];
    // Set while the recorded size differs from the texture's, and cleared again if a later call
    // returns to the size the texture already has.
    ctx.opaque_layer_deferred = uint32_t(ctx.opaque_layer_size[0]) != c.size[0] ||
                                uint32_t(ctx.opaque_layer_size[1]) != c.size[1];
}

// While a resize is pending this gives the size to come, so callers can lay out their work for it
// before the texture follows.
std::array<int32_t, 2> render_opaque_size(const Simulator_Context& ctx) {
    if (ctx.opaque_layer_deferred) return {ctx.opaque_layer_size[0], ctx.opaque_layer_size[1]};
    const Texture_Swap_Chain& c = ctx.textures[size_t(N::Render_Opaque)];
    return {int32_t(c.size[0]), int32_t(c.size[1])};
}

void resize_render_opaque_texture(Simulator_Context& ctx, int32_t w, int32_t h, double opaque_upscale) {
    Texture_Chain_Table& t = ctx.textures;
    set_render_opaque_size(ctx, w, h, opaque_upscale);
    // Cleared before the comparison, because after this call the request has been dealt with even
    // when the texture needed no change.
    ctx.opaque_layer_deferred = false;
    const int32_t ow = ctx.opaque_layer_size[0], oh = ctx.opaque_layer_size[1];
    const Texture_Swap_Chain& c = t[size_t(N::Render_Opaque)];
    if (uint32_t(ow) == c.size[0] && uint32_t(oh) == c.size[1]) return;
    MV_RESIZE(Render_Opaque, ow, oh, 0);
    // The depth buffer is made at the first change of size and then follows the colour texture's
    // size under the same name.
    if (!ctx.depth_renderbuffer) glGenRenderbuffers(1, &ctx.depth_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, ctx.depth_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, ow, oh);
}

void resize_bloom_textures(Simulator_Context& ctx) {
    Texture_Chain_Table& t = ctx.textures;
    int32_t w = int32_t(ctx.settings.image_size[0]), h = int32_t(ctx.settings.image_size[1]);
    const Texture_Swap_Chain& b0 = t[size_t(N::Render_Bloom0)];
    // Compares the largest level alone, as all six are set together. For images under 8 pixels on
    // a side the halved size never equals the minimum of 4, so the loop runs, and its resizes
    // return at once when nothing changed.
    if (uint32_t(w / 2) == b0.size[0] && uint32_t(h / 2) == b0.size[1]) return;
    for (int32_t k = 0; k < 6; k++) {
        // Level k is the image divided by 2^(k + 1), rounded down: 1920 x 1080 gives 960 x 540,
        // 480 x 270, 240 x 135, 120 x 67, 60 x 33 and 30 x 16.
        int32_t div = 1 << (k + 1);
        // Steps through the names by number, so Render_Bloom0 to Render_Bloom5 must stay next to
        // each other in Texture_Name.
        texture_change_size(t, Texture_Name(size_t(N::Render_Bloom0) + size_t(k)), std::max(4, w / div),
                            std::max(4, h / div), 0, MV_HERE);
    }
}

void resize_image_textures(Simulator_Context& ctx, int32_t w, int32_t h) {
    Texture_Chain_Table& t = ctx.textures;
    // Comes before the early return because these textures also depend on soit_enabled, which can
    // change while the image size does not.
    resize_SOIT_textures(ctx, w, h);
    const Texture_Swap_Chain& r = t[size_t(N::Render)];
    if (uint32_t(w) == r.size[0] && uint32_t(h) == r.size[1]) return;
    MV_RESIZE(Render, std::max(4, w), std::max(4, h), 0);
    // A quarter of the image along each axis, so one of its texels covers 4 x 4 pixels.
    MV_RESIZE(Render_Accelerator, std::max(4, w / 4), std::max(4, h / 4), 0);
}

void resize_SOIT_textures(Simulator_Context& ctx, int64_t w, int64_t h) {
    Texture_Chain_Table& t = ctx.textures;
    // Keeps the last enabled size while the switch is off, although the textures themselves
    // shrink.
    if (ctx.soit_enabled) ctx.soit_size = {w, h};
    int64_t tw = ctx.soit_enabled ? w : 4, th = ctx.soit_enabled ? h : 4;
    const Texture_Swap_Chain& p = t[size_t(N::Render_Particles)];
    // The buffer is considered only past this point, when the target's size changes.
    if (uint64_t(tw) == p.size[0] && uint64_t(th) == p.size[1]) return;
    // With the switch off the textures and the buffer shrink to the 4 x 4
    // target: an image-sized set (about 167 MB at 1080p) is not kept for
    // particles nobody draws translucent.
    MV_RESIZE(Render_Particles, std::max<int64_t>(4, tw), std::max<int64_t>(4, th), 0);
    MV_RESIZE(Render_Particles_Occl, std::max<int64_t>(4, tw), std::max<int64_t>(4, th), 0);
    // Half a record of 65 bytes per pixel, rounded down: 1920 x 1080 gives 65 * 1036800 = 67392000
    // bytes, and 4 x 4 gives 520. The arithmetic is in 64 bits, as the sizes are.
    const int64_t bytes = 65 * ((32 * tw * th) / 64);
    // Sizes of equal area need the same number of bytes, so turning 800 x 600 into 600 x 800
    // resizes the textures but keeps the buffer. A reallocation leaves the contents undefined.
    if (bytes == ctx.soit_buffer_size) return;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(ctx.soit_buffer));
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    ctx.soit_buffer_size = bytes;
}

#undef MV_RESIZE

// [SECTION] Binding, upload and read-back

void bind_image_texture(Texture_Chain_Table& textures, Texture_Name name, int64_t unit, int64_t slot) {
    // Binds a slot for writing from a compute shader. GL_TRUE attaches all layers of a volume
    // rather than a single slice. The chain's format is passed to GL and has to be one that images
    // support, which rules out three-channel formats such as RGB32F.
    const Texture_Swap_Chain& c = textures[size_t(name)];
    Handle h = get_texture_chain_handle(c, slot);
    glBindImageTexture(GLuint(unit), GLuint(h), 0, GL_TRUE, 0, GL_WRITE_ONLY, gl_internal_format(c.internal));
}

void bind_image_texture_read_write(Texture_Chain_Table& textures, Texture_Name name, int64_t unit, int64_t slot) {
    // As bind_image_texture, but for shaders that load the texels they store to; the format
    // declared in the shader must then be compatible with the chain's.
    const Texture_Swap_Chain& c = textures[size_t(name)];
    Handle h = get_texture_chain_handle(c, slot);
    glBindImageTexture(GLuint(unit), GLuint(h), 0, GL_TRUE, 0, GL_READ_WRITE, gl_internal_format(c.internal));
}

void bind_textures(Simulator_Context& ctx, std::span<const Texture_Ref> sampled, std::span<const Texture_Ref> images) {
    // An entry's position is its unit, so the order must match the shader's bindings. Samplers and
    // images are numbered separately: the first of each goes to unit 0. Slots are resolved here,
    // so a chain rotated afterwards leaves the old textures bound.
    for (size_t i = 0; i < sampled.size(); i++) {
        const Texture_Swap_Chain& c = ctx.textures[size_t(sampled[i].name)];
        Handle h = get_texture_chain_handle(c, sampled[i].slot);
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(gl_target(c.target), GLuint(h));
    }
    for (size_t i = 0; i < images.size(); i++)
        bind_image_texture(ctx.textures, images[i].name, int64_t(i), images[i].slot);
}

bool set_texture_data(Texture_Chain_Table& textures, Texture_Name name, int32_t offset, int32_t width,
                      int32_t height, int32_t depth, const void* data) {
    // Uploads into slot 0 from data already in the chain's own format and type. `offset` moves
    // along y alone, which for a 1D array is the layer: in a 256 x 64 array, an offset of 3 with a
    // height of 2 replaces layers 3 and 4.
    const Texture_Swap_Chain& c = textures[size_t(name)];
    // The context may be made without error checking: a region past the
    // storage would be written past it, so it is refused here.
    const auto within = [](int64_t from, int64_t extent, uint32_t size) {
        // The sum is in 64 bits, so a large offset and extent cannot wrap around and pass. An
        // absent axis counts as one texel, and an extent of 0 passes as an empty upload.
        return from >= 0 && extent >= 0 && from + extent <= int64_t(std::max(1u, size));
    };
    bool fits = within(0, width, c.size[0]);
    // A 1D texture has no rows, so its height and offset are not looked at, and its upload starts
    // at texel 0.
    if (c.target != Texture_Target::Texture_1D) fits = fits && within(offset, height, c.size[1]);
    if (c.target == Texture_Target::Texture_3D || c.target == Texture_Target::Texture_2D_Array)
        fits = fits && within(0, depth, c.size[2]);
    if (!fits) {
        LOG_ERROR("texture %s is %u x %u x %u: no upload of %d x %d x %d at %d", texture_name_text(c.name), c.size[0],
                  c.size[1], c.size[2], width, height, depth, offset);
        return false;
    }
    Handle h = get_texture_chain_handle(c, 0);
    GLenum target = gl_target(c.target);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(target, GLuint(h));
    GLenum format = gl_format(c.format), type = gl_type(c.type);
    switch (c.target) {
    case Texture_Target::Texture_2D:
    case Texture_Target::Texture_1D_Array:
        glTexSubImage2D(target, 0, 0, offset, width, height, format, type, data);
        break;
    case Texture_Target::Texture_3D:
    case Texture_Target::Texture_2D_Array:
        glTexSubImage3D(target, 0, 0, offset, 0, width, height, depth, format, type, data);
        break;
    case Texture_Target::Texture_1D: glTexSubImage1D(target, 0, 0, width, format, type, data); break;
    }
    return true;
}

void get_texture_data(Texture_Chain_Table& textures, Texture_Name name, std::span<uint8_t> destination,
                      Texture_Format format, Texture_Type type) {
    get_texture_slot_data(textures[size_t(name)], 0, destination, format, type);
}

// Copies one slot to client memory, in a format and type that may differ from the chain's, as GL
// converts on the way. The copy waits until the GPU has finished the work it depends on, so it
// stalls the caller.
void get_texture_slot_data(const Texture_Swap_Chain& c, int64_t slot, std::span<uint8_t> destination,
                           Texture_Format format, Texture_Type type) {
    // With a pack buffer bound, glGetTexImage would take the destination pointer as an offset into
    // that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    Handle h = get_texture_chain_handle(c, slot);
    GLenum target = gl_target(c.target);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(target, GLuint(h));
    // Rows arrive without padding, which the exact size below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Counted in the format asked for, not the stored one: 960 x 540 texels read as RGBA bytes
    // need 2073600. The destination must match exactly, so a larger buffer is refused too.
    int64_t expected = int64_t(c.size[0]) * int64_t(std::max(1u, c.size[1])) * int64_t(std::max(1u, c.size[2])) *
                       format_to_components(format) * type_to_size(type);
    MV_ASSERT(int64_t(destination.size()) == expected, "%s read back into %zu bytes, needs %lld",
              texture_name_text(c.name), destination.size(), (long long)expected);
    // Image stores of earlier dispatches must land before the read-back.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glGetTexImage(target, 0, gl_format(format), gl_type(type), destination.data());
}

void dispatch_texture_pass(Simulator_Context& ctx, Program_Type program, Texture_Name input, int64_t input_slot,
                           Texture_Name output, int64_t output_slot, std::array<int32_t, 3> size) {
    // Runs a program with a single input and a single output: the input is sampled on texture unit
    // 0, and level 0 of the output is written on image unit 0. If both name the same chain, the
    // slots must differ, since sampling a texture while the pass writes it gives undefined values.
    const Texture_Swap_Chain& in = ctx.textures[size_t(input)];
    Handle h = get_texture_chain_handle(in, input_slot);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(gl_target(in.target), GLuint(h));
    bind_image_texture(ctx.textures, output, 0, output_slot);
    dispatch_compute(ctx, program, size, Gpu_Writes::Images);
}

} // namespace simulator
