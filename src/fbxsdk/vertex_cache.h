#pragma once
// The point caches a scene's vertex-cache deformers name, read here without
// any outside library, from the formats' public descriptions:
//   - the 3ds Max point cache 2 (".pc2"): a 32-byte little-endian header
//     ("POINTCACHE2\0", version, point count, start frame, frames per
//     sample, sample count) and then every sample's points as three 32-bit
//     floats each;
//   - the Maya cache: an XML description (".xml") beside IFF data, either
//     one file for all samples ("OneFile": "<name>.mc") or one per sample
//     ("OneFilePerFrame": "<name>Frame<f>.mc", "<name>Frame<f>Tick<t>.mc"
//     between frames), 32-bit IFF (".mc": "FOR4" groups, 4-byte sizes, 4-byte
//     alignment) or 64-bit (".mcx": "FOR8" groups, each header a tag, 4 zero
//     bytes and an 8-byte size, 8-byte alignment), all big-endian; a "CACH"
//     header group, then a "MYCH" group per sample ("TIME" in ticks of
//     1/6000 s, then per channel "CHNM" name, "SIZE" element count and the
//     values: "FVCA"/"DVCA" float/double vectors, "FBCA"/"DBLA" float/double
//     scalars).
//
// Everything here is outside input. A description is read whole only up to
// `max_cache_description_bytes`; every chunk is checked to lie inside its
// group and its file, and every value count against the bytes that hold it,
// before anything is read or allocated for it, so memory and time stay
// proportional to the files; a cache file is opened only as a regular file.
// A refusal names the file and says what is wrong with it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fbxsdk {

// The file's "CacheFileType" of a cache object.
enum class Vertex_Cache_Format : int32_t { Unknown = 0, Point_Cache_2 = 1, Maya = 2, Alembic = 3 };

enum class Cache_Value_Type : int32_t { Float_Vector, Double_Vector, Float, Double };

inline constexpr uint64_t max_cache_description_bytes = uint64_t(16) << 20;
inline constexpr double maya_ticks_per_second = 6000.0;

// Where one sample of one channel lies.
struct Cache_Sample {
    double seconds = 0;
    uint32_t file = 0;   // into Vertex_Cache::files
    uint64_t offset = 0; // of its first value
    uint64_t values = 0; // scalars: three per vector
    Cache_Value_Type type = Cache_Value_Type::Float_Vector;
};

struct Cache_Channel {
    std::string name;
    std::vector<Cache_Sample> samples; // in time order
};

// An opened cache: its data files and every sample of every channel. The
// descriptor of the data file read last stays open until
// `close_vertex_cache`.
struct Vertex_Cache {
    Vertex_Cache_Format format = Vertex_Cache_Format::Unknown;
    std::vector<std::string> files;
    std::vector<Cache_Channel> channels;
    int fd = -1;
    uint32_t fd_file = UINT32_MAX;
};

// The format a cache object names, or the one its file's name gives when
// the object names none (".pc2", ".xml", ".abc").
Vertex_Cache_Format cache_format(int32_t cache_file_type, std::string_view path);

// Where a cache object's file is looked for, in order: its relative name
// under the scene file's folder (when it is relative), then its absolute
// name. Backslashes count as folder separators; a Windows drive path is never
// a candidate. Empty names give none.
std::vector<std::string> cache_path_candidates(std::string_view scene_path, std::string_view relative,
                                               std::string_view absolute);

// Reads the description at `path` and indexes every sample of every data
// file. A PC2 file counts its frames at `fps` frames per second. False with
// `why` (naming the file) when the cache cannot be read.
bool open_vertex_cache(const std::string& path, Vertex_Cache_Format format, double fps, Vertex_Cache& out,
                       std::string& why);
void close_vertex_cache(Vertex_Cache& cache);

// The channel named `name`, or -1. A PC2 file has one channel, which
// answers to every name.
int64_t cache_channel_index(const Vertex_Cache& cache, std::string_view name);

// The channel's first and last sample times in seconds ({0, 0} without
// samples).
std::array<double, 2> cache_channel_range(const Vertex_Cache& cache, int64_t channel);

// Scalars in the channel's first sample (0 without samples).
uint64_t cache_point_data_length(const Vertex_Cache& cache, int64_t channel);

// The channel's points at `seconds`: linear between the two samples around
// that time, the first sample before it and the last after it. Each sample
// must hold exactly three values per point of `points`. False with `why`
// (and `points` as they were) when a sample does not fit or cannot be read.
bool read_cache_points(Vertex_Cache& cache, int64_t channel, double seconds, std::span<std::array<double, 3>> points,
                       std::string& why);

} // namespace fbxsdk
