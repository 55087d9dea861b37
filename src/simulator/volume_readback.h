#pragma once
// Volumes read back through the GPU: a compute pass copies the channels of a
// 3D texture, as floats and already in the caller's axis order, into one of
// a few persistently mapped buffers. Under the CPU driver the copy and its
// half-to-float conversion run on all the driver's threads, where a texture
// read-back converts on the calling thread alone; the CPU then reads the
// buffer in place, on any thread, until the frame that holds it lets it go.
// The bytes are those the texture read-back gives. A volume larger than
// the driver's storage blocks is copied in slabs of its slowest buffer axis,
// each through its own range of the buffer, so the frame still reads one
// contiguous block.

#include <array>
#include <atomic>
#include <cstdint>

namespace simulator {

struct Simulator_Context;
struct Texture_Swap_Chain;

// The writer thread's frames in flight and the one being read back.
inline constexpr size_t volume_readback_buffer_count = 3;
// Copies into one buffer start at multiples of this many bytes (a slab that
// starts off the driver's storage-buffer offset alignment is bound from the
// aligned byte before it).
inline constexpr int64_t volume_readback_alignment = 256;
// Buffers of this many bytes or more are not made (a frame that large reads
// back through the texture).
inline constexpr int64_t volume_readback_max_bytes = int64_t(1) << 34;

struct Volume_Readback_Buffer {
    uint32_t buffer = 0;
    const float* mapped = nullptr; // the whole buffer, for reading
    int64_t bytes = 0;
    std::atomic<bool> held{false}; // a frame reads it, or will
};

// The buffers and the copy program (shaders/Utils/cs_volume_readback.glsl,
// built from the context's shader cache at the first copy; no part of the
// start-up program table).
struct Volume_Readbacks {
    std::array<Volume_Readback_Buffer, volume_readback_buffer_count> buffers{};
    uint32_t program = 0;
    bool unbuildable = false; // the cache lacks the file, or it did not build
    // When positive, the most bytes one slab's range may hold, below the
    // driver's storage-block limit: tests cut small volumes into slabs.
    int64_t slab_bytes_cap = 0;
};

// A free buffer of at least `bytes` bytes, held for the caller (made, or
// made again larger, as needed); null when the copy program cannot be had
// in this context, `bytes` reaches volume_readback_max_bytes, one slice of
// `largest_slice` bytes (a plane of the slowest buffer axis, the thinnest
// slab) does not fit in one storage block, or every buffer is held. Main
// thread.
Volume_Readback_Buffer* hold_volume_readback(Simulator_Context& ctx, int64_t bytes, int64_t largest_slice);
// Copies the first `components` channels (1 to 4) of `slot` of the 3D chain
// into `buffer` from byte `offset` (a multiple of the alignment above):
// buffer axis i is texture axis axes[i], the first the fastest; in as few
// slabs of axis axes[2] as the storage-block limit allows.
void copy_volume(Simulator_Context& ctx, Volume_Readback_Buffer& buffer, const Texture_Swap_Chain& chain,
                 int64_t slot, int32_t components, std::array<int32_t, 3> axes, int64_t offset);
// Waits until the copies issued so far are in the mapped buffers. Main thread.
void finish_volume_copies();
// Lets the next read-back have the buffer; null is ignored. Any thread.
void release_volume_readback(Volume_Readback_Buffer* buffer);
// Deletes the buffers no frame holds (an export's end gives their memory
// back); the program stays. Main thread.
void release_volume_readback_memory(Simulator_Context& ctx);
// Deletes the buffers (none may be held any more) and the program. Main thread.
void delete_volume_readbacks(Simulator_Context& ctx);

} // namespace simulator
