#pragma once
// Project image writer: two passes over the same calls. The sizing pass
// (`Preparing`) only counts records and blob bytes; `writer_start_writing`
// lays the tables out and allocates one zero-filled image of exactly that
// size; the writing pass (`Writing`) repeats the calls and stores. Every
// write procedure therefore behaves by the writer's state, and each table's
// `len` must end equal to its `cap`.
//
// An image larger than 4 GiB cannot be addressed by its 32-bit offsets: the
// layout then fails, the writer stays empty, and every further call is a
// no-op, so callers only test `writer_failed` (or an empty image) at the end.
//
// [SECTION] Writer
// [SECTION] Passes
// [SECTION] Blob and tables
// [SECTION] Metadata entries

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "serialize/entry.h"
#include "serialize/format.h"

namespace serialize {

// [SECTION] Writer

enum class Writer_State { Preparing = 0, Writing = 1 };

struct Writer_Item_Tracker {
    int64_t len = 0; // stored so far (writing pass)
    int64_t cap = 0; // counted (sizing pass)
    int64_t offset = 0; // image offset, set when writing starts
};

struct String_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
};
struct String_Equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

struct Writer {
    Writer_State state = Writer_State::Preparing;
    bool disable_string_cache = false; // set before writer_init
    bool failed = false;               // the image could not be laid out or allocated
    std::vector<uint8_t> image;        // taken by the caller after array_assign
    std::unordered_map<std::string, String, String_Hash, String_Equal> string_cache;
    std::unordered_map<const void*, uint32_t> node_index_cache;
    Writer_Item_Tracker tables[TABLE_COUNT];
    Writer_Item_Tracker extension;
    Writer_Item_Tracker blob; // counts bytes
};

// [SECTION] Passes

void writer_init(Writer& w);
// Ends the sizing pass. False when the image would exceed 4 GiB or cannot
// be allocated; the writer is then failed and stays empty.
bool writer_start_writing(Writer& w);
// Ends the writing pass: checks every table, fills the header, checksum last.
void array_assign(Writer& w);
void writer_destroy_cache(Writer& w);

inline bool writer_failed(const Writer& w) { return w.failed; }
// True in the writing pass once the image exists (callers test it before
// writing header fields of their own).
inline bool writer_has_header(const Writer& w) {
    return w.state == Writer_State::Writing && !w.failed && !w.image.empty();
}
// Stores the project-level metadata array in the header (writing pass only).
void writer_set_project_metadata(Writer& w, Array entries);

// The image size the sizing pass has counted so far (the layout of
// `writer_start_writing`), for tests and the 4 GiB check.
uint64_t writer_layout_size(const Writer& w);

// [SECTION] Blob and tables

// Appends one record to table `t` and returns its index (0 in the sizing pass).
uint32_t write_item(Writer& w, Table t, const void* record, size_t size);
template <class T> uint32_t write_item(Writer& w, Table t, const T& record) {
    return write_item(w, t, &record, sizeof(T));
}
// Appends keyframes to the Key table. The result always points into the Key
// table, at the first record, or where the next record goes when empty.
Array write_keys(Writer& w, std::span<const Key> keys);

String write_string(Writer& w, std::string_view s);
// A list of u32 indices, 4-aligned in the blob; {0, 0} when empty.
Array write_index_array(Writer& w, std::span<const uint32_t> indices);
Array write_bounds_overrides(Writer& w, std::span<const Bounds_Override> overrides);
// Raw bytes, unaligned; {offset, length}.
Array write_bytes(Writer& w, std::span<const uint8_t> bytes);

// Reserves n Metadata_Entry records (8-aligned). `first_slot` is the image
// offset of the first (0 in the sizing pass and for n <= 0).
struct Metadata_Slots {
    Array array;
    uint64_t first_slot = 0;
};
Metadata_Slots write_metadata_array(Writer& w, int64_t n);
void store_metadata_slot(Writer& w, const Metadata_Slots& slots, int64_t i, const Metadata_Entry& entry);

// [SECTION] Metadata entries

// The stored form of a value; strings and byte arrays go into the blob now.
Parameter_Value write_value(Writer& w, const Raw_Value& v);
// The array first (8-aligned), then each entry's key and value in order, so
// the array precedes the strings of its keys and values.
Array write_metadata_entries(Writer& w, std::span<const Raw_Entry> entries);

} // namespace serialize
