#pragma once
// Non-cryptographic hashes used across the program:
//   FNV-1a 32  project-file checksum
//   FNV-1a 64  widget ids, command names, string-keyed maps
//   FNV-1  32  panel-tree ids (multiply before xor)
//   FNV-1  64  shader-source content hashes
//   Adler-32   display-layout fingerprint (RFC 1950)
// Every FNV procedure takes the running hash as `seed`, so a hash can be
// continued over several pieces or scoped by an enclosing id.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

constexpr uint32_t FNV32_OFFSET_BASIS = 0x811c9dc5u;
constexpr uint32_t FNV32_PRIME = 0x01000193u;
constexpr uint64_t FNV64_OFFSET_BASIS = 0xcbf29ce484222325ull;
constexpr uint64_t FNV64_PRIME = 0x00000100000001b3ull;

uint32_t fnv1a_32(std::span<const uint8_t> data, uint32_t seed = FNV32_OFFSET_BASIS);
uint64_t fnv1a_64(std::span<const uint8_t> data, uint64_t seed = FNV64_OFFSET_BASIS);
uint32_t fnv1_32(std::span<const uint8_t> data, uint32_t seed = FNV32_OFFSET_BASIS);
uint64_t fnv1_64(std::span<const uint8_t> data, uint64_t seed = FNV64_OFFSET_BASIS);
uint32_t adler32(std::span<const uint8_t> data, uint32_t seed = 1);

inline std::span<const uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline uint32_t fnv1a_32(std::string_view s, uint32_t seed = FNV32_OFFSET_BASIS) { return fnv1a_32(as_bytes(s), seed); }
inline uint64_t fnv1a_64(std::string_view s, uint64_t seed = FNV64_OFFSET_BASIS) { return fnv1a_64(as_bytes(s), seed); }
inline uint32_t fnv1_32(std::string_view s, uint32_t seed = FNV32_OFFSET_BASIS) { return fnv1_32(as_bytes(s), seed); }
inline uint64_t fnv1_64(std::string_view s, uint64_t seed = FNV64_OFFSET_BASIS) { return fnv1_64(as_bytes(s), seed); }
inline uint32_t adler32(std::string_view s, uint32_t seed = 1) { return adler32(as_bytes(s), seed); }

} // namespace base
