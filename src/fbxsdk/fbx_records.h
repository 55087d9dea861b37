#pragma once
// An FBX file's own records, read without the import library: the objects
// (by id, and by type and sub-type), the properties of each object
// ("Properties70", and the "Properties60" of FBX 6 files), the records
// directly inside each object ("Version", "KeyTime", "FullWeights" ...), the
// connections between objects and properties, the global settings, the
// property templates of "Definitions", the documents and the current take. What the import
// library drops (a model's visibility, a camera's film and lens, the curves
// that animate them, the full weights of blend-shape channels, vertex-cache
// deformers and caches) is read from here.
//
// Both encodings are read, as the library reads them: ASCII text up to its
// first NUL byte (quoted strings without escapes, ';' comments to the end of
// the line, braces, "key:" entries, "*N { a: ... }" arrays), and the binary
// layout ("Kaydara FBX Binary" header, records with 32-bit headers before
// version 7500 and 64-bit ones from it, typed properties, arrays stored
// plain or zlib-compressed).
//
// Bounded: one streaming pass through a 1 MiB window; memory grows with the
// records kept (their names and scalar values), never with the file's
// arrays: an array is kept as its place in the file and read on demand
// (`read_fbx_reals` and its siblings). Every claim the file makes is checked
// while it is read: a record or a property running past its parent or the
// file, an array whose element count disagrees with the bytes it holds, a
// compressed array claiming more than zlib can unpack from its bytes, an
// ASCII array claiming more values than it lists. Any of these makes the
// file unreadable, with a message saying what and where. Texts longer than
// `max_kept_text` are kept as their place in the file too.
//
// Ids: an object's id is its first value (ASCII: the leading digits of an
// unquoted token; binary: a 64-bit integer). Id 0 is the scene's root, which
// no object defines. A later object of an id replaces an earlier one in
// `find_fbx_object`, as in the library. FBX 6 objects have no ids (their
// first value is the name, and their "Connect" links go by name): they are
// found by type and name, and their links are not kept.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fbxsdk {

// Texts longer than this are not held in memory (see Fbx_Array_Type::Bytes).
inline constexpr uint32_t max_kept_text = 4096;
// zlib cannot unpack more than about 1032 bytes from one stored byte: a
// compressed array claiming more is a lie.
inline constexpr uint64_t max_deflate_ratio = 1032;
// Ticks of FBX times per second.
inline constexpr int64_t fbx_ticks_per_second = 46186158000;

// A piece of Fbx_Records::text.
struct Fbx_Text {
    uint32_t at;
    uint32_t length;
};

enum class Fbx_Array_Type : uint8_t {
    Float64, // binary 'd'
    Float32, // binary 'f'
    Int64,   // binary 'l'
    Int32,   // binary 'i'
    Bool,    // binary 'b' (one byte each)
    Byte,    // binary 'c'
    Numbers, // ASCII: the values of an "a:" list, as text
    Bytes,   // a long string or raw data ('S', 'R', or an ASCII quoted text): `count` bytes
};

// Where an array lies in the file, checked against the file when it was
// read: binary arrays hold `length` stored bytes from `at` (exactly
// count x element size when not compressed); ASCII ones list exactly
// `count` values in bytes [at, at + length).
struct Fbx_Array {
    Fbx_Array_Type type;
    uint8_t encoding; // binary: 0 stored as is, 1 zlib; otherwise 0
    int64_t count;
    uint64_t at;
    uint64_t length;
};

enum class Fbx_Value_Kind : uint8_t { Integer, Real, Text, Array };

// One value of a record. Binary integers ('Y', 'C', 'I', 'L') and ASCII
// integer tokens are Integer; 'F', 'D' and other ASCII numbers Real;
// strings Text (up to `max_kept_text` bytes; ASCII words such as "Y" too);
// arrays and long texts Array (an index into Fbx_Records::arrays).
struct Fbx_Value {
    Fbx_Value_Kind kind;
    union {
        int64_t integer;
        double real;
        Fbx_Text text;
        uint32_t array;
    };
};

// One entry of "Properties70" ("P": name, type, label, flags, values...) or
// of "Properties60" ("Property": name, type, flags, values...; no label).
struct Fbx_Property {
    Fbx_Text name, type, label, flags;
    uint32_t first_value, value_count; // in Fbx_Records::values
};

// A record directly inside an object, other than its properties: its key
// and values. The records inside it are not kept.
struct Fbx_Field {
    Fbx_Text key;
    uint32_t first_value, value_count;
};

struct Fbx_Object {
    int64_t id;
    Fbx_Text type;     // the record's key: "Model", "NodeAttribute", "Geometry", "Deformer", "AnimationCurve" ...
    Fbx_Text name;     // the name without its class: "Box" of "Model::Box" (ASCII) or of "Box\0\x01Model" (binary)
    Fbx_Text sub_type; // the third value: "Mesh", "Camera", "Skin", "BlendShapeChannel", "VertexCacheDeformer" ... or ""
    uint32_t first_property, property_count;
    uint32_t first_field, field_count;
};

enum class Fbx_Connection_Kind : uint8_t {
    Object_Object,     // "OO"
    Object_Property,   // "OP": the child object drives a property of the parent
    Property_Object,   // "PO"
    Property_Property, // "PP"
    Other,
};

// One "C" entry of "Connections": the child is linked to the parent (a model
// to its parent model, a geometry to its model, a curve to its curve node).
struct Fbx_Connection {
    Fbx_Connection_Kind kind;
    int64_t child, parent;
    Fbx_Text property; // "OP": the parent's property; otherwise ""
};

struct Fbx_Records {
    bool binary = false;
    int64_t version = 0; // 7400, 7500 ... (ASCII: "FBXVersion" of "FBXHeaderExtension"; 0 when absent)

    std::vector<Fbx_Object> objects;         // every entry of "Objects", in file order
    std::vector<Fbx_Connection> connections; // in file order
    Fbx_Object global_settings{};            // the properties of the first "GlobalSettings" (type "GlobalSettings")
    // "Definitions": one per "PropertyTemplate", type = its "ObjectType"
    // ("NodeAttribute") and name = the template ("FbxCamera").
    std::vector<Fbx_Object> templates;
    // Each "Document" of "Documents" (its "ActiveAnimStackName" names the
    // current animation stack).
    std::vector<Fbx_Object> documents;
    Fbx_Text current_take{}; // "Current" of "Takes", or ""

    // Figures of the read.
    int64_t record_nesting = 0; // deepest nesting of records (a braced scope counts as one)
    uint64_t unpacked_bytes = 0; // bytes the compressed arrays unpack to, all together
    uint64_t file_bytes = 0;

    // Storage the records point into.
    std::vector<Fbx_Property> properties;
    std::vector<Fbx_Field> fields;
    std::vector<Fbx_Value> values;
    std::vector<Fbx_Array> arrays;
    std::string text;
    std::unordered_map<int64_t, uint32_t> by_id; // the last object of each id
    std::vector<uint32_t> by_parent, by_child;   // connections ordered by (parent | child, file order)

    // The arrays are read from this descriptor (a duplicate of the one read,
    // closed with the records).
    int fd = -1;
    Fbx_Records() = default;
    Fbx_Records(const Fbx_Records&) = delete;
    Fbx_Records& operator=(const Fbx_Records&) = delete;
    Fbx_Records(Fbx_Records&& other) noexcept;
    Fbx_Records& operator=(Fbx_Records&& other) noexcept;
    ~Fbx_Records();
};

// [SECTION] Reading

// Reads the FBX file open as `fd` (with pread from offset 0; the
// descriptor's position is left alone) into `out`. False with `error` when
// the file cannot be read or its records are broken or claim more than they
// hold. Reading stops early, with true, once the nesting passes
// `max_nesting`: `record_nesting` then says so and the rest is not read.
bool read_fbx_records(int fd, Fbx_Records& out, std::string& error, int64_t max_nesting);

// [SECTION] Looking up

std::string_view fbx_text(const Fbx_Records& r, Fbx_Text t);

// The object of an id (the last one the file defines), or null.
const Fbx_Object* find_fbx_object(const Fbx_Records& r, int64_t id);
// Every object of a type (and sub-type, unless empty), in file order.
std::vector<const Fbx_Object*> find_fbx_objects(const Fbx_Records& r, std::string_view type,
                                                std::string_view sub_type = {});
// The template of an object type ("NodeAttribute") and template name
// ("FbxCamera"), or null.
const Fbx_Object* find_fbx_template(const Fbx_Records& r, std::string_view object_type, std::string_view name);

// The object's property of that name (the last of that name), or null.
const Fbx_Property* find_fbx_property(const Fbx_Records& r, const Fbx_Object& object, std::string_view name);
// The object's first record of that key, or null.
const Fbx_Field* find_fbx_field(const Fbx_Records& r, const Fbx_Object& object, std::string_view key);
std::span<const Fbx_Property> fbx_properties(const Fbx_Records& r, const Fbx_Object& object);
std::span<const Fbx_Field> fbx_fields(const Fbx_Records& r, const Fbx_Object& object);
std::span<const Fbx_Value> fbx_values(const Fbx_Records& r, const Fbx_Property& p);
std::span<const Fbx_Value> fbx_values(const Fbx_Records& r, const Fbx_Field& f);

// A value as a number (an Integer or a Real); false for anything else.
bool fbx_number(const Fbx_Value& v, double& out);
// The array a value stands for, or null.
const Fbx_Array* fbx_array(const Fbx_Records& r, const Fbx_Value& v);
// The first value of the object's property `name` as a number, or `fallback`
// when the property is missing or its first value is not a number.
double fbx_property_number(const Fbx_Records& r, const Fbx_Object& object, std::string_view name, double fallback);
// The first value of the property as text ("" when missing or not a kept text).
std::string_view fbx_property_text(const Fbx_Records& r, const Fbx_Object& object, std::string_view name);

// Connections whose parent (or child) is `id`, in file order.
std::vector<const Fbx_Connection*> fbx_connections_to(const Fbx_Records& r, int64_t parent);
std::vector<const Fbx_Connection*> fbx_connections_from(const Fbx_Records& r, int64_t child);

// [SECTION] Arrays
// Read on demand from the file, checked again as they are read (a zlib
// stream must unpack to exactly the claimed bytes). Memory: the values
// themselves, `count` of them.

// Any numeric array (and an ASCII list) as 64-bit floats.
bool read_fbx_reals(const Fbx_Records& r, const Fbx_Array& a, std::vector<double>& out, std::string& error);
// Any numeric array as 64-bit integers (floats truncated toward zero).
bool read_fbx_integers(const Fbx_Records& r, const Fbx_Array& a, std::vector<int64_t>& out, std::string& error);
// 32-bit words as stored: the bits of a 'f' or 'i' array, the value of each
// ASCII number narrowed to 32 bits. FBX packs some attributes (tangent
// weights) into the bits of float arrays.
bool read_fbx_words(const Fbx_Records& r, const Fbx_Array& a, std::vector<uint32_t>& out, std::string& error);
// The bytes of a long text or raw data (and of 'b' and 'c' arrays).
bool read_fbx_bytes(const Fbx_Records& r, const Fbx_Array& a, std::string& out, std::string& error);

} // namespace fbxsdk
