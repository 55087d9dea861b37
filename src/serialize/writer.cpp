// [SECTION] Layout
// [SECTION] Passes
// [SECTION] Blob and tables
// [SECTION] Metadata entries

#include "serialize/writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/context.h"
#include "base/hash.h"

namespace serialize {

// Hashing a string_view lets write_string search the cache without building a std::string for each
// lookup.
size_t String_Hash::operator()(std::string_view s) const { return size_t(base::fnv1a_64(s)); }

namespace {

// Offsets and the total size are stored as 32-bit numbers, so this is the largest size the header
// can express.
constexpr uint64_t MAX_IMAGE_SIZE = 0xffffffffull;
// Initial capacities that avoid early rehashing; both caches can grow beyond them.
constexpr uint32_t STRING_CACHE_RESERVE = 4096;
constexpr uint32_t NODE_CACHE_RESERVE = 1024;

// Image bytes may be touched just in this state; during sizing, or after a failure, the buffer is
// empty.
bool storing(const Writer& w) { return w.state == Writer_State::Writing && !w.failed; }

const char* state_name(Writer_State s) { return s == Writer_State::Writing ? "Writing" : "Preparing"; }

// Copies bytes instead of assigning through a pointer, because blob offsets need not be aligned in
// memory.
template <class T> void poke(Writer& w, uint64_t offset, const T& value) {
    MV_ASSERT(offset + sizeof(T) <= w.image.size());
    std::memcpy(w.image.data() + offset, &value, sizeof(T));
}

// [SECTION] Layout

struct Layout {
    // Absolute offsets from the start of the image, kept in 64 bits so that an oversized layout
    // can be detected before it is narrowed to 32.
    uint64_t table_offsets[TABLE_COUNT] = {};
    uint64_t blob_offset = 0;
    uint64_t extension_offset = 0;
    uint64_t size = 0;
};

// Places the header, the tables in TABLE_LAYOUTS order, the blob and the extension one after
// another. It uses the capacities, which are final once the sizing pass has ended.
Layout compute_layout(const Writer& w) {
    Layout l;
    uint64_t end = HEADER_SIZE;
    for (size_t t = 0; t < TABLE_COUNT; t++) {
        const Table_Layout& tl = TABLE_LAYOUTS[t];
        // The Node table starts right after the header, which is 8-aligned.
        uint64_t start = align_up(end, tl.alignment);
        l.table_offsets[t] = start;
        end = start + uint64_t(w.tables[t].cap) * tl.record_size;
    }
    l.blob_offset = end; // not aligned
    l.extension_offset = align_up(l.blob_offset + uint64_t(w.blob.cap), 4);
    l.size = l.extension_offset + uint64_t(w.extension.cap) * sizeof(Extension);
    return l;
}

// Raises the blob position to `alignment` (counted from the blob's first
// byte) and takes `n` bytes. Returns the absolute offset in the writing pass,
// 0 in the sizing pass.
uint64_t blob_take(Writer& w, uint64_t n, uint64_t alignment) {
    if (w.failed) return 0;
    if (w.state == Writer_State::Preparing) {
        // During sizing the capacity doubles as the running position, so padding is counted
        // exactly as the writing pass will insert it. From position 13, taking 8 bytes at
        // alignment 8 pads to 16 and ends at 24.
        w.blob.cap = int64_t(align_up(uint64_t(w.blob.cap), alignment) + n);
        return 0;
    }
    uint64_t at = align_up(uint64_t(w.blob.len), alignment);
    // Reached when the writing pass asks for more than the sizing pass counted, meaning the two
    // passes did not make the same calls.
    if (at + n > uint64_t(w.blob.cap))
        MV_PANIC("w.blob.len=%lld len=%llu w.blob.cap=%lld %s", (long long)w.blob.len, (unsigned long long)n,
                 (long long)w.blob.cap, state_name(w.state));
    w.blob.len = int64_t(at + n);
    return uint64_t(w.blob.offset) + at;
}

} // namespace

// [SECTION] Passes

void writer_init(Writer& w) {
    // Starts the sizing pass. `disable_string_cache` is left as the caller set it, and it has to
    // stay the same through both passes.
    w.state = Writer_State::Preparing;
    w.failed = false;
    w.image.clear();
    // Length and capacity start at 1 to reserve record 0 of each table, which leaves index 0 free
    // to mean "none".
    for (Writer_Item_Tracker& t : w.tables) t = {1, 1, 0};
    w.extension = {1, 1, 0};
    w.blob = {BLOB_RESERVED, BLOB_RESERVED, 0};
    w.string_cache.clear();
    w.string_cache.reserve(STRING_CACHE_RESERVE);
    w.node_index_cache.clear();
    w.node_index_cache.reserve(NODE_CACHE_RESERVE);
}

uint64_t writer_layout_size(const Writer& w) { return compute_layout(w).size; }

// Turns the counted capacities into offsets and allocates the image. On false the writer is marked
// as failed, and later write calls return empty results without storing anything.
bool writer_start_writing(Writer& w) {
    // The cached strings and node indices are placeholders from the sizing pass. Keeping them
    // would put empty references into the image and skip storing the strings.
    w.string_cache.clear();
    w.node_index_cache.clear();
    w.state = Writer_State::Writing;
    if (w.failed) return false;
    Layout l = compute_layout(w);
    if (l.size > MAX_IMAGE_SIZE) {
        LOG_ERROR("serialization: the project image would be %llu bytes, more than the format's 4 GiB",
                  (unsigned long long)l.size);
        w.failed = true;
        return false;
    }
    for (size_t t = 0; t < TABLE_COUNT; t++) w.tables[t].offset = int64_t(l.table_offsets[t]);
    w.blob.offset = int64_t(l.blob_offset);
    w.extension.offset = int64_t(l.extension_offset);
    try {
        // The zero fill gives reserved records and alignment padding defined contents, so they do
        // not vary between runs.
        w.image.assign(size_t(l.size), 0);
    } catch (const std::bad_alloc&) {
        LOG_ERROR("serialization: cannot allocate a project image of %llu bytes", (unsigned long long)l.size);
        w.image.clear();
        w.failed = true;
        return false;
    }
    return true;
}

// Completes the image after the last write. A table whose length differs from its capacity means
// the passes diverged, and the process panics rather than emit a table with gaps.
void array_assign(Writer& w) {
    if (!storing(w)) return;
    auto check = [](const Writer_Item_Tracker& t, const char* name) {
        if (t.len != t.cap)
            MV_PANIC("%lld != %lld Writer_Item_Tracker(%s)", (long long)t.len, (long long)t.cap, name);
    };
    for (size_t t = 0; t < TABLE_COUNT; t++) {
        check(w.tables[t], TABLE_LAYOUTS[t].name);
        Table_Slot slot{uint32_t(w.tables[t].offset), uint32_t(w.tables[t].len)};
        poke(w, TABLE_LAYOUTS[t].header_slot, slot);
    }
    check(w.extension, "Extension");
    if (w.extension.cap != 1)
        MV_PANIC("%lld != %lld Writer_Item_Tracker(%s)", (long long)w.extension.cap, 1ll, "Extension");
    poke(w, offsetof(Project_File_Header, extension), uint32_t(w.extension.offset));
    // The single extension record holds just its own size.
    poke(w, uint64_t(w.extension.offset), Extension{sizeof(Extension)});

    std::memcpy(w.image.data(), MAGIC, sizeof(MAGIC));
    poke(w, offsetof(Project_File_Header, version), FORMAT_VERSION);
    poke(w, offsetof(Project_File_Header, size), uint32_t(w.image.size()));
    poke(w, offsetof(Project_File_Header, data_offset), HEADER_SIZE);
    // Last: the checksum covers every byte after the header.
    uint32_t checksum = base::fnv1a_32(std::span<const uint8_t>(w.image).subspan(HEADER_SIZE));
    poke(w, HEADER_CHECKSUM_OFFSET, checksum);
}

// Swapping with empty maps releases their memory, whereas clear() may keep the buckets allocated.
void writer_destroy_cache(Writer& w) {
    std::unordered_map<std::string, String, String_Hash, String_Equal>().swap(w.string_cache);
    std::unordered_map<const void*, uint32_t>().swap(w.node_index_cache);
}

void writer_set_project_metadata(Writer& w, Array entries) {
    // The slot is part of the header, which the checksum does not cover, so setting it does not
    // invalidate a checksum already stored.
    if (writer_has_header(w)) poke(w, offsetof(Project_File_Header, project_metadata), entries);
}

// [SECTION] Blob and tables

uint32_t write_item(Writer& w, Table t, const void* record, size_t size) {
    // The sizing pass counts the record and returns 0. The writing pass stores it behind the
    // previous one and returns its index, the first being 1.
    Writer_Item_Tracker& tr = w.tables[size_t(t)];
    MV_ASSERT(size == table_layout(t).record_size);
    if (w.failed) return 0;
    if (w.state == Writer_State::Preparing) {
        tr.cap += 1;
        return 0;
    }
    MV_ASSERT(tr.len < tr.cap);
    uint64_t at = uint64_t(tr.offset) + uint64_t(tr.len) * size;
    MV_ASSERT(at + size <= w.image.size());
    std::memcpy(w.image.data() + at, record, size);
    return uint32_t(tr.len++);
}

// The keys go in one after another, so a single offset and length describe them. The offset is an
// absolute byte position, which read_key_array converts back to a record index.
Array write_keys(Writer& w, std::span<const Key> keys) {
    Writer_Item_Tracker& tr = w.tables[size_t(Table::Key)];
    if (w.failed) return {};
    if (w.state == Writer_State::Preparing) {
        tr.cap += int64_t(keys.size());
        return {};
    }
    // Computed before the loop, because each write_item call advances the table length.
    Array result{uint32_t(uint64_t(tr.offset) + uint64_t(tr.len) * sizeof(Key)), uint32_t(keys.size())};
    for (const Key& k : keys) write_item(w, Table::Key, k);
    return result;
}

// Appends the text with a terminating zero that the stored length leaves out, so "pos" takes 4
// bytes and has length 3. With sharing, a repeated string returns the earlier reference and takes
// no space in either pass.
String write_string(Writer& w, std::string_view s) {
    if (w.failed) return {};
    bool sharing = !w.disable_string_cache;
    if (sharing) {
        auto it = w.string_cache.find(s);
        if (it != w.string_cache.end()) {
            String cached = it->second;
            if (storing(w)) {
                // Compares the stored bytes with the text, catching a blob range that was
                // overwritten after the string was cached.
                bool same = uint64_t(cached.offset) + cached.length + 1 <= w.image.size() && cached.length == s.size() &&
                            std::memcmp(w.image.data() + cached.offset, s.data(), s.size()) == 0;
                MV_ASSERT(same, "cached string '%.*s' no longer matches the blob", int(s.size()), s.data());
            }
            return cached;
        }
    }
    String result{};
    if (w.state == Writer_State::Preparing) {
        w.blob.cap += int64_t(s.size()) + 1;
    } else {
        if (w.blob.len + int64_t(s.size()) + 1 > w.blob.cap)
            MV_PANIC("w.blob.len=%lld len(str)+1=%lld w.blob.cap=%lld %s", (long long)w.blob.len,
                     (long long)s.size() + 1, (long long)w.blob.cap, state_name(w.state));
        uint64_t at = uint64_t(w.blob.offset) + uint64_t(w.blob.len);
        // An empty view may have a null data pointer, which memcpy must not be given. The
        // terminator is still written, so an empty string takes one byte.
        if (!s.empty()) std::memcpy(w.image.data() + at, s.data(), s.size());
        w.image[at + s.size()] = 0;
        result = {uint32_t(at), uint32_t(s.size())};
        w.blob.len += int64_t(s.size()) + 1;
    }
    // Also done while sizing, with an empty reference, so that both passes find the same repeats
    // and count the same bytes.
    if (sharing) w.string_cache.emplace(std::string(s), result);
    return result;
}

// An empty list takes no blob space, not even padding, and this early return applies equally in
// both passes.
Array write_index_array(Writer& w, std::span<const uint32_t> indices) {
    if (indices.empty()) return {};
    uint64_t at = blob_take(w, indices.size_bytes(), 4);
    if (!storing(w)) return {};
    std::memcpy(w.image.data() + at, indices.data(), indices.size_bytes());
    return {uint32_t(at), uint32_t(indices.size())};
}

Array write_bounds_overrides(Writer& w, std::span<const Bounds_Override> overrides) {
    if (overrides.empty()) return {};
    uint64_t at = blob_take(w, overrides.size_bytes(), 8);
    if (!storing(w)) return {};
    std::memcpy(w.image.data() + at, overrides.data(), overrides.size_bytes());
    return {uint32_t(at), uint32_t(overrides.size())};
}

// An empty span still yields the current blob position, with length 0.
Array write_bytes(Writer& w, std::span<const uint8_t> bytes) {
    uint64_t at = blob_take(w, bytes.size(), 1);
    if (!storing(w)) return {};
    if (!bytes.empty()) std::memcpy(w.image.data() + at, bytes.data(), bytes.size());
    return {uint32_t(at), uint32_t(bytes.size())};
}

// Reserves the entries as one block before their strings are written. store_metadata_slot fills
// them in later, by which time the blob has already grown past them.
Metadata_Slots write_metadata_array(Writer& w, int64_t n) {
    if (n <= 0) return {};
    uint64_t at = blob_take(w, uint64_t(n) * sizeof(Metadata_Entry), 8);
    if (!storing(w)) return {};
    return {{uint32_t(at), uint32_t(n)}, at};
}

void store_metadata_slot(Writer& w, const Metadata_Slots& slots, int64_t i, const Metadata_Entry& entry) {
    if (!storing(w) || slots.array.length == 0) return;
    MV_ASSERT(i >= 0 && i < int64_t(slots.array.length));
    poke(w, slots.first_slot + uint64_t(i) * sizeof(Metadata_Entry), entry);
}

// [SECTION] Metadata entries

Parameter_Value write_value(Writer& w, const Raw_Value& v) {
    Parameter_Value out;
    // An empty or unknown tag is written as an empty value and takes no blob space.
    if (v.tag == 0 || v.tag > VALUE_TAG_MAX) return out;
    out.tag = v.tag;
    if (v.tag == uint64_t(Value_Tag::String)) {
        // The text goes to the blob, and the payload holds just its offset and length.
        String s = write_string(w, v.text);
        std::memcpy(out.payload, &s, sizeof(s));
    } else if (v.tag == uint64_t(Value_Tag::Bytes)) {
        Array a = write_bytes(w, v.bytes);
        std::memcpy(out.payload, &a, sizeof(a));
    } else {
        std::memcpy(out.payload, v.payload, value_tag_payload_size(v.tag));
    }
    return out;
}

// Reserving the block first keeps the entries contiguous, since keys and values append to the same
// blob. Each key is written before its value, and that order has to match between passes.
Array write_metadata_entries(Writer& w, std::span<const Raw_Entry> entries) {
    Metadata_Slots slots = write_metadata_array(w, int64_t(entries.size()));
    for (size_t i = 0; i < entries.size(); i++) {
        Metadata_Entry e;
        e.key = write_string(w, entries[i].key);
        e.value = write_value(w, entries[i].value);
        store_metadata_slot(w, slots, int64_t(i), e);
    }
    return slots.array;
}

} // namespace serialize
