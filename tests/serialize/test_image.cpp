// The image layer: layout of the header and tables, the two-pass writer's
// blob rules, the header test and the checked views, on images built in
// memory.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/hash.h"
#include "serialize/reader.h"
#include "serialize/writer.h"

namespace {

using namespace serialize;

// Copies the bytes out rather than casting a pointer, because header fields and blob data may sit
// at offsets that do not suit T's alignment. There is no bounds check, so offset + sizeof(T) must
// lie within the image.
template <class T> T peek(const std::vector<uint8_t>& image, size_t offset) {
    T v;
    std::memcpy(&v, image.data() + offset, sizeof(T));
    return v;
}
// Callers name T explicitly because it sets how many bytes are overwritten. A plain 99 would
// deduce int and change four bytes, whereas poke<uint64_t> replaces all eight bytes of a stored
// tag.
template <class T> void poke(std::vector<uint8_t>& image, size_t offset, T v) {
    std::memcpy(image.data() + offset, &v, sizeof(T));
}

// Runs `calls` in the sizing and the writing pass and returns the image.
std::vector<uint8_t> build(const std::function<void(Writer&)>& calls, bool share_strings = true) {
    // `calls` must issue the same writes both times, since the first run only measures the space
    // that the second run fills. A lambda that stores returned offsets in captured variables
    // therefore leaves those from the writing pass. The cache switch is set before writer_init,
    // and the image is moved out only after array_assign.
    Writer w;
    w.disable_string_cache = !share_strings;
    writer_init(w);
    calls(w);
    EXPECT_TRUE(writer_start_writing(w));
    calls(w);
    array_assign(w);
    writer_destroy_cache(w);
    return std::move(w.image);
}

// Lets a test damage bytes after the header and still get past the hash check, so that a later
// check has to catch the damage. The checksum field lies inside the header and outside the hashed
// range, so storing it does not change the hash.
void refresh_checksum(std::vector<uint8_t>& image) {
    poke<uint32_t>(image, HEADER_CHECKSUM_OFFSET, base::fnv1a_32(std::span<const uint8_t>(image).subspan(HEADER_SIZE)));
}

// Even with no calls, each record table holds one zero record, so the image has a fixed minimum: a
// 112-byte header, 364 bytes of tables, 16 reserved blob bytes and a 4-byte extension, which makes
// 496.
TEST(Image, EmptyGraphIs496Bytes) {
    std::vector<uint8_t> image = build([](Writer&) {});
    ASSERT_EQ(image.size(), 496u);
    EXPECT_EQ(std::memcmp(image.data(), "Mirevale", 8), 0);
    EXPECT_EQ(peek<uint32_t>(image, 8), 0u);
    EXPECT_EQ(peek<uint32_t>(image, 12), 0x00050700u);
    EXPECT_EQ(peek<uint32_t>(image, 16), 496u);
    EXPECT_EQ(peek<uint32_t>(image, 20), 112u);
    EXPECT_EQ(peek<uint32_t>(image, 24), base::fnv1a_32(std::span<const uint8_t>(image).subspan(112)));

    // One offset and count pair in the header. The count is stored four bytes after the offset, so
    // header_offset alone locates both.
    struct Slot_Case {
        size_t header_offset;
        uint32_t offset, count;
    };
    // Neighbouring offsets give the record sizes: Node takes 168 - 112 = 56 bytes, Automation 48,
    // Key 72, Parameter 72, Link 32, Group 56 and Node_Index 4. The Asset table takes 24, which
    // puts the blob at 476. A slot with nothing to point at holds offset 0 and count 0.
    const Slot_Case slots[] = {
        {28, 112, 1}, // Node
        {36, 168, 1}, // Automation
        {44, 216, 1}, // Key
        {52, 288, 1}, // Parameter
        {60, 360, 1}, // Link
        {68, 392, 1}, // Group
        {76, 448, 1}, // Node_Index
        {84, 0, 0},   // project metadata: none
        {92, 452, 1}, // Asset
        {100, 0, 0},  // unused
    };
    for (const Slot_Case& c : slots) {
        SCOPED_TRACE(c.header_offset);
        EXPECT_EQ(peek<uint32_t>(image, c.header_offset), c.offset);
        EXPECT_EQ(peek<uint32_t>(image, c.header_offset + 4), c.count);
    }
    EXPECT_EQ(peek<uint32_t>(image, 108), 492u);
    // Zero records, the Asset table and the 16 reserved blob bytes (476..491).
    for (size_t i = 112; i < 492; i++) ASSERT_EQ(image[i], 0) << "byte " << i;
    EXPECT_EQ(peek<uint32_t>(image, 492), 4u);

    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, image), Reader_Error::None);
    ASSERT_TRUE(r.header.has_value());
    std::vector<Raw_Entry> entries;
    // Absent metadata decodes successfully to an empty list, so a false result means damaged data
    // and not a project without metadata.
    EXPECT_TRUE(decode_project_metadata(r, entries));
    EXPECT_TRUE(entries.empty());
}

TEST(Image, TablesFollowTheirCountsAndAlignment) {
    // One record in every table but Node_Index and Asset moves each later
    // table by the record sizes, realigned; a 3-byte string makes the blob
    // end unaligned, so the Extension record is padded to 4.
    std::vector<uint8_t> image = build([](Writer& w) {
        // Each count becomes 2, the leading zero record plus this one, so a table's length is
        // twice its record size.
        write_item(w, Table::Node, serialize::Node{});
        write_item(w, Table::Automation, serialize::Automation{});
        write_item(w, Table::Key, serialize::Key{});
        write_item(w, Table::Parameter, serialize::Parameter{});
        write_item(w, Table::Link, serialize::Link{});
        write_item(w, Table::Group, serialize::Group{});
        write_string(w, "ab");
    });
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, image), Reader_Error::None);
    const Project_File_Header& h = *r.header;
    EXPECT_EQ(h.nodes.offset, 112u);
    EXPECT_EQ(h.nodes.count, 2u);
    // The sums run 112 + 2×56 = 224, then + 2×48 = 320, + 2×72 = 464, + 2×72 = 608, + 2×32 = 672
    // and + 2×56 = 784.
    EXPECT_EQ(h.automations.offset, 224u);
    EXPECT_EQ(h.keys.offset, 320u);
    EXPECT_EQ(h.parameters.offset, 464u);
    EXPECT_EQ(h.links.offset, 608u);
    EXPECT_EQ(h.groups.offset, 672u);
    EXPECT_EQ(h.node_indices.offset, 784u);
    // Node_Index still has one 4-byte record, so the Asset table starts at 788, a multiple of 4
    // but not of 8. Its single 24-byte record ends at 812.
    EXPECT_EQ(h.assets.offset, 788u);
    // blob at 812, 16 reserved + "ab\0" → 831, extension at 832.
    EXPECT_EQ(h.extension, 832u);
    EXPECT_EQ(image.size(), 836u);
    // Building the string from a bare pointer stops at the first zero byte, so this also checks
    // that the terminator was written.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 812 + 16), "ab");
}

TEST(Image, StringSharing) {
    String first, second, empty;
    auto calls = [&](Writer& w) {
        first = write_string(w, "density");
        second = write_string(w, "density");
        empty = write_string(w, "");
    };
    std::vector<uint8_t> shared = build(calls, true);
    EXPECT_EQ(first.offset, second.offset);
    EXPECT_EQ(first.length, 7u);
    // An empty string still gets a real place in the blob that holds a terminator. Offset 0 is
    // therefore not how an empty string is stored.
    EXPECT_NE(empty.offset, 0u);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(shared[empty.offset], 0);

    std::vector<uint8_t> separate = build(calls, false);
    EXPECT_NE(first.offset, second.offset);
    // The second copy costs seven characters and a terminator. As 8 is a multiple of the
    // extension's 4-byte alignment, the padding before the extension stays the same and the sizes
    // differ by exactly 8.
    EXPECT_EQ(separate.size(), shared.size() + 8);
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, separate), Reader_Error::None);
    std::string_view a, b;
    ASSERT_TRUE(r.image().text(first, a));
    ASSERT_TRUE(r.image().text(second, b));
    EXPECT_EQ(a, "density");
    EXPECT_EQ(b, "density");
}

// The values are picked for what a careless conversion would lose: INT64_MIN, negative zero, a
// zero byte inside a byte array, an empty string and an entry with no value at all.
TEST(Image, MetadataEntriesRoundTripEveryTag) {
    const bool bools[4] = {true, false, true, true};
    const int64_t ints[4] = {-1, 2, -3, INT64_MIN};
    const double floats[4] = {0.5, -2.25, 1e300, -0.0};
    const uint8_t blob_bytes[5] = {1, 2, 3, 0, 255};
    std::vector<Raw_Entry> entries = {
        {"none", Raw_Value{}},
        {"b1", raw_bool(true)},
        {"b4", raw_bools(bools)},
        {"i1", raw_i64(ints[3])},
        {"i3", raw_i64s(std::span(ints, 3))},
        {"f2", raw_f64s(std::span(floats, 2))},
        {"f4", raw_f64s(floats)},
        {"s", raw_string("smoke test")},
        {"empty", raw_string("")},
        {"bytes", raw_bytes(blob_bytes)},
    };
    Array stored{};
    std::vector<uint8_t> image = build([&](Writer& w) {
        write_string(w, "x"); // leaves the blob unaligned
        stored = write_metadata_entries(w, entries);
        writer_set_project_metadata(w, stored);
    });
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, image), Reader_Error::None);
    // Alignment is relative to the blob, not to the image. With no records written the blob starts
    // at 476, and "x" with its terminator ends 18 bytes in, so the next multiple of 8 is blob byte
    // 24. That is image offset 500, which is not itself a multiple of 8.
    uint32_t blob_start = r.header->assets.offset + r.header->assets.count * uint32_t(sizeof(Asset));
    EXPECT_EQ((stored.offset - blob_start) % 8, 0u) << "aligned from the blob's first byte";
    EXPECT_EQ(stored.length, entries.size());

    std::vector<Raw_Entry> back;
    ASSERT_TRUE(decode_project_metadata(r, back));
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(entries[i].key);
        EXPECT_EQ(back[i].key, entries[i].key);
        EXPECT_EQ(back[i].value.tag, entries[i].value.tag);
        // Compares all 32 payload bytes, not just the elements in use, so the unused part must
        // survive as well. A bytewise comparison also tells -0.0 from 0.0, which == would not.
        EXPECT_EQ(std::memcmp(back[i].value.payload, entries[i].value.payload, 32), 0);
        EXPECT_EQ(back[i].value.text, entries[i].value.text);
        EXPECT_TRUE(std::equal(back[i].value.bytes.begin(), back[i].value.bytes.end(), entries[i].value.bytes.begin(),
                               entries[i].value.bytes.end()));
        // The array precedes the strings of its keys.
        Metadata_Entry raw;
        ASSERT_TRUE(r.image().element(stored, uint32_t(i), raw));
        // This relies on no key matching a string written before the array. A key "x" could share
        // the earlier copy, and its offset would then be smaller than the array's.
        EXPECT_GT(raw.key.offset, stored.offset);
    }
    bool b[4];
    // Entry 2 is "b4" and entry 3 is "i1", so these indices depend on the order of the list above.
    EXPECT_TRUE(raw_get_bools(back[2].value, 4, b, 4));
    EXPECT_TRUE(b[0] && !b[1] && b[2] && b[3]);
    double f[2];
    EXPECT_FALSE(raw_get_f64s(back[3].value, 9, f, 1)) << "an i64 is not an f64";
}

TEST(Image, StoredBoolBytesAreNormalised) {
    Raw_Value v = raw_bool(true);
    v.payload[0] = 0x7f;
    bool b = false;
    ASSERT_TRUE(raw_get_bools(v, 1, &b, 1));
    // The byte is inspected through a uint8_t pointer because a bool holding 0x7f could still test
    // as true. Only the raw byte shows that the getter stored 1 and did not copy the payload byte.
    EXPECT_EQ(*reinterpret_cast<uint8_t*>(&b), 1);
}

TEST(Image, KeyArrays) {
    std::vector<Key> three(3), none;
    for (int i = 0; i < 3; i++) {
        three[i].version = 1;
        three[i].time = i;
        three[i].value = 0.25 * i;
        three[i].tangents[1].mode = 2;
    }
    // Index 0 is the zero record, so `a` takes records 1 to 3 and `b` takes record 4, which makes
    // 5 in all. The empty write between them uses no record, so its offset equals that of `b`.
    Array a{}, empty_after{}, b{};
    std::vector<uint8_t> image = build([&](Writer& w) {
        a = write_keys(w, three);
        empty_after = write_keys(w, none);
        b = write_keys(w, std::span(three).first(1));
    });
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, image), Reader_Error::None);
    uint32_t keys = r.header->keys.offset;
    EXPECT_EQ(r.header->keys.count, 5u);
    EXPECT_EQ(a.offset, keys + 72);
    EXPECT_EQ(a.length, 3u);
    EXPECT_EQ(empty_after.offset, keys + 4 * 72) << "an empty array points at the next record";
    EXPECT_EQ(empty_after.length, 0u);
    EXPECT_EQ(b.offset, keys + 4 * 72);

    std::vector<Key> back;
    ASSERT_TRUE(read_key_array(r, a, back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].time, 2.0);
    EXPECT_EQ(back[1].tangents[1].mode, 2u);

    struct Bad_Case {
        const char* what;
        Array keys;
    };
    // The first three lie within the image or start on plausible offsets, so a check against the
    // image alone is not enough. The last two target 32-bit arithmetic: 0xffffffff × 72 wraps to
    // -72, which would put the end back at the table's start, and 0xfffffff0 + 144 wraps to 128.
    const Bad_Case bad[] = {
        {"before the table", {keys - 72, 1}},
        {"off a record boundary", {keys + 4, 1}},
        {"past the table", {keys + 72, 5}},
        {"count wrapping", {keys + 72, 0xffffffffu}},
        {"outside the image", {0xfffffff0u, 2}},
    };
    for (const Bad_Case& c : bad) {
        SCOPED_TRACE(c.what);
        back.clear();
        EXPECT_FALSE(read_key_array(r, c.keys, back));
    }
}

TEST(Image, IndexAndBoundsArrays) {
    const uint32_t indices[] = {3, 1, 2};
    Bounds_Override ov[2] = {{1, 0, {-1, 1}}, {2, 0, {0, 100}}};
    Array ia{}, ba{}, none{};
    std::vector<uint8_t> image = build([&](Writer& w) {
        write_string(w, "odd");
        ia = write_index_array(w, indices);
        write_string(w, "o");
        // The blob holds 16 reserved bytes, "odd" (4), three indices (12) and "o" (2), 34 bytes in
        // all, so the overrides need padding up to 40 to reach their 8-byte alignment.
        ba = write_bounds_overrides(w, ov);
        none = write_index_array(w, {});
    });
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, image), Reader_Error::None);
    uint32_t blob = r.header->assets.offset + 24;
    EXPECT_EQ((ia.offset - blob) % 4, 0u);
    EXPECT_EQ((ba.offset - blob) % 8, 0u);
    // Unlike an empty key array, which points at the next record, an empty index array is stored
    // as offset 0 and length 0.
    EXPECT_EQ(none.offset, 0u);
    EXPECT_EQ(none.length, 0u);
    uint32_t second = 0;
    ASSERT_TRUE(r.image().element(ia, 1, second));
    EXPECT_EQ(second, 1u);
    Bounds_Override back;
    ASSERT_TRUE(r.image().element(ba, 1, back));
    EXPECT_EQ(back.parameter, 2u);
    EXPECT_EQ(back.bounds[1], 100.0);
    EXPECT_FALSE(r.image().element(ba, 2, back));
}

// Each build uses its own Writer, so equal images show that the output depends on the calls alone.
// Leftover memory in padding or unused payload bytes could make them differ.
TEST(Image, WritingTheSameCallsTwiceGivesTheSameBytes) {
    auto calls = [](Writer& w) {
        const uint32_t idx[] = {1, 2};
        write_index_array(w, idx);
        write_string(w, "label");
        Raw_Entry e[] = {{"pos", raw_f64(3)}, {"label", raw_string("Emitter")}};
        write_metadata_entries(w, e);
    };
    EXPECT_EQ(build(calls), build(calls));
}

// A small real image: a couple of records, strings and a metadata array.
std::vector<uint8_t> sample_image() {
    // Strings go in before the record that refers to them, because write_item needs the finished
    // offset in n.type. The node and the key each land at index 1, behind the zero record.
    return build([](Writer& w) {
        serialize::Node n{};
        n.version = 1;
        n.id = 42;
        n.type = write_string(w, "Node_Emitter");
        write_item(w, Table::Node, n);
        Raw_Entry e[] = {{"label", raw_string("Main")}, {"on", raw_bool(true)}};
        writer_set_project_metadata(w, write_metadata_entries(w, e));
        Key k{};
        write_keys(w, std::span(&k, 1));
    });
}

// The cases pin the order of the checks. At least 28 bytes are needed before the magic is looked
// at, the magic comes before the comparison with the stored size, and the checksum comes before
// the version. An old image with a wrong checksum is thus Hash_Corruption, not Old_Format.
TEST(Reader, HeaderTest) {
    const std::vector<uint8_t> good = sample_image();
    struct Header_Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        Reader_Error expected;
    };
    // The hash starts at byte 112, so header edits leave it valid and reach the later checks
    // unaided. A stored checksum of 0 turns the comparison off, which is why the case that also
    // alters byte 300 still loads.
    const Header_Case cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, Reader_Error::None},
        {"no bytes", [](std::vector<uint8_t>& b) { b.clear(); }, Reader_Error::Short_Read},
        {"27 bytes", [](std::vector<uint8_t>& b) { b.resize(27); }, Reader_Error::Short_Read},
        {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'm'; }, Reader_Error::Invalid_Header},
        {"wrong magic, 28 bytes", [](std::vector<uint8_t>& b) { b[7] = 0; b.resize(28); }, Reader_Error::Invalid_Header},
        {"28 bytes", [](std::vector<uint8_t>& b) { b.resize(28); }, Reader_Error::Short_Read},
        {"cut by one byte", [](std::vector<uint8_t>& b) { b.pop_back(); }, Reader_Error::Short_Read},
        {"trailing junk", [](std::vector<uint8_t>& b) { b.insert(b.end(), {1, 2, 3}); }, Reader_Error::None},
        {"flipped byte after the header", [](std::vector<uint8_t>& b) { b[200] ^= 0x10; }, Reader_Error::Hash_Corruption},
        {"flipped last byte", [](std::vector<uint8_t>& b) { b.back() ^= 1; }, Reader_Error::Hash_Corruption},
        {"checksum zero", [](std::vector<uint8_t>& b) { b[300] ^= 1; poke<uint32_t>(b, 24, 0); }, Reader_Error::None},
        {"old version, valid checksum", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 12, 0x00050600); },
         Reader_Error::Old_Format},
        {"old version, zero checksum",
         [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 12, 1); poke<uint32_t>(b, 24, 0); }, Reader_Error::Old_Format},
        {"old version, wrong checksum",
         [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 12, 1); b[150] ^= 4; }, Reader_Error::Hash_Corruption},
        {"data offset not 112",
         [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 20, 100); poke<uint32_t>(b, 24, 0); }, Reader_Error::Invalid_Data},
        {"size smaller than the header",
         [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 16, 60); poke<uint32_t>(b, 24, 0); }, Reader_Error::Invalid_Data},
        {"node count past the end", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 32, 1000); }, Reader_Error::Invalid_Data},
        {"node count near 2^32", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 32, 0xffffffffu); },
         Reader_Error::Invalid_Data},
        {"key table beyond the size", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 44, 0xfffffff0u); },
         Reader_Error::Invalid_Data},
        {"table inside the header", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 60, 8); }, Reader_Error::Invalid_Data},
        {"asset table past the end", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 96, 100); },
         Reader_Error::Invalid_Data},
        {"project metadata past the end", [](std::vector<uint8_t>& b) { poke<uint32_t>(b, 88, 1u << 20); },
         Reader_Error::Invalid_Data},
    };
    for (const Header_Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        Reader r;
        Reader_Error e = reader_init_from_bytes(r, bytes);
        EXPECT_EQ(reader_error_name(e), reader_error_name(c.expected));
        // The header is set only on success, so callers can use it as the sign of a loaded image.
        EXPECT_EQ(r.header.has_value(), e == Reader_Error::None);
        if (e == Reader_Error::None) {
            EXPECT_EQ(r.bytes.size(), good.size()) << "bytes past `size` are ignored";
        }
    }
}

// A single changed byte cannot be missed: every FNV-1a step is an xor followed by a multiplication
// by an odd number, so two different states never become equal again while the remaining bytes are
// the same.
TEST(Reader, EveryFlippedByteAfterTheHeaderIsCaught) {
    const std::vector<uint8_t> good = sample_image();
    for (size_t i = HEADER_SIZE; i < good.size(); i++) {
        std::vector<uint8_t> bytes = good;
        bytes[i] ^= 0x01;
        Reader r;
        ASSERT_EQ(reader_init_from_bytes(r, bytes), Reader_Error::Hash_Corruption) << "byte " << i;
    }
}

TEST(Reader, CorruptEntriesAreRefused) {
    std::vector<uint8_t> bytes = sample_image();
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, bytes), Reader_Error::None);
    Array meta = r.header->project_metadata;
    ASSERT_EQ(meta.length, 2u);
    // Entry 0's key, then its string value, pointed past the image.
    struct Corrupt_Case {
        const char* what;
        size_t field; // within the entry
        uint32_t value;
    };
    // An entry begins with the key's offset and length at 0 and 4, and for a string value the
    // payload at 8 begins with the text's offset and length. The third case starts the text
    // exactly at the image's end, where an empty string would fit but "Main" does not.
    const Corrupt_Case cases[] = {
        {"key offset", 0, 0xfffffff0u},
        {"key length", 4, 0x7fffffffu},
        {"string value offset", 8, uint32_t(bytes.size())},
        {"string value length", 12, 0xffffffffu},
    };
    for (const Corrupt_Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = bytes;
        poke<uint32_t>(b, meta.offset + c.field, c.value);
        refresh_checksum(b);
        Reader rr;
        // Loading succeeds because it checks the table ranges, not the offsets inside entries.
        // Those are followed, and refused, only when the entries are decoded.
        ASSERT_EQ(reader_init_from_bytes(rr, b), Reader_Error::None);
        std::vector<Raw_Entry> entries;
        EXPECT_FALSE(decode_project_metadata(rr, entries));
    }
    // An unknown tag is no value, not an error.
    std::vector<uint8_t> b = bytes;
    // The tag follows the 8-byte key reference and the 32-byte payload. Entry 0 keeps its key and
    // is decoded with tag 0, so one unfamiliar value does not cost the reader the rest of the
    // metadata.
    poke<uint64_t>(b, meta.offset + 8 + 32, 99);
    refresh_checksum(b);
    Reader rr;
    ASSERT_EQ(reader_init_from_bytes(rr, b), Reader_Error::None);
    std::vector<Raw_Entry> entries;
    ASSERT_TRUE(decode_project_metadata(rr, entries));
    EXPECT_EQ(entries[0].value.tag, 0u);
    EXPECT_EQ(entries[0].key, "label");
}

TEST(Image, ViewBounds) {
    uint8_t data[64] = {};
    Image_View v{data, sizeof(data)};
    struct Bounds_Case {
        uint64_t offset, count, size;
        bool inside;
    };
    // The end itself is a valid position for zero elements, but one byte further is not, even for
    // none. {8, 7, 8} ends exactly at 8 + 56 = 64 and fits, while one more element would reach 72.
    const Bounds_Case cases[] = {
        {0, 64, 1, true},         {64, 0, 1, true},          {63, 1, 1, true},
        {64, 1, 1, false},        {65, 0, 1, false},         {0, 0xffffffffull, 72, false},
        {8, 7, 8, true},          {8, 8, 8, false},          {0xffffffffull, 0xffffffffull, 72, false},
    };
    for (const Bounds_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.count << " " << c.size);
        EXPECT_EQ(v.holds(c.offset, c.count, c.size), c.inside);
    }
    std::string_view s;
    EXPECT_TRUE(v.text({0, 0}, s));
    EXPECT_FALSE(v.text({60, 5}, s));
    uint64_t x;
    // Eight bytes from 60 would end at 68, past the 64 available, while 56 is the last offset that
    // fits.
    EXPECT_FALSE(v.read(60, x));
    EXPECT_TRUE(v.read(56, x));
}

TEST(Writer, ImagesOver4GiBFailInsteadOfWrapping) {
    // 65 strings of 64 MiB, unshared, count 4.2 GiB in the sizing pass; no
    // image is allocated and the writing pass does nothing.
    std::string big(64u << 20, 'x');
    Writer w;
    // With sharing on, the 65 equal strings would take the space of one and the limit would not be
    // reached. Unshared they need 65 × 67,108,864 = 4,362,076,160 bytes plus terminators, more
    // than a 32-bit offset can address.
    w.disable_string_cache = true;
    writer_init(w);
    for (int i = 0; i < 65; i++) write_string(w, big);
    EXPECT_GT(writer_layout_size(w), 0xffffffffull);
    EXPECT_FALSE(writer_start_writing(w));
    EXPECT_TRUE(writer_failed(w));
    EXPECT_FALSE(writer_has_header(w));
    // After the failure the write calls remain callable and return zero offsets, so code that runs
    // its calls a second time needs no check around each one.
    String s = write_string(w, big);
    EXPECT_EQ(s.offset, 0u);
    EXPECT_EQ(write_item(w, Table::Node, serialize::Node{}), 0u);
    array_assign(w);
    EXPECT_TRUE(w.image.empty());
    writer_destroy_cache(w);
}

} // namespace
