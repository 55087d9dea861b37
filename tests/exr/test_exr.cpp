// The EXR bridge against files written and read by OpenEXR itself and by
// the exrheader tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>

#include "base/half.h"
#include "exr/exr.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

std::string temp_dir() {
    // mkdtemp writes the final name into `tmpl` and returns a pointer to it, so the result is
    // copied into a string before the array goes out of scope. On failure the string is empty.
    char tmpl[] = "/tmp/mv_exr_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

// The tests release the buffers from exr_read with std::free, so the default `delete` of
// unique_ptr would not match.
struct Free_Deleter {
    void operator()(uint16_t* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<uint16_t, Free_Deleter>;

// Value of channel `ch` at (x, y): distinct per channel and pixel, exact in half.
float sample(int x, int y, int ch) { return float(ch + 1) + 0.125f * float(x) - 0.5f * float(y); }

TEST(Exr_Write, RoundTripOneToFourChannelsWithRowPadding) {
    std::string dir = temp_dir();
    const int w = 5, h = 3;
    for (int c = 1; c <= 4; c++) {
        SCOPED_TRACE(c);
        // Each source row carries 3 padding halves that must not reach the file.
        const int row_halves = w * c + 3;
        // sample() yields at most 4.5 for these sizes, so a 99 from the padding would stand out if
        // it reached the file. For c = 3 a source row is 5 * 3 + 3 = 18 halves long.
        std::vector<uint16_t> src(size_t(row_halves * h), base::f32_to_f16(99.0f));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int ch = 0; ch < c; ch++) src[size_t(y * row_halves + x * c + ch)] = base::f32_to_f16(sample(x, y, ch));
        std::string path = dir + "/img" + std::to_string(c) + ".exr";
        // The stride is given in bytes, hence halves times 2: 36 for c = 3.
        ASSERT_TRUE(exr::exr_write(path.c_str(), src.data(), w, h, c, row_halves * 2));

        // The header as OpenEXR sees it.
        Imf::InputFile in(path.c_str());
        // Looking at the file through OpenEXR keeps this part independent of exr_read, so an error
        // shared by the bridge's writer and reader would still show.
        const Imf::Header& hd = in.header();
        EXPECT_EQ(hd.compression(), Imf::ZIP_COMPRESSION);
        EXPECT_EQ(hd.lineOrder(), Imf::INCREASING_Y);
        // A window includes its maximum corner, so a width of 5 ends at column 4.
        EXPECT_EQ(hd.dataWindow(), Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(w - 1, h - 1)));
        EXPECT_EQ(hd.displayWindow(), hd.dataWindow());
        EXPECT_EQ(hd.pixelAspectRatio(), 1.0f);
        EXPECT_EQ(hd.screenWindowWidth(), 1.0f);
        EXPECT_EQ(hd.screenWindowCenter(), Imath::V2f(0, 0));
        std::vector<std::string> names;
        for (auto it = hd.channels().begin(); it != hd.channels().end(); ++it) {
            names.push_back(it.name());
            EXPECT_EQ(it.channel().type, Imf::HALF);
            EXPECT_EQ(it.channel().xSampling, 1);
            EXPECT_FALSE(it.channel().pLinear);
        }
        std::vector<std::string> wanted;
        const char* rgba[4] = {"R", "G", "B", "A"};
        for (int ch = 0; ch < c; ch++) wanted.push_back(rgba[ch]);
        std::sort(wanted.begin(), wanted.end()); // the library lists channels sorted
        EXPECT_EQ(names, wanted);

        // And the bridge reads back exactly what was written.
        int32_t rw = 0, rh = 0, rc = 0;
        // The returned buffer is tightly packed, w * c halves per row, so the index below has no
        // padding in it. Its channels come in R, G, B, A order although the file lists them sorted
        // by name.
        Pixels px(exr::exr_read(path.c_str(), &rw, &rh, &rc));
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        EXPECT_EQ(rc, c);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int ch = 0; ch < c; ch++)
                    EXPECT_EQ(base::f16_to_f32(px.get()[(y * w + x) * c + ch]), sample(x, y, ch))
                        << x << "," << y << " channel " << ch;
    }
}

TEST(Exr_Write, HeaderAsTheExrheaderToolReportsIt) {
    std::string dir = temp_dir();
    std::string path = dir + "/tool.exr";
    std::vector<uint16_t> src(4 * 2 * 3, base::f32_to_f16(0.5f));
    // The rows have no padding here: 4 pixels * 3 channels * 2 bytes = 24 bytes of stride.
    ASSERT_TRUE(exr::exr_write(path.c_str(), src.data(), 4, 2, 3, 4 * 3 * 2));
    std::vector<std::string> argv = {"exrheader", path};
    int code = -1;
    std::string out;
    // Tells a tool that did not run to its end from one that ran and rejected the file; the latter
    // shows in the exit code below, together with the tool's output.
    ASSERT_EQ(platform::run_process(argv, 20000, &code, &out), platform::Wait_Result::Exited)
        << "exrheader missing: scripts/install-deps.sh installs the Debian package openexr";
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("compression (type compression): zip, multi-scanline blocks"), std::string::npos) << out;
    EXPECT_NE(out.find("lineOrder (type lineOrder): increasing y"), std::string::npos) << out;
    EXPECT_NE(out.find("dataWindow (type box2i): (0 0) - (3 1)"), std::string::npos) << out;
    EXPECT_NE(out.find("displayWindow (type box2i): (0 0) - (3 1)"), std::string::npos) << out;
    for (const char* ch : {"R", "G", "B"})
        EXPECT_NE(out.find(std::string(ch) + ", 16-bit floating-point, sampling 1 1"), std::string::npos) << out;
    // Three channels must not bring an alpha channel with them.
    EXPECT_EQ(out.find("A, 16-bit"), std::string::npos) << out;
}

TEST(Exr_Write, FailuresReturnFalse) {
    std::string dir = temp_dir();
    uint16_t px[8] = {};
    test_support::Log_Capture log;
    EXPECT_FALSE(exr::exr_write((dir + "/missing/folder/a.exr").c_str(), px, 2, 2, 1, 4));
    // The stride does fit five channels (2 * 5 * 2 = 20), which leaves the channel count as the
    // reason to refuse.
    EXPECT_FALSE(exr::exr_write((dir + "/a.exr").c_str(), px, 2, 2, 5, 20)); // channel count
    // Two pixels of two channels need 8 bytes per row, so 6 is too short.
    EXPECT_FALSE(exr::exr_write((dir + "/a.exr").c_str(), px, 2, 2, 2, 6));  // stride below a row
    EXPECT_FALSE(exr::exr_write((dir + "/a.exr").c_str(), px, 0, 2, 1, 4));
    EXPECT_FALSE(exr::exr_write((dir + "/a.exr").c_str(), nullptr, 2, 2, 1, 4));
    EXPECT_FALSE(exr::exr_write(nullptr, px, 2, 2, 1, 4));
    // The refused calls must not leave an empty or partial file behind.
    EXPECT_FALSE(platform::file_exists(dir + "/a.exr"));
    // A full disk: the bytes the library leaves buffered until it closes fail too.
    std::string full = dir + "/full.exr";
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. The link gives it
    // an .exr name inside the test folder.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    EXPECT_FALSE(exr::exr_write(full.c_str(), px, 2, 2, 1, 4));
    EXPECT_TRUE(log.contains("EXR write of " + full + " failed: the file could not be written completely"));
}

// A file of the given channels, each of the given type, channel k holding
// k + 1 + x / 4 everywhere (so the order read back is visible).
struct File_Channel {
    const char* name;
    Imf::PixelType type;
};

// Writes through OpenEXR and not through the bridge, so that the tests can choose channel names,
// pixel types and window positions that exr_write has no parameters for. `window` serves as both
// data and display window.
void write_file(const std::string& path, const std::vector<File_Channel>& channels, Imath::Box2i window) {
    Imf::Header header(window, window);
    for (const File_Channel& c : channels) header.channels().insert(c.name, Imf::Channel(c.type));
    int w = window.max.x - window.min.x + 1, h = window.max.y - window.min.y + 1;
    // One buffer per channel with 32-bit cells, large enough for the half, float and unsigned
    // types alike. The buffers must live until writePixels has run, because the frame buffer holds
    // pointers into them.
    std::vector<std::vector<uint32_t>> store(channels.size(), std::vector<uint32_t>(size_t(w * h)));
    Imf::FrameBuffer frame;
    for (size_t k = 0; k < channels.size(); k++) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Steps of 0.25 at this size are exact in half precision, so the tests can compare
                // what they read with ==. Unsigned cells lose the fraction: 1.25 is stored as 1.
                float v = float(k + 1) + 0.25f * float(x);
                uint32_t& cell = store[k][size_t(y * w + x)];
                switch (channels[k].type) {
                case Imf::HALF: cell = base::f32_to_f16(v); break;
                case Imf::FLOAT: std::memcpy(&cell, &v, 4); break;
                default: cell = uint32_t(v); break;
                }
            }
        // Halves lie 2 bytes apart and the other types 4; the pixel and row strides given to the
        // slice below follow from this.
        size_t elem = channels[k].type == Imf::HALF ? 2 : 4;
        // Repack halves into 2-byte cells.
        if (elem == 2) {
            auto* halves = reinterpret_cast<uint16_t*>(store[k].data());
            for (int i = 0; i < w * h; i++) halves[i] = uint16_t(store[k][size_t(i)]);
        }
        // Slice::Make takes the address of the window's first pixel and works out the base itself,
        // so a window that starts at (10, 20) can use a buffer that starts at index 0.
        frame.insert(channels[k].name, Imf::Slice::Make(channels[k].type, store[k].data(), window, elem, elem * size_t(w)));
    }
    // The file is completed when `out` is destroyed at the end of the function, so it can be read
    // once write_file has returned.
    Imf::OutputFile out(path.c_str(), header);
    out.setFrameBuffer(frame);
    out.writePixels(h);
}

struct Read_Case {
    const char* what;
    std::vector<File_Channel> channels;
    int32_t count;                  // 0: refused
    // Holds `count` entries. In {2, 1, 0, 3}, slot 0, red, comes from the third channel of the
    // list.
    std::vector<int> source_of_slot; // per returned channel: index into `channels`, or -1 for zeros
};

TEST(Exr_Read, ChannelRules) {
    const auto H = Imf::HALF, F = Imf::FLOAT, U = Imf::UINT;
    // Names, number and types decide together. Luminance drops its alpha. Unmatched names still
    // load with zeros in their slots, so A, U, V, W gives three zeros and the alpha. A depth
    // channel beside R, G and B is left out, even when its type differs, but A, U, V, W with one
    // differing type is refused, as is a mix within R, G, B. Of the rows with five channels, those
    // lacking R or A are refused.
    const std::vector<Read_Case> cases = {
        {"luminance alone", {{"Y", H}}, 1, {0}},
        {"luminance and alpha: the luminance", {{"Y", H}, {"A", H}}, 1, {0}},
        {"our own one-channel image", {{"R", H}}, 1, {0}},
        {"our own two-channel image", {{"R", H}, {"G", H}}, 2, {0, 1}},
        {"one channel of another name reads as zeros", {{"Z", H}}, 1, {-1}},
        {"rgb", {{"R", H}, {"G", H}, {"B", H}}, 3, {0, 1, 2}},
        {"three other names read as zeros", {{"X", H}, {"Y", H}, {"Z", H}}, 3, {-1, -1, -1}},
        {"rgba stored as 32-bit floats", {{"R", F}, {"G", F}, {"B", F}, {"A", F}}, 4, {0, 1, 2, 3}},
        {"bgra plus depth comes back in rgba order", {{"B", H}, {"G", H}, {"R", H}, {"A", H}, {"Z", H}}, 4, {2, 1, 0, 3}},
        {"rgb plus depth without alpha", {{"R", H}, {"G", H}, {"B", H}, {"Z", H}}, 3, {0, 1, 2}},
        {"four channels without rgb", {{"A", H}, {"U", H}, {"V", H}, {"W", H}}, 4, {-1, -1, -1, 0}},
        {"mixed types with rgb among four", {{"R", H}, {"G", H}, {"B", H}, {"Z", F}}, 3, {0, 1, 2}},
        {"mixed types with rgba among five", {{"R", H}, {"G", H}, {"B", H}, {"A", H}, {"Z", F}}, 4, {0, 1, 2, 3}},
        {"luminance chroma is refused", {{"Y", H}, {"RY", H}, {"BY", H}}, 0, {}},
        {"unsigned integers are refused", {{"R", U}}, 0, {}},
        {"mixed types among three are refused", {{"R", H}, {"G", F}, {"B", H}}, 0, {}},
        {"mixed types among four without rgb are refused", {{"A", H}, {"U", H}, {"V", F}, {"W", H}}, 0, {}},
        {"mixed types among five without alpha are refused", {{"R", H}, {"G", H}, {"B", H}, {"U", H}, {"Z", F}}, 0, {}},
        {"five without rgb are refused", {{"A", H}, {"G", H}, {"B", H}, {"U", H}, {"Z", H}}, 0, {}},
    };
    std::string dir = temp_dir();
    test_support::Log_Capture log;
    int n = 0;
    for (const Read_Case& rc : cases) {
        SCOPED_TRACE(rc.what);
        std::string path = dir + "/case" + std::to_string(n++) + ".exr";
        const int w = 3, h = 2;
        write_file(path, rc.channels, Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(w - 1, h - 1)));
        // A width, height or channel count cannot be -7, so an output written during a refused
        // read would show.
        int32_t rw = -7, rh = -7, rch = -7;
        Pixels px(exr::exr_read(path.c_str(), &rw, &rh, &rch));
        if (rc.count == 0) {
            EXPECT_EQ(px, nullptr);
            EXPECT_EQ(rw, -7); // outputs untouched
            EXPECT_EQ(rch, -7);
            continue;
        }
        ASSERT_NE(px, nullptr);
        ASSERT_EQ(rch, rc.count);
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        for (int i = 0; i < w * h; i++)
            for (int s = 0; s < rc.count; s++) {
                int src = rc.source_of_slot[size_t(s)];
                // Source channel 2 at column 1 gives 3 + 0.25 = 3.25, and a slot marked -1 must
                // hold 0. The same formula serves the files with 32-bit floats, since these values
                // convert to halves without rounding.
                float expected = src < 0 ? 0.0f : float(src + 1) + 0.25f * float(i % w);
                EXPECT_EQ(base::f16_to_f32(px.get()[i * rc.count + s]), expected) << "pixel " << i << " slot " << s;
            }
    }
}

TEST(Exr_Read, OffsetDataWindowStartsTheBuffer) {
    std::string dir = temp_dir();
    std::string path = dir + "/offset.exr";
    // The corners are inclusive: 13 - 10 + 1 = 4 columns and 22 - 20 + 1 = 3 rows.
    write_file(path, {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}},
               Imath::Box2i(Imath::V2i(10, 20), Imath::V2i(13, 22)));
    int32_t w = 0, h = 0, c = 0;
    Pixels px(exr::exr_read(path.c_str(), &w, &h, &c));
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(c, 3);
    // x is the position inside the window: the first pixel is window column 0.
    EXPECT_EQ(base::f16_to_f32(px.get()[0]), 1.0f);
    // The last half in the buffer: row 2, column 3, blue, which was written as 3 + 0.25 * 3 =
    // 3.75.
    EXPECT_EQ(base::f16_to_f32(px.get()[(2 * 4 + 3) * 3 + 2]), 3.75f);
}

// Rewrites the four integers that follow the named box2i attribute.
bool patch_window(const std::string& path, const char* attribute, const int32_t box[4]) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header stores an attribute as its name and its type name, each ended by a NUL, then a
    // 4-byte size and the data. The NULs are appended as single characters because a literal with
    // a NUL inside would be cut off there when converted to a string.
    std::string key = std::string(attribute) + '\0' + "box2i" + '\0';
    size_t at = bytes.find(key);
    if (at == std::string::npos) return false;
    // The + 4 skips the size field. The 16 bytes are xMin, yMin, xMax and yMax; overwriting them
    // in place keeps the file length and the offsets of the pixel data as they were.
    std::memcpy(&bytes[at + key.size() + 4], box, 16);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

TEST(Exr_Read, DamagedMissingAndOversizedFilesGiveNull) {
    std::string dir = temp_dir();
    test_support::Log_Capture log;
    std::string good = dir + "/good.exr";
    write_file(good, {{"R", Imf::HALF}, {"G", Imf::HALF}, {"B", Imf::HALF}, {"A", Imf::HALF}},
               Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(15, 15)));
    std::string bytes;
    ASSERT_TRUE(platform::read_entire_file(good, bytes));

    // Uses EXPECT and not ASSERT because the lambda returns a value, and the ASSERT macros need a
    // function that returns void.
    auto write_bytes = [&](const std::string& name, const std::string& content) {
        std::string p = dir + "/" + name;
        std::vector<uint8_t> data(content.begin(), content.end());
        EXPECT_TRUE(platform::write_file_atomic(p, data));
        return p;
    };
    // Covers a path that does not exist, contents that are not an EXR image, and a valid file cut
    // off at two different points.
    std::vector<std::string> bad = {
        dir + "/missing.exr",
        write_bytes("empty.exr", ""),
        write_bytes("text.exr", "not an image at all"),
        write_bytes("truncated.exr", bytes.substr(0, bytes.size() / 2)),
        write_bytes("header_only.exr", bytes.substr(0, 200)),
    };
    const int32_t huge[4] = {0, 0, 40000, 40000};                 // 40001 x 40001 RGBA: 12 GB
    const int32_t inverted[4] = {10, 10, 2, 2};                   // max below min
    // 2147483647 - (-2147483647) + 1 = 4294967295 is more than int32_t can hold, so this row tests
    // the width calculation itself and not just a size limit.
    const int32_t negative_extent[4] = {-2147483647, 0, 2147483647, 0}; // width 2^32 - 1
    // Spelling out std::pair for the first element gives the list its type: the array decays to a
    // pointer there, and the other braces convert to the same pair.
    for (auto [name, box] : {std::pair{"huge.exr", huge}, {"inverted.exr", inverted},
                             {"negative.exr", negative_extent}}) {
        std::string p = write_bytes(name, bytes);
        // Just the window in the header changes. The rest is still the readable 16 x 16 picture,
        // so a refusal is due to the window.
        ASSERT_TRUE(patch_window(p, "dataWindow", box));
        bad.push_back(p);
    }
    for (const std::string& p : bad) {
        SCOPED_TRACE(p);
        int32_t w = -7, h = -7, c = -7;
        EXPECT_EQ(exr::exr_read(p.c_str(), &w, &h, &c), nullptr);
        EXPECT_EQ(w, -7);
        EXPECT_EQ(h, -7);
        EXPECT_EQ(c, -7);
    }
    // The untouched original still reads.
    int32_t w = 0, h = 0, c = 0;
    // Shows that the failures above come from the damage and not from the file they were derived
    // from.
    Pixels px(exr::exr_read(good.c_str(), &w, &h, &c));
    EXPECT_NE(px, nullptr);
}

} // namespace
