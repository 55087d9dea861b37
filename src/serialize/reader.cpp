/*
 * Checks a project image's header and then decodes metadata and key arrays from it on request.
 * reader_init_from_bytes comes first: it cuts the byte range to the stored size, fills the table
 * views and sets the header once every test has passed. The decoding functions work from that
 * state, testing each reference against the image before following it. Strings and byte arrays
 * come out as views into the caller's bytes, whereas keys are copied.
 */
#include "serialize/reader.h"

#include <cstring>

#include "base/hash.h"

namespace serialize {

namespace {

// Copies the bytes because the offset may be unaligned. There is no bounds test here, so the
// caller has to have checked the length.
uint32_t read_u32(std::span<const uint8_t> b, size_t offset) {
    uint32_t v;
    std::memcpy(&v, b.data() + offset, sizeof(v));
    return v;
}

} // namespace

uint32_t image_checksum(std::span<const uint8_t> image, uint32_t data_offset, uint32_t size) {
    // Without this test the unsigned length would wrap: offset 112 with size 100 would give
    // 4294967284. The basis is also what hashing zero bytes yields.
    if (data_offset >= size || size > image.size()) return base::FNV32_OFFSET_BASIS;
    return base::fnv1a_32(image.subspan(data_offset, size - data_offset));
}

Reader_Error reader_init_from_bytes(Reader& r, std::span<const uint8_t> bytes) {
    r = Reader{};
    if (bytes.size() < MIN_HEADER_BYTES) return Reader_Error::Short_Read;
    r.bytes = bytes;
    r.start = bytes.data();
    if (std::memcmp(bytes.data(), MAGIC, sizeof(MAGIC)) != 0) return Reader_Error::Invalid_Header;
    uint32_t size = read_u32(bytes, offsetof(Project_File_Header, size));
    if (size > bytes.size()) return Reader_Error::Short_Read;
    // From here on bounds tests use the stored size, so trailing input cannot satisfy a reference.
    r.bytes = bytes.first(size);
    uint32_t checksum = read_u32(bytes, HEADER_CHECKSUM_OFFSET);
    uint32_t data_offset = read_u32(bytes, offsetof(Project_File_Header, data_offset));
    // A stored checksum of 0 means the data is not verified.
    if (checksum != 0 && image_checksum(r.bytes, data_offset, size) != checksum) return Reader_Error::Hash_Corruption;
    if (read_u32(bytes, offsetof(Project_File_Header, version)) != FORMAT_VERSION) return Reader_Error::Old_Format;
    // Images smaller than the full header can get this far, so this test has to come before the
    // whole header is copied.
    if (data_offset != HEADER_SIZE || size < HEADER_SIZE) return Reader_Error::Invalid_Data;

    Project_File_Header h;
    std::memcpy(&h, bytes.data(), sizeof(h));
    Image_View image = r.image();
    for (size_t t = 0; t < TABLE_COUNT; t++) {
        Table_Slot slot;
        std::memcpy(&slot, bytes.data() + TABLE_LAYOUTS[t].header_slot, sizeof(slot));
        // An empty table may carry any offset. Otherwise its records have to lie behind the header
        // and inside the image.
        if (slot.count > 0 && (slot.offset < HEADER_SIZE || !image.holds(slot.offset, slot.count, TABLE_LAYOUTS[t].record_size)))
            return Reader_Error::Invalid_Data;
        r.tables[t] = {slot, TABLE_LAYOUTS[t].record_size};
    }
    if (!image.holds_array<Metadata_Entry>(h.project_metadata)) return Reader_Error::Invalid_Data;
    // Set last, so a present header tells decode_project_metadata that initialization succeeded.
    r.header = h;
    return Reader_Error::None;
}

bool decode_parameter_value(const Reader& r, const Metadata_Entry& stored, Raw_Entry& out) {
    Image_View image = r.image();
    out = Raw_Entry{};
    if (!image.text(stored.key, out.key)) return false;
    uint64_t tag = stored.value.tag;
    // An unknown tag is not an error: the key is kept and the value stays empty.
    if (tag == 0 || tag > VALUE_TAG_MAX) return true;
    out.value.tag = tag;
    if (tag == uint64_t(Value_Tag::String)) {
        String s;
        std::memcpy(&s, stored.value.payload, sizeof(s));
        return image.text(s, out.value.text);
    }
    if (tag == uint64_t(Value_Tag::Bytes)) {
        Array a;
        std::memcpy(&a, stored.value.payload, sizeof(a));
        return image.bytes(a, out.value.bytes);
    }
    std::memcpy(out.value.payload, stored.value.payload, value_tag_payload_size(tag));
    return true;
}

// On failure, entries decoded before the bad one remain in `out`.
bool decode_entries(const Reader& r, Array entries, std::vector<Raw_Entry>& out) {
    Image_View image = r.image();
    if (!image.holds_array<Metadata_Entry>(entries)) return false;
    out.reserve(out.size() + entries.length);
    for (uint32_t i = 0; i < entries.length; i++) {
        Metadata_Entry stored;
        Raw_Entry e;
        if (!image.element(entries, i, stored) || !decode_parameter_value(r, stored, e)) return false;
        out.push_back(e);
    }
    return true;
}

bool decode_project_metadata(const Reader& r, std::vector<Raw_Entry>& out) {
    if (!r.header) return false;
    return decode_entries(r, r.header->project_metadata, out);
}

// Converts the array's absolute byte offset back into a record index. An offset two records past
// the table start gives `first` = 2, and a length of 3 then needs a count of at least 5. The sum
// is 64-bit, so it cannot wrap.
bool read_key_array(const Reader& r, Array keys, std::vector<Key>& out) {
    if (keys.length == 0) return true;
    const Table_View& table = r.table(Table::Key);
    uint64_t begin = table.slot.offset;
    if (keys.offset < begin || (keys.offset - begin) % sizeof(Key) != 0) return false;
    uint64_t first = (keys.offset - begin) / sizeof(Key);
    if (first + keys.length > table.slot.count) return false;
    out.reserve(out.size() + keys.length);
    for (uint32_t i = 0; i < keys.length; i++) {
        Key k;
        if (!read_record(r.image(), table, uint32_t(first + i), k)) return false;
        out.push_back(k);
    }
    return true;
}

} // namespace serialize
