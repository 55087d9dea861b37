/*
 * Turns sampled points into point caches, either one PC2 byte string or a Maya XML description
 * with IFF data files. The PC2 side returns little-endian bytes and leaves writing to the caller.
 * The Maya side writes the XML first, then data files built from nested big-endian chunks.
 * Per-frame file names and stored sample times come from the same tick calculation, so they agree.
 */
#include "cache_writer.h"

#include <bit>
#include <cstring>

#include "fixture_writer.h"

namespace fixture {

namespace {

void put_le(std::string& out, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; i++) out += char((v >> (8 * i)) & 0xff);
}

// Counts i down from n and tests before decrementing, so the unsigned index stops at 0 without
// wrapping. The value 0x0102 in 4 bytes gives 00 00 01 02.
void put_be(std::string& out, uint64_t v, size_t n) {
    for (size_t i = n; i-- > 0;) out += char((v >> (8 * i)) & 0xff);
}

// IFF chunks of one width: a 4-byte tag, then a 4-byte size, or 4 zero bytes
// and an 8-byte size; data padded to 4 (8) bytes.
struct Iff {
    bool wide = false;
    // The size field holds the unpadded length, so a reader has to round up to find the next
    // chunk: 9 data bytes in the narrow form record 9 and are followed by 3 zeros. The outer
    // modulo keeps already aligned data from gaining a full extra block.
    std::string chunk(const char* tag, const std::string& data) const {
        std::string out(tag, 4);
        if (wide) {
            put_be(out, 0, 4);
            put_be(out, data.size(), 8);
        } else {
            put_be(out, data.size(), 4);
        }
        out += data;
        const size_t align = wide ? 8 : 4;
        out.append((align - data.size() % align) % align, '\0');
        return out;
    }
    // The four type letters are part of the data, so the group's size counts them as well as the
    // chunks and their padding.
    std::string group(const char* type, const std::string& chunks) const {
        return chunk(wide ? "FOR8" : "FOR4", std::string(type, 4) + chunks);
    }
    std::string int32(const char* tag, int64_t v) const {
        std::string d;
        put_be(d, uint64_t(v), 4);
        return chunk(tag, d);
    }
};

std::string stem(const std::string& xml_path) { return xml_path.substr(0, xml_path.size() - 4); }

int64_t sample_ticks(const Maya_Cache& c, size_t k) { return c.start_ticks + int64_t(k) * c.ticks_per_sample; }

// One "MYCH" group: the sample's time (one-file caches only) and the channel.
std::string sample_group(const Iff& iff, const Maya_Cache& c, size_t k) {
    std::string values;
    for (const auto& p : c.frames[k])
        for (double v : p) {
            if (c.doubles) put_be(values, std::bit_cast<uint64_t>(v), 8);
            else put_be(values, std::bit_cast<uint32_t>(float(v)), 4);
        }
    std::string body;
    if (c.one_file) body += iff.int32("TIME", sample_ticks(c, k));
    // The closing zero byte counts towards the chunk size: "BoxShape" is recorded as 9 bytes.
    body += iff.chunk("CHNM", c.channel + std::string(1, '\0'));
    // Counts points, not bytes or single coordinates.
    body += iff.int32("SIZE", int64_t(c.frames[k].size()));
    body += iff.chunk(c.doubles ? "DVCA" : "FVCA", values);
    return iff.group("MYCH", body);
}

std::string header_group(const Iff& iff, int64_t start, int64_t end) {
    return iff.group("CACH",
                     iff.chunk("VRSN", std::string("0.1\0", 4)) + iff.int32("STIM", start) + iff.int32("ETIM", end));
}

} // namespace

std::string pc2_bytes(const Cache_Frames& frames, float start_frame, float frames_per_sample) {
    std::string out("POINTCACHE2\0", 12);
    put_le(out, 1, 4);
    // The header has room for one point count, taken from the first sample, so every sample must
    // hold that many points.
    put_le(out, frames.empty() ? 0 : frames[0].size(), 4);
    put_le(out, std::bit_cast<uint32_t>(start_frame), 4);
    put_le(out, std::bit_cast<uint32_t>(frames_per_sample), 4);
    put_le(out, frames.size(), 4);
    for (const auto& f : frames)
        for (const auto& p : f)
            for (double v : p) put_le(out, std::bit_cast<uint32_t>(float(v)), 4);
    return out;
}

std::string maya_data_path(const std::string& xml_path, const Maya_Cache& c, size_t k) {
    const std::string ext = c.wide ? ".mcx" : ".mc";
    if (c.one_file) return stem(xml_path) + ext;
    // With 200 ticks per frame, a sample at tick 450 is named "Frame2Tick50", and one at tick 400
    // just "Frame2".
    const int64_t t = sample_ticks(c, k);
    std::string name = stem(xml_path) + "Frame" + std::to_string(t / c.ticks_per_frame);
    if (t % c.ticks_per_frame) name += "Tick" + std::to_string(t % c.ticks_per_frame);
    return name + ext;
}

bool write_maya_cache(const std::string& xml_path, const Maya_Cache& c) {
    const int64_t end = c.frames.empty() ? c.start_ticks : sample_ticks(c, c.frames.size() - 1);
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<Autodesk_Cache_File>\n"
        "  <cacheType Type=\"" + std::string(c.one_file ? "OneFile" : "OneFilePerFrame") + "\" Format=\"" +
        (c.wide ? "mcx" : "mcc") + "\"/>\n"
        "  <time Range=\"" + std::to_string(c.start_ticks) + "-" + std::to_string(end) + "\"/>\n"
        "  <cacheTimePerFrame TimePerFrame=\"" + std::to_string(c.ticks_per_frame) + "\"/>\n"
        "  <cacheVersion Version=\"2.0\"/>\n"
        "  <extra>written by the test &amp; read back</extra>\n"
        "  <Channels>\n"
        "    <channel0 ChannelName=\"" + c.channel + "\" ChannelType=\"" +
        (c.doubles ? "DoubleVectorArray" : "FloatVectorArray") +
        "\" ChannelInterpretation=\"positions\" SamplingType=\"Regular\" SamplingRate=\"" +
        std::to_string(c.ticks_per_sample) + "\" StartTime=\"" + std::to_string(c.start_ticks) + "\" EndTime=\"" +
        std::to_string(end) + "\"/>\n"
        "  </Channels>\n</Autodesk_Cache_File>\n";
    if (!write_text_file(xml_path, xml)) return false;
    const Iff iff{c.wide};
    if (c.one_file) {
        std::string data = header_group(iff, c.start_ticks, end);
        for (size_t k = 0; k < c.frames.size(); k++) data += sample_group(iff, c, k);
        return write_text_file(maya_data_path(xml_path, c), data);
    }
    // Each file's header range starts and ends at its own sample's time. That is where the time is
    // kept, as the sample group has no "TIME" chunk here. Without samples only the XML is written,
    // and the result is still true.
    for (size_t k = 0; k < c.frames.size(); k++) {
        const int64_t t = sample_ticks(c, k);
        if (!write_text_file(maya_data_path(xml_path, c, k), header_group(iff, t, t) + sample_group(iff, c, k)))
            return false;
    }
    return true;
}

} // namespace fixture
