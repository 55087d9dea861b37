// The point-cache readers: PC2 and the Maya cache.
//
// [SECTION] Files
// [SECTION] Names
// [SECTION] PC2
// [SECTION] XML description
// [SECTION] IFF data
// [SECTION] Maya cache
// [SECTION] Entry points

#include "fbxsdk/vertex_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/platform.h"

namespace fbxsdk {

namespace {

// [SECTION] Files

struct Cache_File {
    // -1 means no file is held; close_cache_file puts a closed record back to this state.
    int fd = -1;
    uint64_t size = 0;
};

// Puts paths and names in double quotes for the messages; nothing inside the text is escaped.
std::string quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

// Opens a cache file as a regular file only; false with `why` naming it.
bool open_cache_file(const std::string& path, Cache_File& out, std::string& why) {
    // On success the descriptor belongs to the caller, who must end with close_cache_file or
    // refuse_file, or hand it on as read_sample does. On failure nothing stays open and `out` is
    // untouched.
    std::string reason;
    const int fd = platform::open_regular_file(path, &reason);
    if (fd < 0) {
        why = "the cache file " + quoted(path) + " cannot be read: " + reason;
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        // The message is built before the close, because ::close may change errno.
        why = "the cache file " + quoted(path) + " cannot be read: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    out = {fd, uint64_t(st.st_size)};
    return true;
}

// Resetting the record makes a second call do nothing, so the same descriptor number is not closed
// twice after the system has given it to another file.
void close_cache_file(Cache_File& f) {
    if (f.fd >= 0) ::close(f.fd);
    f = {};
}

// A refusal of an open file: `why` names it ("<kind> "<path>" <fault>"), and
// the file is closed. Always false.
bool refuse_file(Cache_File& f, std::string_view kind, std::string_view path, const std::string& fault,
                 std::string& why) {
    // `path` and `fault` are used before the close, and the constant false lets callers write
    // "return refuse_file(...)" as their only exit step.
    why = std::string(kind) + " " + quoted(path) + " " + fault;
    close_cache_file(f);
    return false;
}

// Exactly `n` bytes at `offset`; false when the file ends first or a read fails.
bool read_at(int fd, uint64_t offset, void* out, size_t n) {
    // pread may deliver fewer bytes than asked, so the loop moves pointer, offset and remainder on
    // together until all `n` are in. An interrupted call is repeated; a result of 0 is the end of
    // the file and fails. Asking for 0 bytes succeeds without a read. The descriptor's own
    // position plays no part, so calls may come in any order of offsets.
    char* p = static_cast<char*>(out);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
        offset += uint64_t(got);
    }
    return true;
}

// Works on bytes, so the result does not depend on the machine's own byte order: 00 00 01 02 gives
// 258. `n` may be at most 8, beyond which the first bytes would be shifted out.
uint64_t big_endian(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v = (v << 8) | p[i];
    return v;
}

// The same from the last byte down: 02 01 00 00 gives 258. The loop tests `i` before lowering it,
// so the unsigned index stops at 0 instead of wrapping.
uint64_t little_endian(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// Bytes a value of the type takes, and scalars a value holds.
size_t value_bytes(Cache_Value_Type t) {
    // The sizes on disk: three 4-byte or three 8-byte floats for the vector types, one for the
    // others. Dividing by value_scalars gives the bytes of one scalar, as read_sample does. A new
    // type needs its case both here and in value_scalars, or sample offsets and lengths stop
    // agreeing.
    switch (t) {
    case Cache_Value_Type::Float_Vector: return 12;
    case Cache_Value_Type::Double_Vector: return 24;
    case Cache_Value_Type::Float: return 4;
    case Cache_Value_Type::Double: return 8;
    }
    // Reached only by a value outside the enumeration; being nonzero, it keeps index_maya_file's
    // division by this result defined.
    return 4;
}

size_t value_scalars(Cache_Value_Type t) {
    return t == Cache_Value_Type::Float_Vector || t == Cache_Value_Type::Double_Vector ? 3 : 1;
}

// [SECTION] Names

std::string_view file_extension(std::string_view path) {
    // A dot counts only after the last separator of either kind: "take.1/cache" has no extension,
    // "take.1/cache.xml" has "xml". The dot itself is left out, and a path ending in a dot gives
    // the empty text as well. The view points into the caller's path.
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
    return path.substr(dot + 1);
}

// Compares without regard to case, through unsigned char because tolower is undefined for negative
// values, which a plain char above 127 can be.
bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A letter and a colon, as in "C:\caches\a.xml". cache_path_candidates drops such paths, since
// they name no place on this file system.
bool windows_drive_path(std::string_view p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// Returns a copy, so the result may outlive the text it was made from.
std::string with_slashes(std::string_view p) {
    std::string s(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// [SECTION] PC2

constexpr size_t pc2_header_bytes = 32;

// Reads only the header and works out from it where each sample lies; the points themselves are
// read later by read_sample, which opens the file again by its path. `fps` is the scene's rate and
// turns the header's frame numbers into seconds. `out` is filled only after the header has passed
// its checks.
bool open_pc2(const std::string& path, double fps, Vertex_Cache& out, std::string& why) {
    Cache_File f;
    if (!open_cache_file(path, f, why)) return false;
    unsigned char h[pc2_header_bytes];
    const uint64_t file_size = f.size;
    const bool read = file_size >= pc2_header_bytes && read_at(f.fd, 0, h, sizeof h);
    // Closed at once whether or not the read succeeded, so the returns below have nothing to
    // release.
    close_cache_file(f);
    // `read` is tested first because `h` is uninitialised when the file is too short. The
    // comparison covers 12 bytes, so the zero after the 11 letters must be there too.
    if (!read || std::memcmp(h, "POINTCACHE2\0", 12) != 0) {
        why = "the point cache " + quoted(path) + " is not a PC2 file (it does not start with \"POINTCACHE2\")";
        return false;
    }
    // The fields are taken from fixed offsets as little-endian 32-bit values: point count at 16,
    // start frame at 20, frames per sample at 24, sample count at 28. Counts are read as signed,
    // so a value with the top bit set shows up as negative and is refused below.
    const int32_t points = int32_t(uint32_t(little_endian(h + 16, 4)));
    const float start_frame = std::bit_cast<float>(uint32_t(little_endian(h + 20, 4)));
    const float frames_per_sample = std::bit_cast<float>(uint32_t(little_endian(h + 24, 4)));
    const int32_t samples = int32_t(uint32_t(little_endian(h + 28, 4)));
    if (points < 0 || samples < 0) {
        why = "the point cache " + quoted(path) + " gives a negative point or sample count";
        return false;
    }
    // Written as !(x > 0) rather than x <= 0 so that NaN is refused too. A positive step also
    // means the sample times never decrease, which the binary search in read_cache_points relies
    // on; this reader does no sorting.
    if (!std::isfinite(start_frame) || !(frames_per_sample > 0) || !std::isfinite(frames_per_sample) || !(fps > 0)) {
        why = "the point cache " + quoted(path) + " has no usable frame timing (start frame " +
              std::to_string(start_frame) + ", " + std::to_string(frames_per_sample) + " frames per sample)";
        return false;
    }
    // Three 4-byte floats per point: 100 points make samples of 1200 bytes.
    const uint64_t sample_bytes = uint64_t(points) * 12;
    const uint64_t claimed = pc2_header_bytes + sample_bytes * uint64_t(samples); // below 2^67: no overflow in 64 bits
    if (claimed > file_size) {
        why = "the point cache " + quoted(path) + " claims " + std::to_string(samples) + " samples of " +
              std::to_string(points) + " points (" + std::to_string(claimed) + " bytes) but holds only " +
              std::to_string(file_size) + " bytes";
        return false;
    }
    out.format = Vertex_Cache_Format::Point_Cache_2;
    // The single file has index 0.
    out.files = {path};
    Cache_Channel channel;
    channel.samples.reserve(size_t(samples));
    for (int32_t k = 0; k < samples; k++) {
        Cache_Sample s;
        // With a start frame of 10, half a frame per sample and 24 fps, sample 4 lies at (10 + 4 *
        // 0.5) / 24 = 0.5 seconds. The sum is done in double so that late samples do not gather
        // float rounding.
        s.seconds = (double(start_frame) + double(k) * double(frames_per_sample)) / fps;
        // With 100 points sample 4 starts at 32 + 1200 * 4 = byte 4832.
        s.offset = pc2_header_bytes + sample_bytes * uint64_t(k);
        // Counted in scalars, not points, as everywhere in Cache_Sample; read_cache_points
        // compares it with three times its number of points.
        s.values = uint64_t(points) * 3;
        s.type = Cache_Value_Type::Float_Vector;
        channel.samples.push_back(s);
    }
    // The one channel has no name; cache_channel_index therefore answers 0 for any name asked of
    // this format.
    out.channels = {std::move(channel)};
    return true;
}

// [SECTION] XML description

struct Xml_Element {
    std::string name;
    // Kept in document order with entities already replaced; duplicates are kept, and attribute()
    // returns the first.
    std::vector<std::pair<std::string, std::string>> attributes;
};

// A missing attribute and an empty one look the same to the caller. The view points into `e` and
// must not outlive it.
std::string_view attribute(const Xml_Element& e, std::string_view name) {
    for (const auto& [key, value] : e.attributes)
        if (key == name) return value;
    return {};
}

// Bytes of 128 and above are accepted, so names in UTF-8 pass without being decoded.
bool xml_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           (static_cast<unsigned char>(c) & 0x80);
}

// Replaces the five named entities and numeric references below 128.
std::string xml_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const size_t semi = raw.find(';', i);
        // Without a semicolon the entity is empty, matches nothing below, and the '&' is kept as
        // plain text.
        const std::string_view entity =
            semi == std::string_view::npos ? std::string_view() : raw.substr(i + 1, semi - i - 1);
        static constexpr std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        // 0 stands for "not recognised"; a reference to character 0 is refused below, so the two
        // cannot be confused.
        char c = 0;
        for (const auto& [n, v] : named)
            if (entity == n) c = v;
        // "&#65;" and "&#x41;" both give 'A'. The end pointer must reach the end of the digits, so
        // "&#6z;" is not taken as 6, and "&#200;" is outside the range; both stay in the text as
        // written.
        if (!c && entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string digits(entity.substr(hex ? 2 : 1));
            char* end = nullptr;
            const long v = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
            if (!digits.empty() && end && !*end && v > 0 && v < 128) c = char(v);
        }
        // Only the '&' is copied here; the following characters are then copied by the ordinary
        // path, so an unknown entity comes out unchanged.
        if (!c) {
            out += '&';
            continue;
        }
        out += c;
        // The loop's own increment then steps past the semicolon.
        i = semi;
    }
    return out;
}

// The start tags of an XML text in document order (declarations, comments,
// end tags and text are passed over). False when a tag is not closed or an
// attribute is malformed.
bool xml_elements(std::string_view text, std::vector<Xml_Element>& out) {
    // `i` only moves forward, and each turn starts at the next '<'. Elements come out as one flat
    // list, since end tags are skipped and nesting is not recorded; read_maya_description needs
    // only names and attributes.
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        // Comments need their own search for "-->" because their text may contain '>', at which
        // the general skip below would stop too early.
        if (text.substr(i, 4) == "<!--") {
            const size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos) return false;
            i = end + 3;
            continue;
        }
        if (i + 1 < text.size() && (text[i + 1] == '?' || text[i + 1] == '!' || text[i + 1] == '/')) {
            const size_t end = text.find('>', i);
            if (end == std::string_view::npos) return false;
            i = end + 1;
            continue;
        }
        size_t p = i + 1;
        Xml_Element e;
        while (p < text.size() && xml_name_char(text[p])) e.name += text[p++];
        if (e.name.empty()) return false;
        // One attribute per turn, until '>' or "/>" ends the tag. Reaching the end of the text
        // anywhere in here is a failure, so an element is added only when its whole tag was read.
        for (;;) {
            while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) p++;
            if (p >= text.size()) return false;
            if (text[p] == '>' || text.substr(p, 2) == "/>") break;
            std::string key;
            while (p < text.size() && xml_name_char(text[p])) key += text[p++];
            while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) p++;
            if (key.empty() || p >= text.size() || text[p] != '=') return false;
            p++;
            while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) p++;
            if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return false;
            // The value runs to the same kind of quote that opened it, so the other kind, and a
            // '>', may stand inside it.
            const char quote = text[p++];
            const size_t close = text.find(quote, p);
            if (close == std::string_view::npos) return false;
            // The closing quote is looked for in the raw text and entities are replaced
            // afterwards, so a "&quot;" in a value does not end it.
            e.attributes.emplace_back(std::move(key), xml_text(text.substr(p, close - p)));
            p = close + 1;
        }
        out.push_back(std::move(e));
        // `p` is at the '>' or the '/', and the next search for '<' passes over it.
        i = p;
    }
    return true;
}

// Ticks a description may name: beyond any real cache (some 47,000 years),
// small enough that sums and differences of two never overflow.
constexpr int64_t max_ticks = int64_t(1) << 53;

// Sample times a one-file-per-frame description may name, over all channels.
constexpr int64_t max_frame_files = 1'000'000;

// A whole number of ticks written as decimal text (a sign allowed).
bool tick_number(std::string_view s, int64_t& out) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // strtoll needs a terminated string, which a view into a larger text does not give.
    const std::string t(s);
    // Empty text must be refused here, because strtoll would read it as 0 without an error.
    if (t.empty() || t.size() > 19) return false;
    char* end = nullptr;
    errno = 0;
    // The whole text must be used: "250" is accepted, "250a" and "2.5" leave `end` before the
    // terminator and fail. `out` is written only on success, so callers set their own fallback.
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno || !end || *end || v > max_ticks || v < -max_ticks) return false;
    out = v;
    return true;
}

// What a Maya cache description says.
struct Maya_Description {
    bool one_file = true;
    // Chooses the data files' extension (".mcx" or ".mc"), their group tag and their chunk header
    // layout, all together.
    bool wide = false; // "mcx": 64-bit IFF
    // 0 when the description gives none or it cannot be read; open_maya refuses that only for a
    // one-file-per-frame cache, which needs it for the file names.
    int64_t ticks_per_frame = 0;
    struct Channel {
        std::string name;
        bool regular = true;
        // `start` and `end` are both inclusive. They and `rate` matter only for one file per
        // frame; a single file carries its own times.
        int64_t rate = 0, start = 0, end = 0; // ticks
    };
    std::vector<Channel> channels;
};

bool read_maya_description(const std::string& path, Maya_Description& out, std::string& why) {
    Cache_File f;
    if (!open_cache_file(path, f, why)) return false;
    // For faults found while the file is open, since it also closes it. Once the text is in memory
    // the file is closed, and later faults only set `why`.
    const auto refuse = [&](const std::string& fault) {
        return refuse_file(f, "the cache description", path, fault, why);
    };
    // Tested before the text is allocated, so the file's size cannot ask for more memory than the
    // limit.
    if (f.size > max_cache_description_bytes)
        return refuse("holds " + std::to_string(f.size) + " bytes; a description of at most " +
                      std::to_string(max_cache_description_bytes >> 20) + " MB is read");
    std::string text(size_t(f.size), '\0');
    if (!read_at(f.fd, 0, text.data(), text.size())) return refuse("cannot be read to its end");
    close_cache_file(f);
    std::vector<Xml_Element> elements;
    if (!xml_elements(text, elements)) {
        why = "the cache description " + quoted(path) + " is not well-formed XML";
        return false;
    }
    // Declarations and comments are not elements, so the first entry is the document's outermost
    // tag.
    if (elements.empty() || elements.front().name != "Autodesk_Cache_File") {
        why = "the cache description " + quoted(path) + " is not a Maya cache description (no <Autodesk_Cache_File>)";
        return false;
    }
    // Set once a cacheType element has been accepted. Without it the defaults in `out` would pass
    // for something the file had said.
    bool typed = false;
    for (const Xml_Element& e : elements) {
        if (e.name == "cacheType") {
            const std::string_view type = attribute(e, "Type");
            if (type == "OneFile") out.one_file = true;
            else if (type == "OneFilePerFrame") out.one_file = false;
            else {
                why = "the cache description " + quoted(path) + " has the unknown cache type \"" + std::string(type) +
                      "\"";
                return false;
            }
            const std::string_view format = attribute(e, "Format");
            // A missing Format means the 32-bit layout, the same as "mcc".
            if (format == "mcx") out.wide = true;
            else if (format.empty() || format == "mcc") out.wide = false;
            else {
                why = "the cache description " + quoted(path) + " has the unknown data format \"" +
                      std::string(format) + "\"";
                return false;
            }
            typed = true;
        } else if (e.name == "cacheTimePerFrame") {
            // A bad value becomes 0 instead of an error here, because a one-file cache can be read
            // without it.
            if (!tick_number(attribute(e, "TimePerFrame"), out.ticks_per_frame)) out.ticks_per_frame = 0;
        } else if (e.name.size() > 7 && e.name.compare(0, 7, "channel") == 0 &&
                   std::all_of(e.name.begin() + 7, e.name.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            // Only "channel" followed by digits gets here: "channel0" and "channel12" do,
            // "channel" and "channelSet" do not.
            Maya_Description::Channel ch;
            ch.name = std::string(attribute(e, "ChannelName"));
            ch.regular = attribute(e, "SamplingType") != "Irregular";
            // Numbers that cannot be read become an unusable rate of 0, a start of 0, and an end
            // equal to the start. open_maya judges them, and only where the sample times come from
            // them. With a good rate, a channel that lacks just its end time names exactly one
            // sample.
            if (!tick_number(attribute(e, "SamplingRate"), ch.rate)) ch.rate = 0;
            if (!tick_number(attribute(e, "StartTime"), ch.start)) ch.start = 0;
            if (!tick_number(attribute(e, "EndTime"), ch.end)) ch.end = ch.start;
            out.channels.push_back(std::move(ch));
        }
    }
    if (!typed) {
        why = "the cache description " + quoted(path) + " names no cache type (<cacheType Type=...>)";
        return false;
    }
    return true;
}

// [SECTION] IFF data

// One chunk of an IFF file: its tag, where its data lies and where the next
// chunk of its group starts. A group ("FOR4", "FOR8") holds its type tag in
// its first four data bytes and its chunks after them.
struct Iff_Chunk {
    // The fifth byte stays zero, since read_chunk writes only four, so the tag can be used as a C
    // string in messages.
    char tag[5] = {};
    // `data` and `next` are offsets from the start of the file, also for chunks inside a group.
    uint64_t data = 0, size = 0, next = 0;
};

// The chunk at `at`, which must lie inside [at, end). Headers are the tag
// and a 32-bit size, or (wide) the tag, four zero bytes and a 64-bit size;
// data is padded to four (eight) bytes.
bool read_chunk(int fd, uint64_t at, uint64_t end, bool wide, Iff_Chunk& out) {
    const uint64_t header = wide ? 16 : 8;
    // `at > end` comes first because the unsigned difference would otherwise wrap to a huge number
    // and pass.
    if (at > end || end - at < header) return false;
    unsigned char h[16];
    if (!read_at(fd, at, h, size_t(header))) return false;
    std::memcpy(out.tag, h, 4);
    out.size = wide ? big_endian(h + 8, 8) : big_endian(h + 4, 4);
    out.data = at + header;
    // Compared with the room left instead of adding size to offset, since a 64-bit size from the
    // file could overflow the sum. The header is known to fit, so the difference cannot wrap.
    if (out.size > end - out.data) return false;
    const uint64_t align = wide ? 8 : 4;
    // The outer remainder keeps sizes that are already aligned: with an alignment of 4, size 10
    // gives 10 + 2 = 12, and size 12 gives 12 + 0.
    const uint64_t padded = out.size + (align - out.size % align) % align;
    // The last chunk may come without its padding, so the next position is held at the end. It
    // always lies at least one header past `at`, which keeps the callers' loops moving.
    out.next = std::min(end, out.data + padded);
    return true;
}

// Compares exactly four bytes and leaves `out` alone for an unknown tag, which index_maya_file
// then skips as a chunk it has no use for.
bool value_type_of(const char* tag, Cache_Value_Type& out) {
    static constexpr std::pair<const char*, Cache_Value_Type> tags[] = {{"FVCA", Cache_Value_Type::Float_Vector},
                                                                        {"DVCA", Cache_Value_Type::Double_Vector},
                                                                        {"FBCA", Cache_Value_Type::Float},
                                                                        {"DBLA", Cache_Value_Type::Double}};
    for (const auto& [t, v] : tags)
        if (std::memcmp(tag, t, 4) == 0) {
            out = v;
            return true;
        }
    return false;
}

// A 4- or 8-byte big-endian integer chunk.
bool integer_chunk(int fd, const Iff_Chunk& c, int64_t& out) {
    unsigned char v[8];
    // The size is checked before the read, so no more than the 8 bytes of `v` are written.
    if ((c.size != 4 && c.size != 8) || !read_at(fd, c.data, v, size_t(c.size))) return false;
    // The 4-byte form goes through int32_t to keep its sign: FF FF FF FF is -1, not 4294967295.
    out = c.size == 4 ? int64_t(int32_t(uint32_t(big_endian(v, 4)))) : int64_t(big_endian(v, 8));
    return true;
}

// Indexes the samples of one Maya data file: every "MYCH" group's values of
// the channels the description names (already in `out`). `file_ticks` is the
// time of a one-per-frame file (its groups carry no "TIME"); a "TIME" chunk
// overrides it.
bool index_maya_file(const std::string& path, uint32_t file_index, bool wide, int64_t file_ticks, Vertex_Cache& out,
                     std::string& why) {
    // Records only time, offset, length and type of each sample; the values stay on disk for
    // read_sample. On failure `out` may already hold samples of this file, so the cache is usable
    // only when the whole opening succeeds.
    Cache_File f;
    if (!open_cache_file(path, f, why)) return false;
    const auto refuse = [&](const std::string& fault) { return refuse_file(f, "the cache file", path, fault, why); };
    const char* group_tag = wide ? "FOR8" : "FOR4";
    // Kept across the file's groups: the "CACH" group must come before the first "MYCH", and a
    // file without one is refused at the end.
    bool header = false;
    uint64_t at = 0;
    while (at < f.size) {
        Iff_Chunk g;
        if (!read_chunk(f.fd, at, f.size, wide, g))
            return refuse("is cut short: a chunk at byte " + std::to_string(at) +
                          " claims more data than the file holds");
        // A group must hold at least its 4-byte type, which is read next and skipped when its
        // chunks are walked. A description that names the wrong width also ends here, as the group
        // tags differ.
        if (std::memcmp(g.tag, group_tag, 4) != 0 || g.size < 4)
            return refuse("is not " + std::string(wide ? "64-bit (mcx)" : "32-bit (mc)") + " Maya cache data (\"" +
                          std::string(g.tag) + "\" at byte " + std::to_string(at) + ")");
        char type[4];
        if (!read_at(f.fd, g.data, type, 4)) return refuse("cannot be read");
        const uint64_t group_end = g.data + g.size;
        if (std::memcmp(type, "CACH", 4) == 0) {
            header = true;
        } else if (std::memcmp(type, "MYCH", 4) == 0) {
            if (!header) return refuse("has sample data before its \"CACH\" header");
            // Starts anew in each group, so a time does not carry over to the next. A "TIME" chunk
            // applies to the values that follow it in the group.
            int64_t ticks = file_ticks;
            std::string name;
            uint64_t count = 0;
            bool counted = false;
            // Chunks are bounded by the group's end, not the file's, so none can reach into the
            // next group. Name, count and time are the state gathered on the way to the values,
            // which take whatever was set last.
            for (uint64_t c_at = g.data + 4; c_at < group_end;) {
                Iff_Chunk c;
                if (!read_chunk(f.fd, c_at, group_end, wide, c))
                    return refuse("is cut short: a chunk at byte " + std::to_string(c_at) +
                                  " claims more data than its group holds");
                Cache_Value_Type vt{};
                if (std::memcmp(c.tag, "TIME", 4) == 0) {
                    if (!integer_chunk(f.fd, c, ticks)) return refuse("has a malformed \"TIME\" chunk");
                } else if (std::memcmp(c.tag, "CHNM", 4) == 0) {
                    // The cap bounds the memory a chunk's claimed size can ask for.
                    name.assign(size_t(std::min<uint64_t>(c.size, 4096)), '\0');
                    if (!read_at(f.fd, c.data, name.data(), name.size())) return refuse("cannot be read");
                    // Cuts the name at its first zero byte, so that terminators and filler do not
                    // spoil the comparison with the description's names.
                    name.resize(std::strlen(name.c_str()));
                    // A count given before a new name does not apply to that name's values.
                    counted = false;
                } else if (std::memcmp(c.tag, "SIZE", 4) == 0) {
                    int64_t n = 0;
                    if (!integer_chunk(f.fd, c, n) || n < 0) return refuse("has a malformed \"SIZE\" chunk");
                    count = uint64_t(n);
                    counted = true;
                } else if (value_type_of(c.tag, vt)) {
                    if (!counted) return refuse("has values of channel \"" + name + "\" without their \"SIZE\"");
                    const uint64_t bytes = value_bytes(vt);
                    // Divides instead of multiplying, so a huge count cannot overflow: a 120-byte
                    // chunk of 12-byte vectors has room for 120 / 12 = 10, and a count of 11 is
                    // refused. A chunk larger than its count needs is accepted.
                    if (count > c.size / bytes)
                        return refuse("claims " + std::to_string(count) + " values of channel \"" + name + "\" (" +
                                      std::to_string(count) + " x " + std::to_string(bytes) +
                                      " bytes) but holds only " + std::to_string(c.size) + " bytes of them");
                    // Values of a channel the description does not name match nothing and are
                    // passed over. There is no break, so channels of the same name all receive the
                    // sample.
                    for (Cache_Channel& ch : out.channels) {
                        if (ch.name != name) continue;
                        ch.samples.push_back({double(ticks) / maya_ticks_per_second, file_index, c.data,
                                              count * value_scalars(vt), vt});
                    }
                    // Each values chunk needs its own "SIZE"; the count is not reused for a second
                    // one.
                    counted = false;
                }
                c_at = c.next;
            }
        }
        at = std::max(g.next, group_end); // a group's size counts whole chunks
    }
    close_cache_file(f);
    if (!header) {
        why = "the cache file " + quoted(path) + " has no \"CACH\" header";
        return false;
    }
    return true;
}

// [SECTION] Maya cache

// "<base>Frame<f>[Tick<t>]<ext>" for a one-per-frame sample at `ticks`.
std::string frame_file_name(std::string_view base, std::string_view ext, int64_t ticks, int64_t ticks_per_frame) {
    // Division in C++ rounds toward zero, but frames must round down. With 240 ticks per frame,
    // 490 gives "Frame2Tick10"; -1 first gives frame 0 and tick -1, which becomes frame -1 and
    // tick 239. The caller makes sure `ticks_per_frame` is positive.
    int64_t frame = ticks / ticks_per_frame;
    int64_t tick = ticks % ticks_per_frame;
    if (tick < 0) {
        frame -= 1;
        tick += ticks_per_frame;
    }
    std::string name = std::string(base) + "Frame" + std::to_string(frame);
    if (tick) name += "Tick" + std::to_string(tick);
    return name + std::string(ext);
}

bool open_maya(const std::string& path, Vertex_Cache& out, std::string& why) {
    Maya_Description d;
    if (!read_maya_description(path, d, why)) return false;
    out.format = Vertex_Cache_Format::Maya;
    // The channels must exist, in the description's order, before any data file is read, since
    // index_maya_file only adds samples to channels already present.
    for (const Maya_Description::Channel& ch : d.channels) out.channels.push_back({ch.name, {}});
    const std::string_view ext = d.wide ? ".mcx" : ".mc";
    // The path without its dot and extension: "shots/a.xml" gives "shots/a", so the data is looked
    // for beside the description as "shots/a.mc" or under names beginning "shots/aFrame". Both
    // views point into text that outlives them.
    const std::string_view stem = file_extension(path).empty()
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(0, path.size() - file_extension(path).size() - 1);
    if (d.one_file) {
        out.files = {std::string(stem) + std::string(ext)};
        if (!index_maya_file(out.files[0], 0, d.wide, 0, out, why)) return false;
    } else {
        if (d.ticks_per_frame <= 0) {
            why = "the cache description " + quoted(path) + " gives no time per frame (<cacheTimePerFrame>)";
            return false;
        }
        // Every sample time of any channel, each file once. A file that is
        // missing ends the cache: probing stops at the first one.
        std::vector<int64_t> times;
        int64_t claimed = 0;
        for (const Maya_Description::Channel& ch : d.channels) {
            if (!ch.regular) {
                why = "the cache description " + quoted(path) + " samples channel \"" + ch.name +
                      "\" irregularly, which a one-file-per-frame cache cannot be read by";
                return false;
            }
            if (ch.rate <= 0 || ch.end < ch.start) {
                why = "the cache description " + quoted(path) + " gives channel \"" + ch.name +
                      "\" no usable sampling (rate " + std::to_string(ch.rate) + ", " + std::to_string(ch.start) +
                      " to " + std::to_string(ch.end) + ")";
                return false;
            }
            // Both ends count: from 0 to 1000 at a rate of 250 there are 1000 / 250 + 1 = 5 times.
            // The sum is checked after every channel and before its times are listed, so it bounds
            // the loop below. Times shared by channels are counted once for each.
            claimed += (ch.end - ch.start) / ch.rate + 1;
            if (claimed > max_frame_files) {
                why = "the cache description " + quoted(path) + " names more than " + std::to_string(max_frame_files) +
                      " sample files";
                return false;
            }
            for (int64_t t = ch.start; t <= ch.end; t += ch.rate) times.push_back(t);
        }
        // Channels usually share their times; removing the repeats indexes each file once, where a
        // second pass would store its samples twice.
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        for (int64_t t : times) {
            out.files.push_back(frame_file_name(stem, ext, t, d.ticks_per_frame));
            // The file's index is its place in `out.files`, so it must be added before it is
            // indexed.
            if (!index_maya_file(out.files.back(), uint32_t(out.files.size() - 1), d.wide, t, out, why)) return false;
        }
    }
    // read_cache_points searches by time and cache_channel_range takes the first and last sample,
    // so both need this order. The stable sort leaves samples of equal time in the order they were
    // read.
    for (Cache_Channel& ch : out.channels)
        std::stable_sort(ch.samples.begin(), ch.samples.end(),
                         [](const Cache_Sample& a, const Cache_Sample& b) { return a.seconds < b.seconds; });
    return true;
}

// One sample's values as 64-bit floats into `values` (sized by the caller
// to the sample's scalar count).
bool read_sample(Vertex_Cache& cache, const Cache_Sample& s, std::vector<double>& values, std::string& why) {
    if (s.file >= cache.files.size()) {
        why = "a cache sample names no file";
        return false;
    }
    // The cache keeps one data file open at a time, so successive samples from the same file need
    // no new open. `fd_file` tells which file it is, UINT32_MAX meaning none.
    if (cache.fd_file != s.file) {
        if (cache.fd >= 0) ::close(cache.fd);
        // Cleared before the open, so that if it fails the cache does not keep the number of a
        // descriptor that is already closed.
        cache.fd = -1;
        cache.fd_file = UINT32_MAX;
        Cache_File f;
        if (!open_cache_file(cache.files[s.file], f, why)) return false;
        // The descriptor now belongs to the cache and is released by the next change of file or by
        // close_vertex_cache.
        cache.fd = f.fd;
        cache.fd_file = s.file;
    }
    // 4 or 8 bytes: 12 / 3 and 4 / 1 for the float types, 24 / 3 and 8 / 1 for the double ones.
    const size_t scalar = value_bytes(s.type) / value_scalars(s.type);
    std::vector<unsigned char> bytes(size_t(s.values) * scalar);
    if (!read_at(cache.fd, s.offset, bytes.data(), bytes.size())) {
        why = "the cache file " + quoted(cache.files[s.file]) + " ended before the sample at " +
              std::to_string(s.seconds) + " s (it changed since it was opened)";
        return false;
    }
    // PC2 is little-endian, the Maya cache big-endian.
    const bool little = cache.format == Vertex_Cache_Format::Point_Cache_2;
    for (size_t k = 0; k < size_t(s.values); k++) {
        const unsigned char* p = bytes.data() + k * scalar;
        const uint64_t bits = little ? little_endian(p, scalar) : big_endian(p, scalar);
        // The bits are taken over as they are, not converted as a number; a 4-byte value must
        // first be narrowed to 32 bits to be read as a float.
        values[k] = scalar == 4 ? double(std::bit_cast<float>(uint32_t(bits))) : std::bit_cast<double>(bits);
    }
    return true;
}

} // namespace

// [SECTION] Entry points

Vertex_Cache_Format cache_format(int32_t cache_file_type, std::string_view path) {
    // A type of 1 to 3 from the scene wins over the file name and is cast directly, so those
    // numbers must stay the values of the enumeration. Anything else leaves the choice to the
    // extension, in either case of letters.
    if (cache_file_type >= 1 && cache_file_type <= 3) return Vertex_Cache_Format(cache_file_type);
    const std::string_view ext = file_extension(path);
    if (same_text(ext, "pc2")) return Vertex_Cache_Format::Point_Cache_2;
    if (same_text(ext, "xml")) return Vertex_Cache_Format::Maya;
    if (same_text(ext, "abc")) return Vertex_Cache_Format::Alembic;
    return Vertex_Cache_Format::Unknown;
}

std::vector<std::string> cache_path_candidates(std::string_view scene_path, std::string_view relative,
                                               std::string_view absolute) {
    // The relative path comes first. For the scene "a/b/s.fbx" and "caches\x.xml" it becomes
    // "a/b/caches/x.xml"; without a slash in the scene's path it is used as it stands. Nothing
    // here looks at the disk, and the list may be empty.
    std::vector<std::string> out;
    if (!relative.empty() && !windows_drive_path(relative)) {
        std::string r = with_slashes(relative);
        if (r.front() == '/') {
            out.push_back(r);
        } else {
            const size_t slash = scene_path.find_last_of('/');
            out.push_back(slash == std::string_view::npos ? r : std::string(scene_path.substr(0, slash + 1)) + r);
        }
    }
    if (!absolute.empty() && !windows_drive_path(absolute)) {
        std::string a = with_slashes(absolute);
        // Avoids trying the same file twice when both entries name one path.
        if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(std::move(a));
    }
    return out;
}

bool open_vertex_cache(const std::string& path, Vertex_Cache_Format format, double fps, Vertex_Cache& out,
                       std::string& why) {
    // Starts from an empty cache, so channels and files of an earlier one do not mix with the new
    // ones. After a false result `out` may be partly filled.
    out = Vertex_Cache{};
    switch (format) {
    case Vertex_Cache_Format::Point_Cache_2: return open_pc2(path, fps, out, why);
    case Vertex_Cache_Format::Maya: return open_maya(path, out, why);
    case Vertex_Cache_Format::Alembic:
        why = "the cache " + quoted(path) + " is an Alembic cache, which cannot be read here";
        return false;
    case Vertex_Cache_Format::Unknown: break;
    }
    why = "the cache " + quoted(path) + " is of no known format (neither a PC2 point cache nor a Maya cache)";
    return false;
}

void close_vertex_cache(Vertex_Cache& cache) {
    if (cache.fd >= 0) ::close(cache.fd);
    // Files and channels stay listed, so a later read simply opens its file again.
    cache.fd = -1;
    cache.fd_file = UINT32_MAX;
}

int64_t cache_channel_index(const Vertex_Cache& cache, std::string_view name) {
    if (cache.format == Vertex_Cache_Format::Point_Cache_2) return cache.channels.empty() ? -1 : 0;
    // The comparison is exact, case included, and of several channels with one name the first is
    // returned.
    for (size_t i = 0; i < cache.channels.size(); i++)
        if (cache.channels[i].name == name) return int64_t(i);
    return -1;
}

std::array<double, 2> cache_channel_range(const Vertex_Cache& cache, int64_t channel) {
    // The sign is tested before the cast, which would turn -1 into a huge index. An unknown
    // channel and an empty one both give {0, 0}, the same as a single sample at time 0.
    if (channel < 0 || size_t(channel) >= cache.channels.size() || cache.channels[size_t(channel)].samples.empty())
        return {0, 0};
    const auto& s = cache.channels[size_t(channel)].samples;
    return {s.front().seconds, s.back().seconds};
}

uint64_t cache_point_data_length(const Vertex_Cache& cache, int64_t channel) {
    if (channel < 0 || size_t(channel) >= cache.channels.size() || cache.channels[size_t(channel)].samples.empty())
        return 0;
    // In scalars and from the first sample only: 100 points give 300. Other samples may differ,
    // which read_cache_points checks as it reads them.
    return cache.channels[size_t(channel)].samples.front().values;
}

bool read_cache_points(Vertex_Cache& cache, int64_t channel, double seconds, std::span<std::array<double, 3>> points,
                       std::string& why) {
    // Blends the two samples around the time. `points` is written only at the very end, so a false
    // result leaves it as it was.
    if (channel < 0 || size_t(channel) >= cache.channels.size()) {
        why = "the cache has no such channel";
        return false;
    }
    const std::vector<Cache_Sample>& samples = cache.channels[size_t(channel)].samples;
    if (samples.empty()) {
        why = "the cache channel \"" + cache.channels[size_t(channel)].name + "\" has no samples";
        return false;
    }
    // The samples around the time: the first one after it, and the one before.
    const auto after = std::upper_bound(samples.begin(), samples.end(), seconds,
                                        [](double t, const Cache_Sample& s) { return t < s.seconds; });
    // With samples at 0, 1 and 2 s, a time of 1.25 gives a = 1, b = 2 and f = 0.25; exactly 1
    // gives the same pair with f = 0. Before the first or after the last sample both are the same
    // one, the span is 0 and that sample is held.
    const Cache_Sample& b = after == samples.end() ? samples.back() : *after;
    const Cache_Sample& a = after == samples.begin() ? samples.front() : *(after - 1);
    const double span = b.seconds - a.seconds;
    const double f = span > 0 ? std::clamp((seconds - a.seconds) / span, 0.0, 1.0) : 0.0;
    const uint64_t wanted = uint64_t(points.size()) * 3;
    // This must come before the reads: read_sample writes as many values as the sample holds into
    // buffers sized for `wanted`. Both samples are checked, even when f is 0 and only the first is
    // read.
    for (const Cache_Sample* s : {&a, &b})
        if (s->values != wanted) {
            why = "the cache sample at " + std::to_string(s->seconds) + " s holds " + std::to_string(s->values) +
                  " values, not " + std::to_string(wanted) + " (three per point)";
            return false;
        }
    std::vector<double> va(static_cast<size_t>(wanted)), vb;
    if (!read_sample(cache, a, va, why)) return false;
    // At f = 0 the second sample has no weight, and skipping it saves a read and, with one file
    // per frame, a change of file.
    if (f > 0) {
        vb.resize(size_t(wanted));
        if (!read_sample(cache, b, vb, why)) return false;
    }
    for (size_t k = 0; k < points.size(); k++)
        for (size_t c = 0; c < 3; c++) {
            const double x = va[k * 3 + c];
            // From x = 2 toward 6 at f = 0.25 this gives 2 + 4 * 0.25 = 3. The test also keeps
            // `vb` from being indexed while it is empty.
            points[k][c] = f > 0 ? x + (vb[k * 3 + c] - x) * f : x;
        }
    return true;
}

} // namespace fbxsdk
