// The scene file check before the import library.
//
// [SECTION] Reading
// [SECTION] Node tree
// [SECTION] FBX text
// [SECTION] FBX binary
// [SECTION] OBJ
// [SECTION] Entry points

#include "fbxsdk/scene_check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

namespace fbxsdk {

namespace {

// [SECTION] Reading

// Sequential reads through a 1 MiB window, with jumps; the file is never
// held whole.
struct Byte_Source {
    int fd = -1;
    std::vector<char> window = std::vector<char>(size_t(1) << 20);
    uint64_t window_start = 0; // file offset of window[0]
    size_t window_length = 0;
    uint64_t offset = 0; // next byte to read
    bool failed = false; // a read error (not the end of the file)

    // The next byte, or -1 at the end of the file or after an error.
    int next() {
        if (offset < window_start || offset >= window_start + window_length) {
            if (!fill()) return -1;
        }
        return static_cast<unsigned char>(window[size_t(offset++ - window_start)]);
    }

    bool fill() {
        window_start = offset;
        window_length = 0;
        for (;;) {
            const ssize_t n = ::pread(fd, window.data(), window.size(), off_t(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) return false;
            window_length = size_t(n);
            return true;
        }
    }

    // Exactly `n` bytes into `out`; false at the end of the file.
    bool read(void* out, size_t n) {
        char* p = static_cast<char*>(out);
        for (size_t i = 0; i < n; i++) {
            const int c = next();
            if (c < 0) return false;
            p[i] = char(c);
        }
        return true;
    }

    void seek(uint64_t to) { offset = to; }
};

uint64_t little_endian(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// [SECTION] Node tree

// The "OO" links between models as the library follows them: from the root
// (id 0) to each model linked under it, and on from every model converted to
// the models linked under that one, once per link.
struct Node_Tree {
    std::unordered_map<uint64_t, bool> objects; // id -> the object is a model (a later entry of an id wins)
    std::vector<std::pair<uint64_t, uint64_t>> links; // (child, parent)
};

// Depth, node count and cycles of the tree, without recursion: a depth-first
// pass from the root orders the models reachable from it (and finds a model
// that is its own ancestor); the counts then flow from parents to children
// in that order.
void measure_tree(const Node_Tree& tree, const Scene_Limits& limits, Scene_File_Facts& out) {
    std::unordered_map<uint64_t, uint32_t> index{{0, 0}}; // id -> dense index; the root is 0
    std::vector<uint64_t> ids{0};
    auto dense = [&](uint64_t id) {
        const auto [it, fresh] = index.emplace(id, uint32_t(ids.size()));
        if (fresh) ids.push_back(id);
        return it->second;
    };
    // Links whose child is a model and whose parent is the root or a model,
    // grouped by parent (counting sort), so each model's children are one run.
    std::vector<std::pair<uint32_t, uint32_t>> edges; // (parent, child)
    edges.reserve(tree.links.size());
    for (const auto& [child, parent] : tree.links) {
        const auto c = tree.objects.find(child);
        if (c == tree.objects.end() || !c->second) continue;
        if (parent != 0) {
            const auto p = tree.objects.find(parent);
            if (p == tree.objects.end() || !p->second) continue;
        }
        edges.push_back({dense(parent), dense(child)});
    }
    const size_t n = ids.size();
    std::vector<uint32_t> first(n + 1, 0);
    for (const auto& e : edges) first[e.first + 1]++;
    for (size_t i = 0; i < n; i++) first[i + 1] += first[i];
    std::vector<uint32_t> children(edges.size());
    {
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (const auto& e : edges) children[fill[e.first]++] = e.second;
    }

    // 0 unseen, 1 on the current path, 2 done.
    std::vector<uint8_t> state(n, 0);
    std::vector<uint32_t> order; // reverse of the finishing order: parents before children
    order.reserve(n);
    struct Visit {
        uint32_t node;
        uint32_t next; // position in `children`
    };
    std::vector<Visit> stack{{0, first[0]}};
    state[0] = 1;
    while (!stack.empty()) {
        Visit& v = stack.back();
        if (v.next < first[v.node + 1]) {
            const uint32_t child = children[v.next++];
            if (state[child] == 1) {
                out.cycle = true;
                return;
            }
            if (state[child] == 0) {
                state[child] = 1;
                stack.push_back({child, first[child]});
            }
            continue;
        }
        state[v.node] = 2;
        order.push_back(v.node);
        stack.pop_back();
    }
    std::reverse(order.begin(), order.end());

    const int64_t cap = limits.nodes + 1;
    std::vector<int64_t> paths(n, 0), depth(n, 0);
    paths[0] = 1;
    for (uint32_t u : order) {
        for (uint32_t k = first[u]; k < first[u + 1]; k++) {
            const uint32_t v = children[k];
            paths[v] = std::min(cap, paths[v] + paths[u]);
            depth[v] = std::max(depth[v], depth[u] + 1);
        }
    }
    for (uint32_t u : order) {
        if (u == 0) continue;
        out.nodes = std::min(cap, out.nodes + paths[u]);
        out.node_depth = std::max(out.node_depth, depth[u]);
    }
}

// An id as the library reads a text token: its leading decimal digits (none:
// 0; a quoted token starts with its quote, so it reads as 0 too).
uint64_t text_id(std::string_view token, bool quoted) {
    if (quoted) return 0;
    uint64_t v = 0;
    for (char ch : token) {
        if (ch < '0' || ch > '9') break;
        v = v * 10 + uint64_t(ch - '0');
    }
    return v;
}

// [SECTION] FBX text

// The tokens of the text as the library's tokenizer makes them, fed to a
// small reader of the two top-level scopes that matter.
struct Text_Reader {
    Text_Reader(Scene_File_Facts& f, Node_Tree& t) : facts(f), tree(t) {}
    Scene_File_Facts& facts;
    Node_Tree& tree;

    enum class Scope { Other, Objects, Connections };
    int64_t depth = 0;
    Scope scope = Scope::Other; // the top-level scope being read (depth >= 1)
    std::string top_key;        // the last key at depth 0

    // The entry being read directly inside `scope`: its key and first values.
    std::string entry_key;
    std::string values[3];
    bool quoted[3] = {};
    int value_count = 0;
    bool in_entry = false;

    void commit() {
        if (!in_entry) return;
        in_entry = false;
        if (scope == Scope::Objects && value_count >= 1) {
            tree.objects[text_id(values[0], quoted[0])] = entry_key == "Model";
            if (entry_key == "Model") facts.models++;
        } else if (scope == Scope::Connections && entry_key == "C" && value_count >= 3 && quoted[0] && values[0] == "OO") {
            tree.links.push_back({text_id(values[1], quoted[1]), text_id(values[2], quoted[2])});
        }
    }

    void key(std::string_view text) {
        if (depth == 0) top_key = text;
        if (depth != 1) return;
        commit();
        in_entry = true;
        entry_key = text;
        value_count = 0;
    }

    void data(std::string_view text, bool is_quoted) {
        if (depth != 1 || !in_entry || value_count >= 3) return;
        values[value_count] = text;
        quoted[value_count] = is_quoted;
        value_count++;
    }

    void open() {
        if (depth == 1) commit();
        if (depth == 0) scope = top_key == "Objects" ? Scope::Objects : top_key == "Connections" ? Scope::Connections : Scope::Other;
        depth++;
        facts.record_nesting = std::max(facts.record_nesting, depth);
    }

    void close() {
        if (depth == 1) commit();
        if (depth > 0) depth--;
    }
};

bool line_end(int c) { return c == '\r' || c == '\n' || c == '\f'; }
bool blank(int c) { return c == ' ' || c == '\t' || line_end(c); }

void scan_fbx_text(Byte_Source& in, const Scene_Limits& limits, Scene_File_Facts& facts, Node_Tree& tree) {
    Text_Reader r(facts, tree);
    // Only short tokens matter (keys, ids, "OO"); longer ones are kept cut
    // short, which changes none of them.
    constexpr size_t kept = 64;
    std::string token;
    bool pending = false, comment = false, in_quotes = false;
    auto flush = [&] {
        if (pending) r.data(token, false);
        pending = false;
        token.clear();
    };
    for (int c = in.next(); c > 0; c = in.next()) {
        if (line_end(c)) comment = false;
        if (comment) continue;
        if (in_quotes) {
            if (c == '"') {
                in_quotes = false;
                r.data(token, true);
                token.clear();
            } else if (token.size() < kept) {
                token.push_back(char(c));
            }
            continue;
        }
        switch (c) {
        case '"':
            flush();
            in_quotes = true;
            continue;
        case ';':
            flush();
            comment = true;
            continue;
        case '{':
            flush();
            r.open();
            if (facts.record_nesting > limits.record_nesting) return;
            continue;
        case '}':
            flush();
            r.close();
            continue;
        case ',': flush(); continue;
        case ':':
            if (pending) r.key(token);
            pending = false;
            token.clear();
            continue;
        default: break;
        }
        if (blank(c)) {
            flush();
        } else {
            if (token.size() < kept) token.push_back(char(c));
            pending = true;
        }
    }
    flush();
    r.close();
    while (r.depth > 0) r.close();
}

// [SECTION] FBX binary

// The record headers of the binary layout, read without recursion: a stack
// holds the end offsets of the records still open.
bool scan_fbx_binary(Byte_Source& in, uint64_t file_size, const Scene_Limits& limits, Scene_File_Facts& facts,
                     Node_Tree& tree, std::string& error) {
    unsigned char header[27];
    in.seek(0);
    if (!in.read(header, sizeof header)) {
        error = "the FBX file is too short";
        return false;
    }
    const uint64_t version = little_endian(header + 23, 4);
    const bool wide = version >= 7500;
    const size_t word = wide ? 8 : 4;

    enum class Scope { Other, Objects, Connections };
    struct Open_Record {
        uint64_t end;
        Scope scope;
    };
    std::vector<Open_Record> open;
    uint64_t at = sizeof header;
    while (at < file_size) {
        while (!open.empty() && at >= open.back().end) open.pop_back();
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
        const uint64_t properties_at = names_at + name_length;
        if (end <= at || end > file_size || properties_at > end || length > end - properties_at) {
            error = "the FBX file's records are broken (a record at byte " + std::to_string(at) + " ends outside its file)";
            return false;
        }
        char name[256];
        if (!in.read(name, name_length)) break;
        const std::string_view key(name, name_length);
        const Scope parent = open.empty() ? Scope::Other : open.back().scope;
        const size_t level = open.size();
        // A record counts as a level of its own, as a braced scope does in text.
        facts.record_nesting = std::max(facts.record_nesting, int64_t(level + 1));
        if (facts.record_nesting > limits.record_nesting) return true;

        // The first properties of an entry directly inside "Objects" or
        // "Connections": an id ('L'), or a string ('S') and two ids.
        if (level == 1 && parent != Scope::Other) {
            struct Value {
                char type = 0;
                uint64_t id = 0;
                char text[3] = {};
                uint64_t text_length = 0;
            };
            Value v[3];
            const uint64_t wanted = std::min<uint64_t>(count, 3);
            uint64_t p = properties_at;
            for (uint64_t k = 0; k < wanted; k++) {
                in.seek(p);
                unsigned char t = 0;
                if (p >= properties_at + length || !in.read(&t, 1)) break;
                v[k].type = char(t);
                unsigned char b[12];
                uint64_t size = 0;
                switch (t) {
                case 'Y': size = 2; break;
                case 'C': size = 1; break;
                case 'I':
                case 'F': size = 4; break;
                case 'D':
                case 'L': size = 8; break;
                case 'R':
                case 'S':
                    if (!in.read(b, 4)) break;
                    v[k].text_length = little_endian(b, 4);
                    size = v[k].text_length;
                    p += 4;
                    break;
                case 'f':
                case 'd':
                case 'l':
                case 'i':
                case 'c':
                    if (!in.read(b, 12)) break;
                    size = little_endian(b + 8, 4);
                    p += 12;
                    break;
                default: size = length; break; // unknown: the rest of the list
                }
                if (t == 'L' && in.read(b, 8)) v[k].id = little_endian(b, 8);
                if (t == 'S') in.read(v[k].text, size_t(std::min<uint64_t>(size, sizeof v[k].text)));
                p += 1 + size;
            }
            if (parent == Scope::Objects && count >= 1) {
                const bool model = key == "Model";
                tree.objects[v[0].type == 'L' ? v[0].id : 0] = model;
                if (model) facts.models++;
            } else if (parent == Scope::Connections && key == "C" && count >= 3 && v[0].type == 'S' &&
                       v[0].text_length == 2 && v[0].text[0] == 'O' && v[0].text[1] == 'O') {
                tree.links.push_back({v[1].type == 'L' ? v[1].id : 0, v[2].type == 'L' ? v[2].id : 0});
            }
        }

        const uint64_t nested_at = properties_at + length;
        if (nested_at < end) {
            Scope scope = Scope::Other;
            if (level == 0) scope = key == "Objects" ? Scope::Objects : key == "Connections" ? Scope::Connections : Scope::Other;
            open.push_back({end, scope});
            at = nested_at;
        } else {
            at = end;
        }
    }
    if (in.failed) {
        error = "the file could not be read";
        return false;
    }
    return true;
}

// [SECTION] OBJ

// Statements are the first word of a line after blanks.
void scan_obj(Byte_Source& in, const Scene_Limits& limits, Scene_File_Facts& facts) {
    constexpr uint64_t long_comment = 4096; // shorter comments cost the library nothing worth hiding
    uint64_t line_start = 0;
    bool at_start = true; // only blanks so far on this line
    bool comment = false;
    std::string word;
    bool word_done = false;
    auto end_line = [&](uint64_t line_end_at) {
        if (comment && line_end_at - line_start > long_comment) facts.hidden.push_back({line_start + 1, line_end_at - 2});
        if (!word_done && !word.empty()) word_done = true;
        if (word_done) {
            if (word == "o") facts.obj_objects++;
            if (word == "o" || word == "g" || word == "usemtl") facts.nodes = std::min(limits.nodes + 1, facts.nodes + 1);
        }
        comment = false;
        at_start = true;
        word.clear();
        word_done = false;
    };
    for (int c = in.next(); c >= 0; c = in.next()) {
        if (c == '\n') {
            end_line(in.offset - 1);
            line_start = in.offset;
            if (facts.obj_objects > limits.obj_objects || facts.nodes > limits.nodes) return;
            continue;
        }
        if (comment || word_done) continue;
        if (at_start && (c == ' ' || c == '\t')) {
            line_start = in.offset; // a comment's '#' may follow blanks
            continue;
        }
        if (at_start && c == '#') {
            comment = true;
            at_start = false;
            continue;
        }
        at_start = false;
        if (c == ' ' || c == '\t' || c == '\r') {
            word_done = true;
        } else if (word.size() < 8) {
            word.push_back(char(c));
        } else {
            word_done = true; // longer than any statement counted here
            word.clear();
        }
    }
    end_line(in.offset);
}

} // namespace

// [SECTION] Entry points

bool scan_scene_file(int fd, bool obj, Scene_File_Facts& out, std::string& error, const Scene_Limits& limits) {
    out = Scene_File_Facts{};
    error.clear();
    try {
        Byte_Source in;
        in.fd = fd;
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size < 0) {
            error = "the file could not be read";
            return false;
        }
        if (obj) {
            out.kind = Scene_File_Kind::Obj;
            scan_obj(in, limits, out);
        } else {
            char magic[18] = {};
            const bool binary = in.read(magic, sizeof magic) && std::memcmp(magic, "Kaydara FBX Binary", 18) == 0;
            Node_Tree tree;
            if (binary) {
                out.kind = Scene_File_Kind::Fbx_Binary;
                if (!scan_fbx_binary(in, uint64_t(size), limits, out, tree, error)) return false;
            } else {
                out.kind = Scene_File_Kind::Fbx_Ascii;
                in.seek(0);
                scan_fbx_text(in, limits, out, tree);
            }
            if (out.record_nesting <= limits.record_nesting) measure_tree(tree, limits, out);
        }
        if (in.failed) {
            error = "the file could not be read";
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory while checking the file";
        return false;
    }
    return true;
}

std::string scene_limit_refusal(const Scene_File_Facts& f, const Scene_Limits& limits) {
    const auto n = [](int64_t v) { return std::to_string(v); };
    if (f.record_nesting > limits.record_nesting)
        return "the file nests its records more than " + n(limits.record_nesting) + " levels deep (at least " +
               n(f.record_nesting) + "); at most " + n(limits.record_nesting) + " are read";
    if (f.cycle) return "the file's node tree is broken: a node is linked under one of its own children";
    if (f.node_depth > limits.node_depth)
        return "the scene's node tree is " + n(f.node_depth) + " levels deep; at most " + n(limits.node_depth) +
               " levels are read";
    if (f.obj_objects > limits.obj_objects)
        return "the file has more than " + n(limits.obj_objects) + " objects (\"o\" statements); at most " +
               n(limits.obj_objects) + " are read";
    if (f.nodes > limits.nodes)
        return "the scene has more than " + n(limits.nodes) + " nodes; at most " + n(limits.nodes) + " are read";
    return {};
}

} // namespace fbxsdk
