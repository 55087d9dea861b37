// The binary FBX layout of the fixture writer's text: the text is read back
// into its records and each value written with the type the format's own
// writers give it.

#include "fixture_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fixture {

namespace {

// The quoted flag keeps the string "1" apart from the number 1, which the writer stores as
// different property types.
struct Token {
    std::string text;
    bool quoted = false;
};

struct Element {
    std::string key;
    std::vector<Token> values;
    std::vector<Element> children;
    bool scope = false; // the text gave it braces (empty or not)
};

// The fixture writer's text as records: keys, comma-separated values,
// braces, ';' comments. No escapes, as in the format.
struct Text_Parser {
    // Held by reference, so the text must outlive the parser.
    const std::string& s;
    size_t i = 0;

    void skip() {
        while (i < s.size()) {
            const char c = s[i];
            if (c == ';') {
                while (i < s.size() && s[i] != '\n') i++;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
                i++;
            } else {
                break;
            }
        }
    }

    // Expects i to be on a character of the text, as callers check for the end first. Quoted text
    // is taken whole, so commas, braces and colons inside it do not split it.
    Token token() {
        Token t;
        if (s[i] == '"') {
            const size_t end = s.find('"', i + 1);
            t.text = s.substr(i + 1, end - i - 1);
            t.quoted = true;
            i = end + 1;
            return t;
        }
        const size_t start = i;
        while (i < s.size() && std::strchr(" \t\r\n,{}:;\"", s[i]) == nullptr) i++;
        t.text = s.substr(start, i - start);
        return t;
    }

    // Elements until a closing brace or the end.
    std::vector<Element> elements() {
        std::vector<Element> out;
        for (;;) {
            skip();
            if (i >= s.size()) return out;
            if (s[i] == '}') {
                i++;
                return out;
            }
            Element e;
            e.key = token().text;
            if (i < s.size() && s[i] == ':') i++;
            for (;;) {
                // Values run to the end of the line, a brace or the next key.
                while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) i++;
                // A closing brace is left unread so that the loop above ends the enclosing level
                // with it. A line break ends the list even after a comma, so all values of a key
                // must stand on one line.
                if (i >= s.size() || s[i] == '\n' || s[i] == '\r' || s[i] == '}' || s[i] == ';') break;
                if (s[i] == '{') {
                    i++;
                    e.scope = true;
                    // The nested call reads past its own closing brace, so this level carries on
                    // right after the block.
                    e.children = elements();
                    break;
                }
                e.values.push_back(token());
            }
            out.push_back(std::move(e));
        }
    }
};

void put(std::string& out, uint64_t v, int bytes) {
    for (int k = 0; k < bytes; k++) out.push_back(char((v >> (8 * k)) & 0xff));
}

// Looks at the first character only, which is enough to tell numbers from bare flag words such as
// Y or T.
bool numeric_word(const std::string& t) {
    return !t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+' || t[0] == '.');
}

// A point, an exponent, or the letters of "inf" and "nan" mark a real number: "10" counts as an
// integer, "1e1" and "10." as reals.
bool real_text(const std::string& t) { return t.find_first_of(".eEni") != std::string::npos; }

// "Model::Box" as binary files name objects: "Box\0\x01Model".
std::string binary_name(const std::string& name) {
    const size_t mark = name.find("::");
    if (mark == std::string::npos) return name;
    // The explicit length 2 is needed because the separator starts with a zero byte, which would
    // otherwise end the literal at once.
    return name.substr(mark + 2) + std::string("\0\x01", 2) + name.substr(0, mark);
}

// The element type follows from the key alone, not from how the numbers are spelled: whole numbers
// under an unlisted key are still stored as doubles.
char array_type(const std::string& key) {
    for (const char* k : {"PolygonVertexIndex", "Indexes", "Materials", "KeyAttrFlags", "KeyAttrRefCount", "UVIndex",
                          "Edges", "NormalsIndex", "ColorIndex"})
        if (key == k) return 'i';
    if (key == "KeyTime") return 'l';
    if (key == "KeyValueFloat" || key == "KeyAttrDataFloat") return 'f';
    return 'd';
}

// Appends records to out, which must already hold the file header when the first record is
// written, because end offsets are positions counted from the start of out.
struct Binary_Writer {
    const Fbx_Binary_Options& options;
    bool wide;
    std::string out;

    // Width of the three header fields of a record. String and array lengths stay at 4 bytes in
    // both layouts.
    size_t word() const { return wide ? 8 : 4; }

    void scalar(char type, const std::string& text) {
        out.push_back(type);
        switch (type) {
        case 'L': put(out, uint64_t(std::stoll(text)), 8); break;
        // The casts keep the two's complement bits, so -1 is written as four FF bytes.
        case 'I': put(out, uint64_t(uint32_t(int32_t(std::stol(text)))), 4); break;
        case 'C': out.push_back(char(text == "Y" || text == "T" || text == "1" ? 1 : 0)); break;
        case 'D': {
            const double d = std::stod(text);
            uint64_t bits = 0;
            std::memcpy(&bits, &d, 8);
            put(out, bits, 8);
            break;
        }
        default: throw std::logic_error("no scalar type " + std::string(1, type));
        }
    }

    void string(const std::string& text) {
        out.push_back('S');
        put(out, text.size(), 4);
        out += text;
    }

    void array(const std::string& key, const std::vector<Token>& values) {
        Fbx_Binary_Array a;
        a.type = array_type(key);
        a.count = uint32_t(values.size());
        for (size_t k = 0; k < values.size(); k++) {
            const std::string& t = values[k].text;
            switch (a.type) {
            case 'i': put(a.data, uint64_t(uint32_t(int32_t(std::stoll(t)))), 4); break;
            case 'l': put(a.data, uint64_t(std::stoll(t)), 8); break;
            case 'f': {
                uint32_t bits = 0;
                // The packed tangent weights and velocities (the last two
                // of each key's four, written as integers) are stored as
                // the bits they hold.
                if (key == "KeyAttrDataFloat" && k % 4 >= 2 && !real_text(t)) {
                    bits = uint32_t(std::stoll(t));
                } else {
                    const float f = std::stof(t);
                    std::memcpy(&bits, &f, 4);
                }
                put(a.data, bits, 4);
                break;
            }
            default: {
                const double d = std::stod(t);
                uint64_t bits = 0;
                std::memcpy(&bits, &d, 8);
                put(a.data, bits, 8);
            }
            }
        }
        if (options.compress_arrays) {
            // The buffer starts at zlib's upper bound for this input; compress2 then sets size to
            // the bytes really used, and the resize below cuts off the rest. The element count
            // stays that of the unpacked values.
            uLongf size = compressBound(uLong(a.data.size()));
            std::string packed(size, '\0');
            compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(a.data.data()),
                      uLong(a.data.size()), 1);
            packed.resize(size);
            a.data = std::move(packed);
            a.encoding = 1;
        }
        // Runs after packing and before any byte is written, so the fields below are taken from
        // whatever the array holds once the hook returns.
        if (options.adjust_array) options.adjust_array(key, a);
        out.push_back(a.type);
        put(out, a.count, 4);
        put(out, a.encoding, 4);
        put(out, a.data.size(), 4);
        out += a.data;
    }

    // The properties of `e`, typed by where it stands.
    std::string properties(const Element& e, const std::vector<std::string>& path, int& count) {
        std::string saved;
        // Puts an empty buffer in place of out, so that scalar, string and array collect this
        // element's properties alone. The caller needs their byte length for the record header.
        // The second swap at the end restores out and leaves the properties in saved.
        std::swap(saved, out);
        count = 0;
        const std::string parent = path.empty() ? "" : path.back();
        // A lone "*N" marks an array. N itself is not used: the count comes from the values listed
        // under the child "a", and the whole array is one property.
        const bool is_array = e.values.size() == 1 && !e.values[0].quoted && e.values[0].text.starts_with('*');
        if (is_array) {
            std::vector<Token> listed;
            for (const Element& c : e.children)
                if (c.key == "a") listed.insert(listed.end(), c.values.begin(), c.values.end());
            array(e.key, listed);
            count = 1;
        } else {
            const bool object = path.size() == 1 && path[0] == "Objects";
            const bool connection = parent == "Connections" && e.key == "C";
            const std::string p_type = e.key == "P" && e.values.size() > 1 ? e.values[1].text : "";
            for (size_t k = 0; k < e.values.size(); k++) {
                const Token& t = e.values[k];
                count++;
                if (t.quoted) {
                    // The object's name: its second value, or its first
                    // where it has no id (FBX 6).
                    string(object && k <= 1 ? binary_name(t.text) : t.text);
                    continue;
                }
                if (!numeric_word(t.text)) {
                    scalar('C', t.text);
                    continue;
                }
                char type = real_text(t.text) ? 'D' : 'I';
                // Object ids and both ends of a connection take 64 bits even when the number is
                // small. Value 0 of a connection is its kind, so the ids are values 1 and 2.
                if ((object && k == 0) || (connection && (k == 1 || k == 2)) || e.key == "Node") type = 'L';
                // The first four values of a "P" describe the property and its data starts at
                // index 4. There the declared type decides, not the spelling: a vector written as
                // 1, 2, 3 becomes three doubles, while a "KTime" of 0 becomes a 64-bit integer.
                if (e.key == "P" && k >= 4) {
                    if (p_type == "KTime" || p_type == "ULongLong") type = 'L';
                    else if (p_type == "int" || p_type == "enum" || p_type == "bool" || p_type == "Integer" ||
                             p_type == "Bool" || p_type == "Enum")
                        type = 'I';
                    else type = 'D';
                }
                // Comes last so that it overrides the choices above: a whole number such as 0
                // under "DeformPercent" is still stored as a double.
                for (const char* k2 : {"Default", "DeformPercent", "Link_DeformAcuracy", "Position", "Up", "LookAt"})
                    if (e.key == k2) type = 'D';
                scalar(type, t.text);
            }
        }
        std::swap(saved, out);
        return saved;
    }

    // Reserves a zeroed header, writes key, properties and children, then fills the header in,
    // since the end offset is known only then. In the narrow layout a record at offset 27 with a
    // one-letter key and one 'I' property ends at 27 + 13 + 1 + 5 = 46.
    void record(const Element& e, std::vector<std::string>& path) {
        const size_t start = out.size();
        out.append(3 * word() + 1, '\0');
        // The key length has a single byte, so a key can have at most 255 characters.
        out.replace(start + 3 * word(), 1, 1, char(e.key.size()));
        out += e.key;
        int count = 0;
        const std::string props = properties(e, path, count);
        out += props;
        const bool is_array = e.values.size() == 1 && !e.values[0].quoted && e.values[0].text.starts_with('*');
        // An array's braces were already written as a property and must not appear again as child
        // records. Any other braces, even empty ones, end with an all-zero header that closes the
        // list of children.
        if (e.scope && !is_array) {
            path.push_back(e.key);
            for (const Element& c : e.children) record(c, path);
            path.pop_back();
            out.append(3 * word() + 1, '\0');
        }
        std::string header;
        put(header, out.size(), int(word()));
        put(header, uint64_t(count), int(word()));
        put(header, props.size(), int(word()));
        // Replaces exactly as many bytes as it writes, so nothing after it moves and the offsets
        // already stored in child records stay right.
        out.replace(start, header.size(), header);
    }
};

} // namespace

std::string fbx_binary_from_text(const std::string& text, const Fbx_Binary_Options& options) {
    Text_Parser parser{text};
    const std::vector<Element> top = parser.elements();
    // From version 7500 on, record headers use 8-byte fields instead of 4-byte ones.
    Binary_Writer w{options, options.version >= 7500, {}};
    // The length is given because the signature contains zero bytes; with the 4-byte version after
    // it, the first record starts at offset 27.
    w.out = std::string("Kaydara FBX Binary  \0\x1a\0", 23);
    put(w.out, uint64_t(options.version), 4);
    std::vector<std::string> path;
    for (const Element& e : top) {
        // The text's own version line is the header's in binary.
        if (e.key == "FBXHeaderExtension") {
            Element copy = e;
            // Left unquoted so that the version is stored as a 32-bit integer, matching the number
            // in the file header.
            for (Element& c : copy.children)
                if (c.key == "FBXVersion") c.values = {{std::to_string(options.version), false}};
            w.record(copy, path);
            continue;
        }
        w.record(e, path);
    }
    // The top level is closed by an all-zero header, just like a nested list: 13 bytes, or 25 in
    // the wide layout.
    w.out.append(3 * w.word() + 1, '\0');
    return w.out;
}

std::string fbx_binary(const Fbx_Scene& scene, const Fbx_Binary_Options& options) {
    return fbx_binary_from_text(fbx_ascii(scene), options);
}

} // namespace fixture
