#pragma once
// Test-only writers of the point caches a vertex-cache deformer names: the
// PC2 point cache and the Maya cache (XML description and IFF data, one
// file or one per frame, 32- or 64-bit, float or double vectors), written
// from the formats' public descriptions as the readers expect them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

// Samples of points: frames[k][p] is point p of sample k.
using Cache_Frames = std::vector<std::vector<std::array<double, 3>>>;

// A PC2 file: little-endian header, then each sample's points as floats.
std::string pc2_bytes(const Cache_Frames& frames, float start_frame = 0, float frames_per_sample = 1);

struct Maya_Cache {
    std::string channel = "BoxShape";
    bool one_file = true;
    bool wide = false;    // 64-bit IFF (".mcx")
    bool doubles = false; // "DVCA" rather than "FVCA"
    int64_t ticks_per_frame = 200; // 30 frames per second
    int64_t start_ticks = 0;       // the first sample's time
    int64_t ticks_per_sample = 200;
    Cache_Frames frames;
};

// Writes the description `xml_path` ("<folder>/<name>.xml") and its data
// files beside it; false on any failure.
bool write_maya_cache(const std::string& xml_path, const Maya_Cache& cache);

// The data file of a one-file cache, and of sample `k` of a per-frame cache.
std::string maya_data_path(const std::string& xml_path, const Maya_Cache& cache, size_t k = 0);

} // namespace fixture
