#pragma once
// The project image: one little-endian byte buffer that carries a node graph
// in project files, the recovery file, the built-in default project, undo
// snapshots and the graph editor's copy buffer.
//
//   header (112 bytes) | Node | Automation | Key | Parameter | Link | Group |
//   Node_Index | Asset | blob | Extension
//
// Every table begins with an all-zero record 0, so index 0 means "nothing".
// Records refer to each other by table index and to the blob by absolute
// image offset. The records below are the exact byte layouts; they are only
// ever copied in and out of an image with memcpy (never by casting a pointer
// into the image), so an image needs no particular alignment in memory.
//
// [SECTION] Constants
// [SECTION] Shared field types
// [SECTION] Records
// [SECTION] Header
// [SECTION] Table layout
// [SECTION] Reader errors

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace serialize {

static_assert(std::endian::native == std::endian::little,
              "the image records are copied byte for byte: a little-endian host is assumed");

// [SECTION] Constants

constexpr char MAGIC[8] = {'M', 'i', 'r', 'e', 'v', 'a', 'l', 'e'};
constexpr uint32_t FORMAT_VERSION = 0x00050700u;
constexpr uint32_t HEADER_SIZE = 112;
// Readers only look at this much before testing the header's `size`.
constexpr uint32_t MIN_HEADER_BYTES = 28;
// Reserved zero bytes at the start of the blob.
constexpr uint32_t BLOB_RESERVED = 16;
constexpr uint32_t RECORD_VERSION = 1;

// [SECTION] Shared field types

// Text at `offset` (absolute), `length` bytes, followed by a zero byte.
struct String {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// `length` consecutive records at absolute `offset`; {0, 0} when empty.
struct Array {
    uint32_t offset = 0;
    uint32_t length = 0;
};

enum class Parameter_Override : uint32_t { None = 0, Automation = 1, Pin = 2 };

// Tags of the stored value; the same numbers as the in-memory metadata value.
enum class Value_Tag : uint64_t {
    None = 0,
    Bool = 1, Bool2 = 2, Bool3 = 3, Bool4 = 4,
    I64 = 5, I64_2 = 6, I64_3 = 7, I64_4 = 8,
    F64 = 9, F64_2 = 10, F64_3 = 11, F64_4 = 12,
    String = 13,
    Bytes = 14,
};
constexpr uint64_t VALUE_TAG_MAX = 14;

// Payload bytes a tag occupies (tags 13 and 14 hold a String / Array).
constexpr uint32_t value_tag_payload_size(uint64_t tag) {
    constexpr uint32_t sizes[] = {0, 1, 2, 3, 4, 8, 16, 24, 32, 8, 16, 24, 32, 8, 8};
    return tag <= VALUE_TAG_MAX ? sizes[tag] : 0;
}

// A tagged value: 32 payload bytes, then the tag as u64.
struct Parameter_Value {
    uint8_t payload[32] = {};
    uint64_t tag = 0;
};
static_assert(sizeof(Parameter_Value) == 40 && offsetof(Parameter_Value, tag) == 32);

struct Metadata_Entry {
    String key;
    Parameter_Value value;
};
static_assert(sizeof(Metadata_Entry) == 48 && offsetof(Metadata_Entry, value) == 8);

struct Bounds_Override {
    uint32_t parameter = 0; // Parameter table index
    uint32_t _padding = 0;
    double bounds[2] = {};
};
static_assert(sizeof(Bounds_Override) == 24 && offsetof(Bounds_Override, bounds) == 8);

// [SECTION] Records

struct Node {
    uint32_t version = 0;
    uint32_t _padding = 0;
    uint64_t id = 0;
    String type;
    Array parameters;       // of u32 Parameter indices, declaration order
    Array favorites;        // of u32 Parameter indices
    Array bounds_overrides; // of Bounds_Override
    Array metadata;         // of Metadata_Entry
};
static_assert(sizeof(Node) == 56 && offsetof(Node, id) == 8 && offsetof(Node, type) == 16 &&
              offsetof(Node, parameters) == 24 && offsetof(Node, favorites) == 32 &&
              offsetof(Node, bounds_overrides) == 40 && offsetof(Node, metadata) == 48);

struct Lane {
    Array keys; // into the Key table; an empty lane still points into it
};

struct Automation {
    uint32_t version = 0;
    uint32_t parameter = 0; // Parameter table index
    Lane lanes[4];
    Array metadata;
};
static_assert(sizeof(Automation) == 48 && offsetof(Automation, lanes) == 8 &&
              offsetof(Automation, metadata) == 40);

struct Tangent {
    uint32_t mode = 0;
    uint32_t _padding = 0;
    double delta_time = 0;
    double delta_value = 0;
};
static_assert(sizeof(Tangent) == 24 && offsetof(Tangent, delta_time) == 8 && offsetof(Tangent, delta_value) == 16);

struct Key {
    uint32_t version = 0;
    uint32_t handle_type = 0;
    Tangent tangents[2]; // in, out
    double value = 0;
    double time = 0;
};
static_assert(sizeof(Key) == 72 && offsetof(Key, tangents) == 8 && offsetof(Key, value) == 56 &&
              offsetof(Key, time) == 64);

struct Parameter {
    uint32_t version = 0;
    uint32_t node = 0; // Node table index of the owner
    String name;
    Parameter_Value value;
    Parameter_Override override_kind = Parameter_Override::None;
    Array metadata;
    uint32_t _padding = 0;
};
static_assert(sizeof(Parameter) == 72 && offsetof(Parameter, name) == 8 && offsetof(Parameter, value) == 16 &&
              offsetof(Parameter, override_kind) == 56 && offsetof(Parameter, metadata) == 60);

struct Link {
    uint32_t from_node = 0;
    String from_name;
    uint32_t to_node = 0; // 0: the input's node is not in the image
    String to_name;
    Array metadata;
};
static_assert(sizeof(Link) == 32 && offsetof(Link, from_name) == 4 && offsetof(Link, to_node) == 12 &&
              offsetof(Link, to_name) == 16 && offsetof(Link, metadata) == 24);

struct Group {
    uint32_t version = 0;
    String comment;
    int32_t color_idx = 0;
    double pos[2] = {};
    double size[2] = {};
    Array metadata;
};
static_assert(sizeof(Group) == 56 && offsetof(Group, comment) == 4 && offsetof(Group, color_idx) == 12 &&
              offsetof(Group, pos) == 16 && offsetof(Group, size) == 32 && offsetof(Group, metadata) == 48);

struct Asset {
    uint32_t version = 0;
    uint32_t node = 0;
    String name;
    Array data;
};
static_assert(sizeof(Asset) == 24);

struct Extension {
    uint32_t size = 0;
};
static_assert(sizeof(Extension) == 4);

// [SECTION] Header

struct Table_Slot {
    uint32_t offset = 0;
    uint32_t count = 0; // includes record 0
};

struct Project_File_Header {
    char magic[8] = {};
    uint32_t reserved = 0;
    uint32_t version = 0;
    uint32_t size = 0;
    uint32_t data_offset = 0;
    uint32_t checksum = 0;
    Table_Slot nodes;
    Table_Slot automations;
    Table_Slot keys;
    Table_Slot parameters;
    Table_Slot links;
    Table_Slot groups;
    Table_Slot node_indices;
    Array project_metadata; // of Metadata_Entry, in the blob
    Table_Slot assets;
    uint32_t unused[2] = {};
    uint32_t extension = 0;
};
static_assert(sizeof(Project_File_Header) == HEADER_SIZE);
static_assert(offsetof(Project_File_Header, version) == 12 && offsetof(Project_File_Header, size) == 16 &&
              offsetof(Project_File_Header, data_offset) == 20 && offsetof(Project_File_Header, checksum) == 24 &&
              offsetof(Project_File_Header, nodes) == 28 && offsetof(Project_File_Header, automations) == 36 &&
              offsetof(Project_File_Header, keys) == 44 && offsetof(Project_File_Header, parameters) == 52 &&
              offsetof(Project_File_Header, links) == 60 && offsetof(Project_File_Header, groups) == 68 &&
              offsetof(Project_File_Header, node_indices) == 76 &&
              offsetof(Project_File_Header, project_metadata) == 84 && offsetof(Project_File_Header, assets) == 92 &&
              offsetof(Project_File_Header, unused) == 100 && offsetof(Project_File_Header, extension) == 108);
constexpr size_t HEADER_CHECKSUM_OFFSET = offsetof(Project_File_Header, checksum);

// [SECTION] Table layout

enum class Table : uint32_t { Node, Automation, Key, Parameter, Link, Group, Node_Index, Asset, Count };
constexpr size_t TABLE_COUNT = size_t(Table::Count);

struct Table_Layout {
    const char* name;
    uint32_t record_size;
    uint32_t alignment; // of the table's start in the image
    size_t header_slot; // offset of its Table_Slot in the header
};

constexpr Table_Layout TABLE_LAYOUTS[] = {
    {"Node", sizeof(Node), 8, offsetof(Project_File_Header, nodes)},
    {"Automation", sizeof(Automation), 4, offsetof(Project_File_Header, automations)},
    {"Key", sizeof(Key), 8, offsetof(Project_File_Header, keys)},
    {"Parameter", sizeof(Parameter), 8, offsetof(Project_File_Header, parameters)},
    {"Link", sizeof(Link), 4, offsetof(Project_File_Header, links)},
    {"Group", sizeof(Group), 8, offsetof(Project_File_Header, groups)},
    {"Node_Index", sizeof(uint32_t), 4, offsetof(Project_File_Header, node_indices)},
    {"Asset", sizeof(Asset), 4, offsetof(Project_File_Header, assets)},
};
static_assert(std::size(TABLE_LAYOUTS) == TABLE_COUNT);

constexpr const Table_Layout& table_layout(Table t) { return TABLE_LAYOUTS[size_t(t)]; }

constexpr uint64_t align_up(uint64_t v, uint64_t alignment) { return (v + alignment - 1) / alignment * alignment; }

// [SECTION] Reader errors

enum class Reader_Error : int64_t {
    None = 0,
    Invalid_Path = 1,   // the file could not be read
    Short_Read = 2,     // fewer bytes than the header or its `size` needs
    Invalid_Header = 3, // wrong magic
    Hash_Corruption = 4,
    Old_Format = 5,
    Unknown_Type = 6,   // a node type the registry does not hold
    Invalid_Data = 7,   // a reference outside the image or its table, a bad data offset
};

constexpr std::string_view reader_error_name(Reader_Error e) {
    switch (e) {
    case Reader_Error::None: return "None";
    case Reader_Error::Invalid_Path: return "Invalid_Path";
    case Reader_Error::Short_Read: return "Short_Read";
    case Reader_Error::Invalid_Header: return "Invalid_Header";
    case Reader_Error::Hash_Corruption: return "Hash_Corruption";
    case Reader_Error::Old_Format: return "Old_Format";
    case Reader_Error::Unknown_Type: return "Unknown_Type";
    case Reader_Error::Invalid_Data: return "Invalid_Data";
    }
    return "Unknown";
}

// What the error means to the user whose file it was, as a sentence.
constexpr std::string_view reader_error_text(Reader_Error e) {
    switch (e) {
    case Reader_Error::None: return "The project loaded.";
    case Reader_Error::Invalid_Path: return "The file does not exist or cannot be read.";
    case Reader_Error::Short_Read: return "The file is cut short: it holds less than a whole project.";
    case Reader_Error::Invalid_Header: return "The file is not a Mirevale project.";
    case Reader_Error::Hash_Corruption: return "The file is damaged: its contents do not match their checksum.";
    case Reader_Error::Old_Format: return "The project was written by another version of Mirevale.";
    case Reader_Error::Unknown_Type: return "The project holds a node type this version of Mirevale does not know.";
    case Reader_Error::Invalid_Data: return "The file is damaged: it holds data that points outside the project.";
    }
    return "The project could not be read.";
}

} // namespace serialize
