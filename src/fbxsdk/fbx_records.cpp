// The FBX record reader.
//
// [SECTION] Records
// [SECTION] Building
// [SECTION] ASCII
// [SECTION] Binary
// [SECTION] Reading
// [SECTION] Looking up
// [SECTION] Arrays

#include "fbxsdk/fbx_records.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "fbxsdk/byte_source.h"

namespace fbxsdk {

// Loads an FBX file of either encoding into flat tables and answers lookups in them.
// read_fbx_records tells the encoding from the first 18 bytes and runs Binary_Reader or
// Ascii_Reader; both report records and values to one Builder, which appends to the tables of
// Fbx_Records. Tables refer to one another by index, or by a first entry and a count. Arrays and
// long texts are noted as a byte range, and the read_fbx_ functions fetch them later through the
// descriptor the records keep, so the connection index and that descriptor must be in place before
// lookups and array reads.
static_assert(std::endian::native == std::endian::little, "FBX arrays are read as stored: little-endian");

// [SECTION] Records

Fbx_Records::Fbx_Records(Fbx_Records&& other) noexcept { *this = std::move(other); }

// Moves member by member, and the move constructor comes through here too, so a member added to
// Fbx_Records must also be added to this list or moves will lose it. read_fbx_records assigns a
// fresh object to clear its output, which makes this the reset as well.
Fbx_Records& Fbx_Records::operator=(Fbx_Records&& o) noexcept {
    if (this == &o) return *this;
    // The descriptor held so far belongs to this object alone; overwriting it unclosed would leak
    // it.
    if (fd >= 0) ::close(fd);
    binary = o.binary;
    version = o.version;
    objects = std::move(o.objects);
    connections = std::move(o.connections);
    global_settings = o.global_settings;
    templates = std::move(o.templates);
    documents = std::move(o.documents);
    current_take = o.current_take;
    record_nesting = o.record_nesting;
    unpacked_bytes = o.unpacked_bytes;
    file_bytes = o.file_bytes;
    properties = std::move(o.properties);
    fields = std::move(o.fields);
    values = std::move(o.values);
    arrays = std::move(o.arrays);
    text = std::move(o.text);
    by_id = std::move(o.by_id);
    by_parent = std::move(o.by_parent);
    by_child = std::move(o.by_child);
    fd = o.fd;
    // Ownership passes with the number: without the -1 the source's destructor would close the
    // descriptor this object now reads arrays through.
    o.fd = -1;
    return *this;
}

Fbx_Records::~Fbx_Records() {
    if (fd >= 0) ::close(fd);
}

namespace {

// Bytes one element takes once unpacked, so 100 Int32 values need 400 bytes. Numbers is a list of
// text tokens without a fixed width and yields 0, so sizes must not be computed from it.
size_t element_size(Fbx_Array_Type t) {
    switch (t) {
    case Fbx_Array_Type::Float64:
    case Fbx_Array_Type::Int64: return 8;
    case Fbx_Array_Type::Float32:
    case Fbx_Array_Type::Int32: return 4;
    case Fbx_Array_Type::Bool:
    case Fbx_Array_Type::Byte:
    case Fbx_Array_Type::Bytes: return 1;
    case Fbx_Array_Type::Numbers: break;
    }
    return 0;
}

// Plural nouns that follow a count in the refusal messages, as in "claims 3 doubles (24 bytes)".
const char* array_type_name(Fbx_Array_Type t) {
    switch (t) {
    case Fbx_Array_Type::Float64: return "doubles";
    case Fbx_Array_Type::Float32: return "floats";
    case Fbx_Array_Type::Int64: return "64-bit integers";
    case Fbx_Array_Type::Int32: return "32-bit integers";
    case Fbx_Array_Type::Bool: return "booleans";
    case Fbx_Array_Type::Byte: return "bytes";
    case Fbx_Array_Type::Numbers: return "numbers";
    case Fbx_Array_Type::Bytes: return "bytes";
    }
    return "values";
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// [SECTION] Building

// Turns the records of either encoding into Fbx_Records. The readers call
// `begin` for each record (its key), `number`/`real`/`text`/`array` for its
// values, `open` when records nested in it follow and `close` when they end;
// a record without nested records ends at the next `begin` or `close` of its
// parent. Only what the records keep is stored: the values of records that
// no one reads (the scopes other than objects, connections, settings,
// templates and takes, and everything nested deeper) are dropped.
struct Builder {
    Builder(Fbx_Records& records, std::string& e) : r(records), error(e) {}
    Fbx_Records& r;
    std::string& error;

    // What a record means to the builder. `begin` picks it from the parent's role and the key, and
    // `value` switches on it. No branch of `begin` matches below an Ignored or a Field record, so
    // everything nested in those is Ignored too.
    enum class Role : uint8_t {
        Ignored,
        Objects,
        Connections,
        Definitions,
        Documents,
        Header,
        Takes,
        Object,            // an entry of "Objects", "GlobalSettings" itself, a "PropertyTemplate" or a "Document"
        Object_Properties, // "Properties70" / "Properties60" of one of those
        Property,
        Field,
        Connection,
        Object_Type, // "ObjectType" of "Definitions"
        Version,     // "FBXVersion" of "FBXHeaderExtension"
        Current,     // "Current" of "Takes"
    };
    // Which table of Fbx_Records a frame's index refers to. Settings is a single object, so its
    // index is not used.
    enum class Target : uint8_t { Object, Settings, Template, Document };

    // One record being read. It refers to its table entry by index because the tables grow while
    // records are open, and a pointer would dangle after a reallocation.
    struct Frame {
        Role role = Role::Ignored;
        Target target = Target::Object;
        // Set by `open`. While it is false the record still takes values, and the next `begin` or
        // `close` ends it.
        bool scope_open = false;
        // Handed down from the property list to its entries: in a "Properties60" list they are
        // keyed "Property" and start with three texts, in a "Properties70" list they are keyed "P"
        // and start with four.
        bool properties60 = false;
        bool unnamed_id = false; // an object whose first value is its name (FBX 6)
        uint32_t index = 0;  // the object, property, field or connection being filled
        uint32_t values = 0; // values seen so far
        Fbx_Text type_name{}; // Object_Type: the type its templates are for
    };
    // The path from the top level to the current record. `begin` drops a childless record before
    // it pushes another, so no frame but the last can have its scope unopened.
    std::vector<Frame> stack;
    // The first top-level "GlobalSettings" is the one kept; a later one becomes Ignored along with
    // all it holds.
    bool settings_seen = false;
    // Short texts that recur (keys, property names and types, flags): kept
    // once, looked up without a copy.
    struct Text_Hash {
        using is_transparent = void;
        // Takes a view, so a stored string and a looked-up view with the same characters hash
        // alike; the lookup in `word` depends on that.
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Fbx_Text, Text_Hash, std::equal_to<>> vocabulary;
    bool full = false; // the text storage is full: an error was set

    // Lets callers skip work for a record whose values are dropped: Binary_Reader then leaves its
    // texts unread, and `array` adds no table entry.
    bool keeps_values() const { return !stack.empty() && stack.back().role != Role::Ignored; }

    // Appends to the shared text and returns the place as offset and length. Both are 32-bit, so
    // the limit is tested before appending. Past it the text is dropped, `full` stays set and the
    // readers stop when they test it. An empty text takes no room and is {0, 0}.
    Fbx_Text store(std::string_view s) {
        if (s.empty()) return {0, 0};
        if (r.text.size() + s.size() > UINT32_MAX) {
            if (!full) error = "the FBX file holds more names and texts than can be kept (4 GB)";
            full = true;
            return {0, 0};
        }
        const Fbx_Text t{uint32_t(r.text.size()), uint32_t(s.size())};
        r.text.append(s);
        return t;
    }

    // Like `store`, but a text of up to 64 bytes is kept once: a thousand objects of type "Model"
    // share the same five bytes. Longer texts are stored anew each time, which keeps the
    // vocabulary small.
    Fbx_Text word(std::string_view s) {
        if (s.size() > 64) return store(s);
        const auto found = vocabulary.find(s);
        if (found != vocabulary.end()) return found->second;
        const Fbx_Text t = store(s);
        vocabulary.emplace(std::string(s), t);
        return t;
    }

    // The result refers into a growing table, so it must not be held across a push to that same
    // table.
    Fbx_Object& object_of(const Frame& f) {
        switch (f.target) {
        case Target::Settings: return r.global_settings;
        case Target::Template: return r.templates[f.index];
        case Target::Document: return r.documents[f.index];
        case Target::Object: break;
        }
        return r.objects[f.index];
    }

    // An object whose properties and fields come next.
    Fbx_Object new_object(Fbx_Text type) const {
        // Both ranges start at the present ends of their tables with a count of 0, and the counts
        // rise as entries arrive. That works because no second object can begin inside an open
        // one, so nothing else adds entries in between.
        Fbx_Object o{};
        o.type = type;
        o.first_property = uint32_t(r.properties.size());
        o.first_field = uint32_t(r.fields.size());
        return o;
    }

    static void object(Frame& f, Target target, size_t index) {
        f.role = Role::Object;
        f.target = target;
        f.index = uint32_t(index);
    }

    // The records that end where a sibling begins or the parent closes.
    void end_childless() {
        while (!stack.empty() && !stack.back().scope_open) stack.pop_back();
    }

    // Starts a record: first ends a childless sibling, so that the top of the stack is the
    // enclosing scope, then finds the role. The same key can mean different things, as "C" is a
    // connection under "Connections" and a field inside an object. Ignored records get a frame as
    // well, so that each `close` has its own to pop. `parent` points into the stack and is dead
    // after the final push.
    void begin(std::string_view key) {
        end_childless();
        const Frame* parent = stack.empty() ? nullptr : &stack.back();
        Frame f;
        const Role p = parent ? parent->role : Role::Ignored;
        if (!parent) {
            if (key == "Objects") f.role = Role::Objects;
            else if (key == "Connections") f.role = Role::Connections;
            else if (key == "Definitions") f.role = Role::Definitions;
            else if (key == "Documents") f.role = Role::Documents;
            else if (key == "FBXHeaderExtension") f.role = Role::Header;
            else if (key == "Takes") f.role = Role::Takes;
            else if (key == "GlobalSettings" && !settings_seen) {
                settings_seen = true;
                r.global_settings = new_object(word(key));
                object(f, Target::Settings, 0);
            }
        } else if (p == Role::Objects) {
            r.objects.push_back(new_object(word(key)));
            object(f, Target::Object, r.objects.size() - 1);
        } else if (p == Role::Definitions && key == "ObjectType") {
            f.role = Role::Object_Type;
        } else if (p == Role::Object_Type && key == "PropertyTemplate") {
            // The type comes from the enclosing "ObjectType", whose first value `value` has
            // already put in its frame. The template's own name arrives later, as its first value.
            r.templates.push_back(new_object(parent->type_name));
            object(f, Target::Template, r.templates.size() - 1);
        } else if (p == Role::Documents && key == "Document") {
            r.documents.push_back(new_object(word(key)));
            object(f, Target::Document, r.documents.size() - 1);
        } else if (p == Role::Header && key == "FBXVersion") {
            f.role = Role::Version;
        } else if (p == Role::Takes && key == "Current") {
            f.role = Role::Current;
        } else if (p == Role::Object) {
            // The list or field takes over its object's target and index. A list keeps both so
            // that its entries can find the object; a field replaces the index with its own place
            // in the fields table.
            f.target = parent->target;
            f.index = parent->index;
            if (key == "Properties70" || key == "Properties60") {
                f.role = Role::Object_Properties;
                f.properties60 = key == "Properties60";
            } else {
                f.role = Role::Field;
                Fbx_Object& o = object_of(*parent);
                // An object's fields are contiguous: nothing else adds fields
                // while it is open.
                o.field_count++;
                Fbx_Field field{};
                field.key = word(key);
                // Values are appended as they arrive and records nested in a field store none, so
                // a field's values form one run from here, `value_count` long.
                field.first_value = uint32_t(r.values.size());
                f.index = uint32_t(r.fields.size());
                r.fields.push_back(field);
            }
        } else if (p == Role::Object_Properties && key == (parent->properties60 ? "Property" : "P")) {
            f.role = Role::Property;
            f.properties60 = parent->properties60;
            Frame owner = *parent;
            // Counted on the object, two frames up: the list between them has no table entry and
            // merely carries the object's index.
            object_of(owner).property_count++;
            Fbx_Property prop{};
            prop.first_value = uint32_t(r.values.size());
            f.index = uint32_t(r.properties.size());
            r.properties.push_back(prop);
        } else if (p == Role::Connections && key == "C") {
            f.role = Role::Connection;
            f.index = uint32_t(r.connections.size());
            // A placeholder with ids of 0, filled value by value; a connection cut short keeps
            // these defaults.
            r.connections.push_back({Fbx_Connection_Kind::Other, 0, 0, {0, 0}});
        }
        stack.push_back(f);
    }

    void open() {
        // A scope that opens with no record before it gets an Ignored frame: its contents are
        // dropped, and its closing brace has a frame to pop.
        if (stack.empty()) stack.push_back(Frame{});
        stack.back().scope_open = true;
    }

    // Two steps: the last nested record, if it had no scope of its own, is still on the stack and
    // goes first, then the scope itself. With an empty stack it does nothing.
    void close() {
        end_childless();
        if (!stack.empty()) stack.pop_back();
    }

    // The tables are filled as data arrives and nothing is written when a frame ends, so dropping
    // the frames left over loses nothing.
    void finish() {
        while (!stack.empty()) stack.pop_back();
    }

    // The current record's next value. Only records with a role keep any.
    void value(const Fbx_Value& v, std::string_view text) {
        if (stack.empty()) return;
        Frame& f = stack.back();
        if (f.scope_open) return; // a value among the nested records: no record's own
        // Counts values that are then dropped too, because the cases below tell a value's meaning
        // by its position.
        const uint32_t k = f.values++;
        switch (f.role) {
        case Role::Object: {
            Fbx_Object& o = object_of(f);
            // Settings and documents are described by their nested records; values on their own
            // line are not kept.
            if (f.target == Target::Settings || f.target == Target::Document) return;
            if (f.target == Target::Template) {
                if (k == 0 && v.kind == Fbx_Value_Kind::Text) o.name = store(text);
                return;
            }
            // FBX 6 objects have no id: their values begin with the name.
            if (k == 0 && v.kind == Fbx_Value_Kind::Text) f.unnamed_id = true;
            // Positions are shifted by one for objects without an id. The values 42, "Model::Box",
            // "Mesh" land at 0, 1 and 2; "Model::Box", "Mesh" alone land at 1 and 2, so the id
            // stays 0 and no entry is made in by_id.
            const uint32_t at = f.unnamed_id ? k + 1 : k;
            if (at == 0) {
                o.id = v.kind == Fbx_Value_Kind::Integer ? v.integer : 0;
                // When an id repeats, lookups by id reach the later object; the earlier one
                // remains in the objects table.
                r.by_id[o.id] = f.index;
            } else if (at == 1 && v.kind == Fbx_Value_Kind::Text) {
                o.name = store(object_name(text));
            } else if (at == 2 && v.kind == Fbx_Value_Kind::Text) {
                o.sub_type = word(text);
            }
            return;
        }
        case Role::Property: {
            Fbx_Property& p = r.properties[f.index];
            // For the "P" values "Size", "double", "Number", "", 100 the first four fill name,
            // type, label and flags, and 100 at position 4 becomes the first stored value. A value
            // of another kind among the leading texts is skipped but still uses up its position.
            const uint32_t texts = f.properties60 ? 3 : 4; // name, type, (label,) flags
            if (k < texts) {
                if (v.kind != Fbx_Value_Kind::Text) return;
                const Fbx_Text t = word(text);
                if (k == 0) p.name = t;
                else if (k == 1) p.type = t;
                else if (k == 2 && !f.properties60) p.label = t;
                else p.flags = t;
                return;
            }
            push(v, text);
            p.value_count++;
            return;
        }
        case Role::Field:
            push(v, text);
            r.fields[f.index].value_count++;
            return;
        case Role::Connection: {
            // The order is kind, child, parent, property: "OP", 5, 9, "Size" links object 5 to the
            // property "Size" of object 9. The kind has to come first, since the property name is
            // kept for that kind alone. An id that is not an integer becomes 0.
            Fbx_Connection& c = r.connections[f.index];
            if (k == 0 && v.kind == Fbx_Value_Kind::Text) {
                c.kind = text == "OO"   ? Fbx_Connection_Kind::Object_Object
                         : text == "OP" ? Fbx_Connection_Kind::Object_Property
                         : text == "PO" ? Fbx_Connection_Kind::Property_Object
                         : text == "PP" ? Fbx_Connection_Kind::Property_Property
                                        : Fbx_Connection_Kind::Other;
            } else if (k == 1 || k == 2) {
                (k == 1 ? c.child : c.parent) = v.kind == Fbx_Value_Kind::Integer ? v.integer : 0;
            } else if (k == 3 && v.kind == Fbx_Value_Kind::Text && c.kind == Fbx_Connection_Kind::Object_Property) {
                c.property = word(text);
            }
            return;
        }
        case Role::Object_Type:
            // Must be known before the nested "PropertyTemplate" begins, because `begin` copies it
            // into the template as its type.
            if (k == 0 && v.kind == Fbx_Value_Kind::Text) f.type_name = word(text);
            return;
        case Role::Version:
            // The first version found stands. Binary_Reader sets it from the file's header before
            // any record, so a nonzero number there wins over this record.
            if (k == 0 && v.kind == Fbx_Value_Kind::Integer && r.version == 0) r.version = v.integer;
            return;
        case Role::Current:
            if (k == 0 && v.kind == Fbx_Value_Kind::Text) r.current_take = store(text);
            return;
        default: return;
        }
    }

    // "Model::Box" (ASCII) or "Box\0\x01Model" (binary): "Box".
    std::string_view object_name(std::string_view full) const {
        if (r.binary) {
            // The explicit length 2 is needed: the separator starts with a zero byte, where a view
            // made from the literal alone would end.
            const size_t mark = full.find(std::string_view("\0\x01", 2));
            return mark == std::string_view::npos ? full : full.substr(0, mark);
        }
        const size_t mark = full.find("::");
        // Cuts at the first "::", so "Model::a::b" gives "a::b"; a name without the mark is kept
        // whole.
        return mark == std::string_view::npos ? full : full.substr(mark + 2);
    }

    // A text value arrives with its characters beside it and gets its place in the shared text
    // here, so texts that are not kept take no room.
    void push(const Fbx_Value& v, std::string_view text) {
        Fbx_Value kept = v;
        if (v.kind == Fbx_Value_Kind::Text) kept.text = store(text);
        r.values.push_back(kept);
    }

    void number(int64_t n) {
        Fbx_Value v{};
        v.kind = Fbx_Value_Kind::Integer;
        v.integer = n;
        value(v, {});
    }
    void real(double d) {
        Fbx_Value v{};
        v.kind = Fbx_Value_Kind::Real;
        v.real = d;
        value(v, {});
    }
    void text(std::string_view s) {
        Fbx_Value v{};
        v.kind = Fbx_Value_Kind::Text;
        value(v, s);
    }
    // Adds the array's description, not its contents, and passes its index on as a value. For a
    // record that keeps nothing the position alone is counted.
    void array(const Fbx_Array& a) {
        if (!keeps_values() || stack.back().scope_open) {
            if (!stack.empty() && !stack.back().scope_open) stack.back().values++;
            return;
        }
        Fbx_Value v{};
        v.kind = Fbx_Value_Kind::Array;
        v.array = uint32_t(r.arrays.size());
        r.arrays.push_back(a);
        value(v, {});
    }
};

// [SECTION] ASCII

bool line_end(int c) { return c == '\r' || c == '\n' || c == '\f'; }
// Line ends count as blanks, so they end a token just as a space does.
bool blank(int c) { return c == ' ' || c == '\t' || line_end(c); }

// An unquoted token as the library reads it: a whole integer, else a whole
// real number, else (leading digits) the integer they make, else a word.
void ascii_value(Builder& b, std::string_view token) {
    // from_chars accepts a minus but no plus, hence the skipped sign. "12" is an integer; "1.5"
    // stops the integer parse at the point and becomes a real; "99999999999999999999" does not fit
    // 64 bits and becomes the real 1e20; "12abc" gives 12; "Y" is a text.
    const char* first = token.data();
    const char* last = first + token.size();
    int64_t n = 0;
    auto [end, ec] = std::from_chars(first + (token.starts_with('+') ? 1 : 0), last, n);
    if (ec == std::errc() && end == last) return b.number(n);
    double d = 0;
    auto [rend, rec] = std::from_chars(first + (token.starts_with('+') ? 1 : 0), last, d);
    if (rec == std::errc() && rend == last) return b.real(d);
    if (!token.empty() && token[0] >= '0' && token[0] <= '9') {
        // Unsigned, so a run of digits too long for 64 bits wraps around instead of being
        // undefined.
        uint64_t v = 0;
        for (char ch : token) {
            if (ch < '0' || ch > '9') break;
            v = v * 10 + uint64_t(ch - '0');
        }
        return b.number(int64_t(v));
    }
    b.text(token);
}

// Cuts the text into tokens one character at a time. A token stays pending until its delimiter
// shows what it is: a colon makes it a key, anything else a value. `key`, `data`, `open` and
// `close` then either drive the builder or, inside an array's braces, just count values and note
// where they lie.
struct Ascii_Reader {
    Ascii_Reader(Byte_Source& source, Builder& builder, Fbx_Records& records, int64_t nesting, std::string& e)
        : in(source), b(builder), r(records), max_nesting(nesting), error(e) {}
    Byte_Source& in;
    Builder& b;
    Fbx_Records& r;
    int64_t max_nesting;
    std::string& error;

    int64_t depth = 0;
    uint64_t line = 1;

    // The token being read: what is kept of it and where it lies.
    std::string token;
    bool pending = false;
    uint64_t token_at = 0, token_end = 0;
    uint64_t token_line = 1;
    bool after_key = false; // the next data token is its record's first value

    // "*N" as a record's first value, held until it is known whether an
    // array's braces follow.
    bool star = false;
    std::string star_text;
    uint64_t star_claim = 0;
    // False for something like "*abc" or "*4x", which is then an ordinary value even if a brace
    // follows.
    bool star_valid = false;
    uint64_t star_line = 0;
    std::string star_key; // the record's key, for messages

    // Inside an array's braces.
    bool in_array = false;
    int64_t array_depth = 0; // braces open inside the array
    bool counting = false;   // after "a:"
    uint64_t array_values = 0, array_at = 0, array_end = 0, array_claim = 0, array_line = 0;
    std::string array_key, last_key;

    // Characters past this limit are dropped from the token, yet token_end moves on, so the byte
    // span of an array's values stays right.
    static constexpr size_t kept_unquoted = 256;

    // Hands a held "*N" on as a plain value once no array can follow. Callers run it before
    // passing on the next value, key or scope, which keeps it with its own record and in order.
    void flush_star() {
        if (!star) return;
        star = false;
        ascii_value(b, star_text);
    }

    // Takes a finished value lying in the bytes [at, end). Inside an array it reaches no record:
    // the count and the span from the first value to the last are all that is kept, and
    // read_numeric parses them later.
    void data(std::string_view text, bool is_quoted, uint64_t at, uint64_t end) {
        if (in_array) {
            if (counting) {
                if (array_values == 0) array_at = at;
                array_end = end;
                array_values++;
            }
            return;
        }
        const bool first = after_key;
        after_key = false;
        flush_star();
        if (!is_quoted && first && text.size() > 1 && text[0] == '*') {
            star = true;
            star_text = std::string(text);
            star_line = token_line;
            star_key = last_key;
            // All digits: an array's claim (saturating; a claim that large is refused anyway).
            star_valid = true;
            star_claim = 0;
            for (char ch : text.substr(1)) {
                if (ch < '0' || ch > '9') {
                    star_valid = false;
                    break;
                }
                const uint64_t digit = uint64_t(ch - '0');
                star_claim = star_claim > (UINT64_MAX - digit) / 10 ? UINT64_MAX : star_claim * 10 + digit;
            }
            return;
        }
        if (!is_quoted) return ascii_value(b, text);
        // Tested on the byte span, not on the token, which stops growing at max_kept_text. The
        // longer text is recorded by its place in the file, without its quotes.
        if (end - at > max_kept_text) {
            b.array({Fbx_Array_Type::Bytes, 0, int64_t(end - at), at, end - at});
            return;
        }
        b.text(text);
    }

    void key(std::string_view text) {
        // A key within an array's braces starts no record; it just turns counting on for "a" at
        // the outer level and off for other keys.
        if (in_array) {
            counting = array_depth == 0 && text == "a";
            return;
        }
        flush_star();
        last_key = std::string(text);
        b.begin(text);
        after_key = true;
    }

    // A brace after a valid "*N" starts an array, which the builder never sees as a scope; any
    // other brace opens the current record. The nesting count includes array braces.
    bool open() {
        depth++;
        r.record_nesting = std::max(r.record_nesting, depth);
        if (in_array) {
            array_depth++;
            return true;
        }
        if (star && star_valid) {
            star = false;
            in_array = true;
            array_depth = 0;
            counting = false;
            array_values = 0;
            array_at = array_end = 0;
            array_claim = star_claim;
            array_line = star_line;
            array_key = star_key;
            return true;
        }
        flush_star();
        after_key = false;
        b.open();
        return true;
    }

    // False when the array's claim is a lie.
    bool close() {
        // A stray closing brace must not take the depth below zero, or later nesting would be
        // counted too low.
        if (depth > 0) depth--;
        if (in_array) {
            if (array_depth > 0) {
                array_depth--;
                return true;
            }
            in_array = false;
            counting = false;
            // Too few values refuse the file, too many do not: "*4" with 1,2,3 is an error, while
            // "*2" with 1,2,3 gives an array of 3, since the listed count is the one recorded.
            if (array_claim > array_values) {
                error = "the FBX file's array " + quoted(array_key) + " at line " + std::to_string(array_line) +
                        " claims " + std::to_string(array_claim) + " values but lists " + std::to_string(array_values);
                return false;
            }
            // The span runs from the first value to the end of the last, separators and comments
            // included. An empty list has no first value, so its length is set to 0.
            b.array({Fbx_Array_Type::Numbers, 0, int64_t(array_values), array_at,
                     array_values ? array_end - array_at : 0});
            return true;
        }
        flush_star();
        after_key = false;
        b.close();
        return true;
    }

    void flush() {
        if (pending) data(token, false, token_at, token_end);
        pending = false;
        token.clear();
    }

    // The order of the tests matters: lines are counted even in comments and quotes, a line end
    // finishes a comment, and quoted characters are taken before the switch, so that braces,
    // colons and semicolons inside quotes are plain text.
    bool run() {
        bool comment = false, in_quotes = false;
        uint64_t quote_at = 0;
        for (int c = in.next(); c > 0; c = in.next()) {
            if (c == '\n') line++;
            if (line_end(c)) comment = false;
            if (comment) continue;
            if (in_quotes) {
                if (c == '"') {
                    in_quotes = false;
                    // Passed on at once, without going through `pending`, so an empty quoted text
                    // counts as a value too. The offset is already past the closing quote, hence
                    // the 1 taken off.
                    data(token, true, quote_at, in.offset - 1);
                    token.clear();
                } else if (token.size() < max_kept_text) {
                    token.push_back(char(c));
                }
                continue;
            }
            switch (c) {
            case '"':
                flush();
                in_quotes = true;
                quote_at = in.offset;
                token_line = line;
                continue;
            case ';':
                flush();
                comment = true;
                continue;
            case '{':
                flush();
                open();
                // Stops early yet returns true: the tables hold what came before, and
                // record_nesting above the limit is the sign that they are incomplete.
                if (r.record_nesting > max_nesting) return true;
                continue;
            case '}':
                flush();
                if (!close()) return false;
                continue;
            case ',': flush(); continue;
            case ':':
                // Not `flush`, which would hand the token on as a value. A colon without a token
                // before it is passed over.
                if (pending) key(token);
                pending = false;
                token.clear();
                continue;
            default: break;
            }
            if (blank(c)) {
                flush();
                if (b.full) return false; // the only way the records fill up is a finished token
            } else {
                if (!pending) {
                    // The offset is already past the character just read. A token "12" at byte 100
                    // gets token_at 100 and token_end 102, a half-open span.
                    token_at = in.offset - 1;
                    token_line = line;
                }
                if (token.size() < kept_unquoted) token.push_back(char(c));
                token_end = in.offset;
                pending = true;
            }
        }
        // A last token may have no delimiter after it. It goes first because it may itself be a
        // "*N", which the next call then releases.
        flush();
        flush_star();
        if (in_array) {
            // An array cut short by the end of the file lists what it lists.
            array_depth = 0;
            if (!close()) return false;
        }
        b.finish();
        return !b.full;
    }
};

// [SECTION] Binary

struct Binary_Reader {
    Binary_Reader(Byte_Source& source, Builder& builder, Fbx_Records& records, uint64_t size, int64_t nesting,
                  std::string& e)
        : in(source), b(builder), r(records), file_size(size), max_nesting(nesting), error(e) {}
    Byte_Source& in;
    Builder& b;
    Fbx_Records& r;
    uint64_t file_size;
    int64_t max_nesting;
    std::string& error;

    // Returns false so that a check can report and leave in one statement.
    bool broken(const std::string& why) {
        error = "the FBX file's records are broken (" + why + ")";
        return false;
    }

    // The properties of the record `name` at byte `at`: `count` of them in
    // [from, to).
    bool properties(std::string_view name, uint64_t at, uint64_t count, uint64_t from, uint64_t to) {
        // Messages are made only for a refusal.
        auto where = [&] { return "the record " + quoted(name) + " at byte " + std::to_string(at); };
        // The position is tracked here and not taken from the source, since long texts, arrays and
        // unwanted texts are stepped over unread; the seek at each turn brings the source back in
        // line.
        uint64_t p = from;
        for (uint64_t k = 0; k < count; k++) {
            unsigned char t = 0;
            in.seek(p);
            if (p >= to || !in.read(&t, 1)) return broken("the properties of " + where() + " run past it");
            p++;
            // Room for the largest fixed part, the three 4-byte numbers in front of an array's
            // data.
            unsigned char v[12];
            auto take = [&](size_t n) {
                // The remaining room is a subtraction that cannot wrap, because p never passes
                // `to`: each step forward is first checked against what is left.
                if (to - p < n || !in.read(v, n)) return false;
                p += n;
                return true;
            };
            switch (t) {
            case 'Y':
                if (!take(2)) return broken("the properties of " + where() + " run past it");
                // The narrowing cast brings back the sign: the bytes FF FF are read as 65535 and
                // become -1. The 4-byte integer below works the same way.
                b.number(int16_t(little_endian(v, 2)));
                break;
            case 'C':
                if (!take(1)) return broken("the properties of " + where() + " run past it");
                b.number(v[0]);
                break;
            case 'I':
                if (!take(4)) return broken("the properties of " + where() + " run past it");
                b.number(int32_t(little_endian(v, 4)));
                break;
            case 'L':
                if (!take(8)) return broken("the properties of " + where() + " run past it");
                b.number(int64_t(little_endian(v, 8)));
                break;
            case 'F':
                if (!take(4)) return broken("the properties of " + where() + " run past it");
                b.real(double(std::bit_cast<float>(uint32_t(little_endian(v, 4)))));
                break;
            case 'D':
                if (!take(8)) return broken("the properties of " + where() + " run past it");
                b.real(std::bit_cast<double>(little_endian(v, 8)));
                break;
            case 'S':
            case 'R': {
                if (!take(4)) return broken("the properties of " + where() + " run past it");
                const uint64_t length = little_endian(v, 4);
                if (to - p < length) return broken("a text of " + where() + " runs past it");
                if (length > max_kept_text) {
                    b.array({Fbx_Array_Type::Bytes, 0, int64_t(length), p, length});
                } else if (b.keeps_values()) {
                    // Large enough, because a longer text has just been recorded as a byte range
                    // instead.
                    char s[max_kept_text];
                    if (!in.read(s, size_t(length))) return broken("a text of " + where() + " runs past the file");
                    b.text(std::string_view(s, size_t(length)));
                } else {
                    // The record drops its values, so the file is not read for them; the empty
                    // text merely moves the position on.
                    b.text({});
                }
                p += length;
                break;
            }
            case 'f':
            case 'd':
            case 'l':
            case 'i':
            case 'b':
            case 'c': {
                if (!take(12)) return broken("the properties of " + where() + " run past it");
                Fbx_Array a{};
                a.type = t == 'd'   ? Fbx_Array_Type::Float64
                         : t == 'f' ? Fbx_Array_Type::Float32
                         : t == 'l' ? Fbx_Array_Type::Int64
                         : t == 'i' ? Fbx_Array_Type::Int32
                         : t == 'b' ? Fbx_Array_Type::Bool
                                    : Fbx_Array_Type::Byte;
                a.count = int64_t(little_endian(v, 4));
                const uint64_t encoding = little_endian(v + 4, 4);
                a.length = little_endian(v + 8, 4);
                a.at = p;
                // The count has 32 bits and an element at most 8 bytes, so the product fits in 64
                // bits.
                const uint64_t unpacked = uint64_t(a.count) * element_size(a.type);
                auto array = [&] { return "array " + quoted(name) + " at byte " + std::to_string(at); };
                if (to - p < a.length) return broken("the " + array() + " runs past its record");
                if (encoding == 0) {
                    if (unpacked != a.length) {
                        error = "the FBX file's " + array() + " claims " + std::to_string(a.count) + " " +
                                array_type_name(a.type) + " (" + std::to_string(unpacked) + " bytes) but holds " +
                                std::to_string(a.length) + " bytes";
                        return false;
                    }
                } else if (encoding == 1) {
                    // Checked before anything is allocated: `unpacked` later makes a buffer of the
                    // claimed size, and this bounds it by the bytes really present.
                    if (unpacked > max_deflate_ratio * a.length) {
                        error = "the FBX file's " + array() + " claims " + std::to_string(a.count) + " " +
                                array_type_name(a.type) + " (" + std::to_string(unpacked) + " bytes) from " +
                                std::to_string(a.length) + " compressed bytes, more than zlib can unpack from them (" +
                                std::to_string(max_deflate_ratio) + " to 1)";
                        return false;
                    }
                    a.encoding = 1;
                    // Adds up what the compressed arrays would take in memory; plain ones are not
                    // counted here.
                    r.unpacked_bytes += unpacked;
                } else {
                    return broken("the " + array() + " has the unknown encoding " + std::to_string(encoding));
                }
                b.array(a);
                p += a.length;
                break;
            }
            default:
                return broken("the record " + quoted(name) + " at byte " + std::to_string(at) +
                              " has a property of the unknown type " + std::to_string(int(t)));
            }
            if (b.full) return false;
        }
        // Bytes left over mean that the count and the length in the record's head disagree, so
        // neither can be relied on to find the next record.
        if (p != to) return broken("the properties of " + where() + " do not fill their " + std::to_string(to - from) + " bytes");
        return true;
    }

    // Walks the records in one loop with its own stack of end offsets instead of recursion, so
    // nesting costs no call depth. Each turn closes the records that end here, reads one head,
    // hands its properties to the builder, and goes on at its first nested record or just after
    // it.
    bool run() {
        unsigned char header[27];
        in.seek(0);
        if (!in.read(header, sizeof header)) {
            error = "the FBX file is too short";
            return false;
        }
        r.version = int64_t(little_endian(header + 23, 4));
        // From 7500 on the three numbers of a record's head take 8 bytes each instead of 4, so the
        // head, with the byte for the name's length, is 25 bytes rather than 13.
        const bool wide = r.version >= 7500;
        const size_t word = wide ? 8 : 4;
        std::vector<uint64_t> open; // the end offsets of the records whose nested records are being read
        uint64_t at = sizeof header;
        while (at < file_size) {
            // A loop, since several nested records may end at the same byte.
            while (!open.empty() && at >= open.back()) {
                open.pop_back();
                b.close();
            }
            in.seek(at);
            unsigned char h[25];
            if (!in.read(h, 3 * word + 1)) break; // the end of the file ends the records
            const uint64_t end = little_endian(h, word);
            const uint64_t count = little_endian(h + word, word);
            const uint64_t length = little_endian(h + 2 * word, word);
            const size_t name_length = h[3 * word];
            if (end == 0) {
                // A null record ends a list of nested records (or the top level).
                if (open.empty()) break;
                at += 3 * word + 1;
                continue;
            }
            const uint64_t names_at = at + 3 * word + 1;
            // With 4-byte words, a record at byte 27 named "Objects" has its name at 27 + 13 = 40
            // and its properties at 47.
            const uint64_t properties_at = names_at + name_length;
            const uint64_t limit = open.empty() ? file_size : open.back();
            // An end at or before the start would keep the loop from advancing, and one past the
            // limit would leave the parent. The length is compared with the room left because
            // properties_at + length could wrap; that needs properties_at <= end, which is tested
            // first.
            if (end <= at || end > limit || properties_at > end || length > end - properties_at)
                return broken("a record at byte " + std::to_string(at) + " ends outside " +
                              (open.empty() ? "its file" : "the record it is in"));
            // The name's length is a single byte, at most 255, so it fits.
            char name[256];
            if (!in.read(name, name_length)) break;
            const std::string_view key(name, name_length);
            // A record counts as a level of its own, as a braced scope does in text.
            r.record_nesting = std::max(r.record_nesting, int64_t(open.size() + 1));
            // As in the text reader, this is a successful return with incomplete tables, marked by
            // record_nesting.
            if (r.record_nesting > max_nesting) return true;

            b.begin(key);
            if (!properties(key, at, count, properties_at, properties_at + length)) return false;
            const uint64_t nested_at = properties_at + length;
            // Bytes between the properties and the record's end are nested records; without any,
            // the record stays childless and the next `begin` ends it.
            if (nested_at < end) {
                b.open();
                open.push_back(end);
                at = nested_at;
            } else {
                at = end;
            }
        }
        // Reached with records still open when the file ends before their closing null record or
        // end offset was processed.
        while (!open.empty()) {
            open.pop_back();
            b.close();
        }
        b.finish();
        if (in.failed) {
            error = "the file could not be read";
            return false;
        }
        return !b.full;
    }
};

// Sorts positions, not the connections themselves, once by parent and once by child, for the
// binary search in connections_by. The stable sort keeps connections with the same id in file
// order. It must run after the last connection is in.
void index_connections(Fbx_Records& r) {
    r.by_parent.resize(r.connections.size());
    r.by_child.resize(r.connections.size());
    for (uint32_t i = 0; i < r.connections.size(); i++) r.by_parent[i] = r.by_child[i] = i;
    std::stable_sort(r.by_parent.begin(), r.by_parent.end(),
                     [&](uint32_t a, uint32_t b) { return r.connections[a].parent < r.connections[b].parent; });
    std::stable_sort(r.by_child.begin(), r.by_child.end(),
                     [&](uint32_t a, uint32_t b) { return r.connections[a].child < r.connections[b].child; });
}

} // namespace

// [SECTION] Reading

bool read_fbx_records(int fd, Fbx_Records& out, std::string& error, int64_t max_nesting) {
    // Whatever `out` held is released first. A false return may leave it partly filled, with the
    // reason in `error`; a true return still calls for a look at record_nesting, because both
    // readers stop quietly above max_nesting.
    out = Fbx_Records{};
    error.clear();
    try {
        // Finding the size needs a seekable file; a pipe fails here.
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size < 0) {
            error = "the file could not be read";
            return false;
        }
        out.file_bytes = uint64_t(size);
        Byte_Source in;
        in.fd = fd;
        char magic[18] = {};
        // A file shorter than the signature fails this read and is treated as text.
        out.binary = in.read(magic, sizeof magic) && std::memcmp(magic, "Kaydara FBX Binary", 18) == 0;
        Builder b(out, error);
        bool ok = false;
        if (out.binary) {
            Binary_Reader reader(in, b, out, uint64_t(size), max_nesting, error);
            ok = reader.run();
        } else {
            // The signature test has consumed the first bytes, which are ordinary text in this
            // encoding.
            in.seek(0);
            Ascii_Reader reader(in, b, out, max_nesting, error);
            ok = reader.run();
        }
        // Checked before the reader's own result: a failed read can look like a broken record, and
        // the real cause should be reported.
        if (in.failed) {
            error = "the file could not be read";
            return false;
        }
        if (!ok) return false;
        index_connections(out);
        // A duplicate, so arrays can be read after the caller closes its own descriptor. If
        // duplicating fails, the records remain usable and read_stored reports the arrays as
        // unreadable.
        out.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    } catch (const std::bad_alloc&) {
        error = "out of memory while reading the file's records";
        return false;
    }
    return true;
}

// [SECTION] Looking up

std::string_view fbx_text(const Fbx_Records& r, Fbx_Text t) {
    // The sum is made in size_t so that it cannot wrap at 32 bits; a place outside the text gives
    // an empty view. The view refers into the records and lasts as long as their text is
    // unchanged.
    if (size_t(t.at) + t.length > r.text.size()) return {};
    return std::string_view(r.text).substr(t.at, t.length);
}

// The pointer goes into the objects table: it is valid while the records live and are not
// reassigned.
const Fbx_Object* find_fbx_object(const Fbx_Records& r, int64_t id) {
    const auto found = r.by_id.find(id);
    return found == r.by_id.end() ? nullptr : &r.objects[found->second];
}

std::vector<const Fbx_Object*> find_fbx_objects(const Fbx_Records& r, std::string_view type, std::string_view sub_type) {
    std::vector<const Fbx_Object*> out;
    for (const Fbx_Object& o : r.objects)
        if (fbx_text(r, o.type) == type && (sub_type.empty() || fbx_text(r, o.sub_type) == sub_type)) out.push_back(&o);
    return out;
}

const Fbx_Object* find_fbx_template(const Fbx_Records& r, std::string_view object_type, std::string_view name) {
    for (const Fbx_Object& t : r.templates)
        if (fbx_text(r, t.type) == object_type && fbx_text(r, t.name) == name) return &t;
    return nullptr;
}

std::span<const Fbx_Property> fbx_properties(const Fbx_Records& r, const Fbx_Object& o) {
    // Computed in size_t against wrapping; a range that does not fit its table gives an empty
    // span. The lookups for fields and values below do the same.
    if (size_t(o.first_property) + o.property_count > r.properties.size()) return {};
    return std::span(r.properties).subspan(o.first_property, o.property_count);
}

std::span<const Fbx_Field> fbx_fields(const Fbx_Records& r, const Fbx_Object& o) {
    if (size_t(o.first_field) + o.field_count > r.fields.size()) return {};
    return std::span(r.fields).subspan(o.first_field, o.field_count);
}

// The last property of that name wins, as if each later one overwrote the earlier; find_fbx_field,
// by contrast, returns the first match.
const Fbx_Property* find_fbx_property(const Fbx_Records& r, const Fbx_Object& o, std::string_view name) {
    const Fbx_Property* found = nullptr;
    for (const Fbx_Property& p : fbx_properties(r, o))
        if (fbx_text(r, p.name) == name) found = &p;
    return found;
}

const Fbx_Field* find_fbx_field(const Fbx_Records& r, const Fbx_Object& o, std::string_view key) {
    for (const Fbx_Field& f : fbx_fields(r, o))
        if (fbx_text(r, f.key) == key) return &f;
    return nullptr;
}

std::span<const Fbx_Value> fbx_values(const Fbx_Records& r, const Fbx_Property& p) {
    if (size_t(p.first_value) + p.value_count > r.values.size()) return {};
    return std::span(r.values).subspan(p.first_value, p.value_count);
}

std::span<const Fbx_Value> fbx_values(const Fbx_Records& r, const Fbx_Field& f) {
    if (size_t(f.first_value) + f.value_count > r.values.size()) return {};
    return std::span(r.values).subspan(f.first_value, f.value_count);
}

// Leaves `out` untouched when the value is a text or an array, so a caller's preset survives.
bool fbx_number(const Fbx_Value& v, double& out) {
    if (v.kind == Fbx_Value_Kind::Integer) {
        out = double(v.integer);
        return true;
    }
    if (v.kind == Fbx_Value_Kind::Real) {
        out = v.real;
        return true;
    }
    return false;
}

const Fbx_Array* fbx_array(const Fbx_Records& r, const Fbx_Value& v) {
    if (v.kind != Fbx_Value_Kind::Array || v.array >= r.arrays.size()) return nullptr;
    return &r.arrays[v.array];
}

// The fallback covers three cases: no such property, a property without values, and a first value
// that is not a number.
double fbx_property_number(const Fbx_Records& r, const Fbx_Object& o, std::string_view name, double fallback) {
    const Fbx_Property* p = find_fbx_property(r, o, name);
    if (!p) return fallback;
    const auto values = fbx_values(r, *p);
    double d = 0;
    return !values.empty() && fbx_number(values[0], d) ? d : fallback;
}

// An empty result can mean a missing property, a first value that is no text, or an empty text.
std::string_view fbx_property_text(const Fbx_Records& r, const Fbx_Object& o, std::string_view name) {
    const Fbx_Property* p = find_fbx_property(r, o, name);
    if (!p) return {};
    const auto values = fbx_values(r, *p);
    return !values.empty() && values[0].kind == Fbx_Value_Kind::Text ? fbx_text(r, values[0].text) : std::string_view{};
}

namespace {

// `order` must be the index sorted by the same side that `by_parent` names, or the binary search
// finds nothing useful. It finds the first entry with the id and gathers the run of equal ones, in
// file order.
std::vector<const Fbx_Connection*> connections_by(const Fbx_Records& r, const std::vector<uint32_t>& order,
                                                  int64_t id, bool by_parent) {
    auto key = [&](uint32_t i) { return by_parent ? r.connections[i].parent : r.connections[i].child; };
    auto lo = std::lower_bound(order.begin(), order.end(), id, [&](uint32_t i, int64_t v) { return key(i) < v; });
    std::vector<const Fbx_Connection*> out;
    for (auto it = lo; it != order.end() && key(*it) == id; ++it) out.push_back(&r.connections[*it]);
    return out;
}

} // namespace

std::vector<const Fbx_Connection*> fbx_connections_to(const Fbx_Records& r, int64_t parent) {
    return connections_by(r, r.by_parent, parent, true);
}

std::vector<const Fbx_Connection*> fbx_connections_from(const Fbx_Records& r, int64_t child) {
    return connections_by(r, r.by_child, child, false);
}

// [SECTION] Arrays

namespace {

// Fetches the array's bytes exactly as they lie in the file, compressed or not.
bool read_stored(const Fbx_Records& r, const Fbx_Array& a, std::string& bytes, std::string& error) {
    if (r.fd < 0) {
        error = "the file's arrays can no longer be read";
        return false;
    }
    // Written as a subtraction because at + length could wrap. It also keeps the resize below
    // within the file's size.
    if (a.at > r.file_bytes || a.length > r.file_bytes - a.at) {
        error = "an array lies outside the file";
        return false;
    }
    bytes.resize(size_t(a.length));
    size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the file position alone; the duplicated descriptor shares that position
        // with the caller's, so a plain read would disturb both.
        const ssize_t n = ::pread(r.fd, bytes.data() + done, bytes.size() - done, off_t(a.at + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes before the array is complete means the file has become shorter since it was
        // read.
        if (n <= 0) {
            error = "the file could not be read";
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The array's elements as stored, unpacked: exactly count x element size bytes.
bool unpacked(const Fbx_Records& r, const Fbx_Array& a, std::string& out, std::string& error) {
    std::string stored;
    if (!read_stored(r, a, stored, error)) return false;
    const uint64_t want = uint64_t(a.count) * element_size(a.type);
    if (a.encoding == 0) {
        if (stored.size() != want) {
            error = "an array holds other than it claims";
            return false;
        }
        out = std::move(stored);
        return true;
    }
    out.assign(size_t(want), '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "the zlib stream of an array could not be started";
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(stored.data());
    z.avail_in = uInt(stored.size());
    uint64_t produced = 0;
    bool whole = false;
    for (;;) {
        if (produced == want) {
            // The stream must end here: one byte more would show it holds more.
            unsigned char spare = 0;
            // The spare byte gives zlib room to finish without touching the full output. The
            // stream is accepted if it ends here with that byte unused; an array of no elements
            // comes straight to this test.
            z.next_out = &spare;
            z.avail_out = 1;
            whole = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_out == 1;
            break;
        }
        // zlib counts its output room in 32 bits, so a large array is unpacked in pieces of at
        // most 1 GiB: 2.5 GiB takes at least three turns.
        const uInt chunk = uInt(std::min<uint64_t>(want - produced, uint64_t(1) << 30));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += chunk - z.avail_out;
        if (rc == Z_STREAM_END) {
            whole = produced == want;
            break;
        }
        // Any other code ends the attempt, including the one zlib gives when the input runs out
        // before the stream ends.
        if (rc != Z_OK) break;
    }
    inflateEnd(&z);
    if (!whole) {
        error = "a compressed array does not unpack to the " + std::to_string(want) + " bytes it claims";
        return false;
    }
    return true;
}

// Copies the bytes because an element inside a string's buffer need not be aligned for T.
template <typename T>
T element(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The tokens of an ASCII "a:" list, as the reader counted them.
bool ascii_numbers(const Fbx_Records& r, const Fbx_Array& a, std::vector<std::string_view>& tokens, std::string& text,
                   std::string& error) {
    // The tokens are views into `text`, so the caller must keep that string alive and unchanged
    // while using them.
    if (!read_stored(r, a, text, error)) return false;
    tokens.clear();
    tokens.reserve(size_t(a.count));
    bool comment = false;
    size_t start = 0;
    bool in_token = false;
    for (size_t i = 0; i <= text.size(); i++) {
        // One step past the end acts as a comma, which closes a last token that has no separator
        // after it.
        const int c = i < text.size() ? static_cast<unsigned char>(text[i]) : ',';
        if (line_end(c)) comment = false;
        // Splits as Ascii_Reader does, so that the counts agree: "1, 2 ; x", a new line and "3"
        // give three tokens, the x being in a comment.
        const bool split = comment || c == ',' || blank(c) || c == ';';
        if (split && in_token) {
            tokens.push_back(std::string_view(text).substr(start, i - start));
            in_token = false;
        }
        if (c == ';') comment = true;
        if (!split && !in_token) {
            start = i;
            in_token = true;
        }
    }
    if (int64_t(tokens.size()) != a.count) {
        error = "an array's values are not the " + std::to_string(a.count) + " the file listed";
        return false;
    }
    return true;
}

// The whole token must be a number: "1.5x" is refused, not read as 1.5.
bool token_real(std::string_view t, double& out) {
    if (t.starts_with('+')) t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
}

// Falls back to a real and cuts off its fraction: "3.0" gives 3, "2.7" gives 2 and "1e3" gives
// 1000. The bound lies just below 2^63, about 9.22e18, so the cast cannot overflow.
bool token_integer(std::string_view t, int64_t& out) {
    if (t.starts_with('+')) t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    if (ec == std::errc() && end == t.data() + t.size()) return true;
    double d = 0;
    if (!token_real(t, d) || !std::isfinite(d) || std::fabs(d) >= 9.2e18) return false;
    out = int64_t(d);
    return true;
}

// The body shared by the three numeric readers. A text list goes through `token`, which can refuse
// a value; stored elements go through `convert`, which cannot fail. On false `out` is empty and
// `error` says why, out of memory included.
template <typename Out, typename Convert>
bool read_numeric(const Fbx_Records& r, const Fbx_Array& a, std::vector<Out>& out, std::string& error, Convert&& convert,
                  bool (*token)(std::string_view, Out&)) {
    out.clear();
    if (a.type == Fbx_Array_Type::Bytes) {
        error = "a text is not an array of numbers";
        return false;
    }
    try {
        if (a.type == Fbx_Array_Type::Numbers) {
            std::vector<std::string_view> tokens;
            std::string text;
            if (!ascii_numbers(r, a, tokens, text, error)) return false;
            out.resize(tokens.size());
            for (size_t i = 0; i < tokens.size(); i++)
                if (!token(tokens[i], out[i])) {
                    error = "an array value is not a number: " + std::string(tokens[i].substr(0, 32));
                    out.clear();
                    return false;
                }
            return true;
        }
        std::string bytes;
        if (!unpacked(r, a, bytes, error)) return false;
        const size_t size = element_size(a.type);
        out.resize(size_t(a.count));
        for (size_t i = 0; i < out.size(); i++) out[i] = convert(a.type, bytes.data() + i * size);
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory while reading an array";
        out.clear();
        return false;
    }
}

// 64-bit integers beyond 2^53 are rounded to the nearest double; booleans and bytes come out as 0
// to 255.
double binary_real(Fbx_Array_Type t, const char* p) {
    switch (t) {
    case Fbx_Array_Type::Float64: return element<double>(p);
    case Fbx_Array_Type::Float32: return element<float>(p);
    case Fbx_Array_Type::Int64: return double(element<int64_t>(p));
    case Fbx_Array_Type::Int32: return element<int32_t>(p);
    default: return static_cast<unsigned char>(*p);
    }
}

// Cuts off fractions, and turns a value that is not finite or too large into 0, where
// token_integer would refuse the array.
int64_t binary_integer(Fbx_Array_Type t, const char* p) {
    switch (t) {
    case Fbx_Array_Type::Float64:
    case Fbx_Array_Type::Float32: {
        const double d = binary_real(t, p);
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? int64_t(d) : 0;
    }
    case Fbx_Array_Type::Int64: return element<int64_t>(p);
    case Fbx_Array_Type::Int32: return element<int32_t>(p);
    default: return static_cast<unsigned char>(*p);
    }
}

// Keeps the low 32 bits, so "-1" becomes 4294967295.
bool token_word(std::string_view t, uint32_t& out) {
    int64_t v = 0;
    if (!token_integer(t, v)) return false;
    out = uint32_t(v);
    return true;
}

// Four-byte elements are taken as their bits: a stored float 1.0 gives 1065353216, not 1. The
// other types go through binary_integer and keep its low 32 bits.
uint32_t binary_word(Fbx_Array_Type t, const char* p) {
    switch (t) {
    case Fbx_Array_Type::Float32:
    case Fbx_Array_Type::Int32: return element<uint32_t>(p);
    default: return uint32_t(binary_integer(t, p));
    }
}

} // namespace

bool read_fbx_reals(const Fbx_Records& r, const Fbx_Array& a, std::vector<double>& out, std::string& error) {
    return read_numeric(r, a, out, error, binary_real, token_real);
}

bool read_fbx_integers(const Fbx_Records& r, const Fbx_Array& a, std::vector<int64_t>& out, std::string& error) {
    return read_numeric(r, a, out, error, binary_integer, token_integer);
}

bool read_fbx_words(const Fbx_Records& r, const Fbx_Array& a, std::vector<uint32_t>& out, std::string& error) {
    return read_numeric(r, a, out, error, binary_word, token_word);
}

// Returns raw bytes, from a long text straight out of the file or from an array with one-byte
// elements after unpacking. Wider elements and text lists are refused.
bool read_fbx_bytes(const Fbx_Records& r, const Fbx_Array& a, std::string& out, std::string& error) {
    try {
        out.clear();
        if (a.type == Fbx_Array_Type::Bytes) return read_stored(r, a, out, error);
        if (a.type == Fbx_Array_Type::Numbers || element_size(a.type) != 1) {
            error = "an array of numbers is not a text";
            return false;
        }
        return unpacked(r, a, out, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory while reading an array";
        return false;
    }
}

} // namespace fbxsdk
