#pragma once
// The EXR bridge: two flat entry points over OpenEXR. Pixels on both sides
// are interleaved 16-bit half floats, one per channel in the order R, G, B, A
// (the first c of them); row 0 is the top row of the image (the first row of
// the file's data window, increasing y). No library type or exception leaves
// the bridge.

#include <cstdint>

namespace exr {

// Writes a scanline EXR file of `channels` (1 to 4) half channels named "R",
// "G", "B", "A" (the first `channels` of them), ZIP compression, increasing
// y, data and display window (0, 0) to (width - 1, height - 1). `row_stride`
// is in bytes (at least width * channels * 2; padding after a row is
// skipped). False, with the reason logged, when the arguments are unusable
// or the library rejects the write (a folder that does not exist, a full
// disk); the file may then be missing or incomplete.
bool exr_write(const char* path, const void* pixels, int32_t width, int32_t height, int32_t channels,
               int32_t row_stride);

// Reads an EXR file into a new buffer of width * height * channels halves
// (release it with free()). Returns null (the outputs untouched) for a
// missing, unreadable or damaged file, a data window that is empty, inverted
// or larger than `max_read_bytes`, a file holding 32-bit unsigned channels,
// a luminance-chroma file, and channel mixes it cannot map onto R, G, B, A.
// Channels read: 1 or 2 channels with "Y": 1 ("Y"); 1 without "Y": 1 ("R");
// 2 without "Y": 2 ("R", "G"); 3: 3 ("R", "G", "B"); 4 or more with "R",
// "G", "B": 3, or 4 with "A"; 4 without all of them: 4 ("R", "G", "B",
// "A"). A slice the file lacks reads as 0; other pixel types become half.
uint16_t* exr_read(const char* path, int32_t* width, int32_t* height, int32_t* channels);

// Data windows whose pixel buffer would exceed this are refused unread.
inline constexpr int64_t max_read_bytes = int64_t(1) << 30;

} // namespace exr
