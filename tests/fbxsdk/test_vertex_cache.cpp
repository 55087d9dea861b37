/*
 * Exercises the vertex cache reader on files written on the spot from known points. A small ramp
 * goes to disk as PC2 or Maya data, `open_vertex_cache` indexes it, a channel is looked up by
 * name, and `read_cache_points` fetches the points at a time in seconds. Expected values come from
 * the ramp's own formula. Other tests pick formats and paths from bare strings, damage valid files
 * to see them refused with a reason, and cut a file after opening it to reach a failure that only
 * a read can meet.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "cache_writer.h"
#include "fbxsdk/vertex_cache.h"

namespace {

using namespace fixture;
using fbxsdk::Vertex_Cache;
using fbxsdk::Vertex_Cache_Format;
using Points = std::vector<std::array<double, 3>>;

// Three points over four samples: point p of sample k is (k, p, k * p / 2),
// values floats hold exactly.
Cache_Frames ramp(size_t samples = 4, size_t points = 3) {
    // Each coordinate is linear in k, so a blend between neighbouring samples follows the same
    // formula with a fractional k. At k = 1.5 point 2 is (1.5, 2, 1.5), which lets the tests state
    // in-between values directly.
    Cache_Frames frames(samples, Points(points));
    for (size_t k = 0; k < samples; k++)
        for (size_t p = 0; p < points; p++) frames[k][p] = {double(k), double(p), double(k * p) / 2};
    return frames;
}

// Reads channel 0. `points` has to match the channel's point count, since a buffer of another size
// is refused.
Points read_at(Vertex_Cache& cache, double seconds, size_t points = 3) {
    // The ramp holds no negative number, so points left unwritten show up as -1 instead of passing
    // for real data.
    Points out(points, {-1, -1, -1});
    std::string why;
    EXPECT_TRUE(fbxsdk::read_cache_points(cache, 0, seconds, out, why)) << why;
    return out;
}

// Each layout of each format reads back the samples it was written with, at
// the samples' times and between them, and holds the first and last sample
// outside its range.
TEST(Vertex_Cache, EveryLayoutReadsItsSamples) {
    // The table below switches `wide` and `doubles` on together, so it covers two encodings for
    // each of the two file layouts.
    auto maya = [](bool one_file, bool wide, bool doubles) {
        Maya_Cache m;
        m.one_file = one_file;
        m.wide = wide;
        m.doubles = doubles;
        return m;
    };
    struct Case {
        const char* what;
        bool pc2;
        Maya_Cache maya;
    } cases[] = {
        {"PC2", true, {}},
        {"Maya, one file, 32-bit floats", false, maya(true, false, false)},
        {"Maya, one file, 64-bit doubles", false, maya(true, true, true)},
        {"Maya, one file per frame, 32-bit floats", false, maya(false, false, false)},
        {"Maya, one file per frame, 64-bit doubles", false, maya(false, true, true)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Folder folder;
        std::string path;
        if (c.pc2) {
            path = folder.file("box.pc2");
            ASSERT_TRUE(write_text_file(path, pc2_bytes(ramp())));
        } else {
            path = folder.file("box.xml");
            // The table carries only layout flags; the frames go in here so that the Maya cases
            // hold the same ramp as the PC2 one.
            c.maya.frames = ramp();
            ASSERT_TRUE(write_maya_cache(path, c.maya));
        }
        Vertex_Cache cache;
        std::string why;
        // A kind of 0 leaves the format to the extension, so the file names chosen above also
        // decide how the file is read. The rate of 30 puts sample k at k / 30 seconds.
        ASSERT_TRUE(fbxsdk::open_vertex_cache(path, fbxsdk::cache_format(0, path), 30, cache, why)) << why;
        const int64_t channel = fbxsdk::cache_channel_index(cache, "BoxShape");
        ASSERT_EQ(channel, 0);
        // The length counts single coordinates, not points: 3 points of 3 coordinates make 9.
        EXPECT_EQ(fbxsdk::cache_point_data_length(cache, channel), 9u);
        const auto range = fbxsdk::cache_channel_range(cache, channel);
        EXPECT_NEAR(range[0], 0.0, 1e-12);
        // Four samples span three intervals, so the last one lies at 3 / 30, not 4 / 30.
        EXPECT_NEAR(range[1], 3.0 / 30, 1e-12);
        for (int k = 0; k < 4; k++) {
            const Points got = read_at(cache, k / 30.0);
            for (size_t p = 0; p < 3; p++)
                for (size_t a = 0; a < 3; a++) EXPECT_NEAR(got[p][a], ramp()[size_t(k)][p][a], 1e-9) << k << " " << p;
        }
        // Halfway between samples 1 and 2, and outside the range.
        EXPECT_NEAR(read_at(cache, 1.5 / 30)[2][2], 1.5, 1e-9);
        // Coordinate 0 equals the sample number, so 0 and 3 show directly which end sample was
        // held.
        EXPECT_NEAR(read_at(cache, -1.0)[2][0], 0.0, 1e-9);
        EXPECT_NEAR(read_at(cache, 10.0)[2][0], 3.0, 1e-9);
        fbxsdk::close_vertex_cache(cache);
    }
}

TEST(Vertex_Cache, ChannelsByNameAndTheirTiming) {
    Temp_Folder folder;
    // A Maya cache answers only to its channel's name; PC2 has one channel.
    Maya_Cache m;
    m.channel = "HeadShape";
    m.frames = ramp();
    ASSERT_TRUE(write_maya_cache(folder.file("head.xml"), m));
    Vertex_Cache maya;
    std::string why;
    ASSERT_TRUE(fbxsdk::open_vertex_cache(folder.file("head.xml"), Vertex_Cache_Format::Maya, 30, maya, why)) << why;
    EXPECT_EQ(fbxsdk::cache_channel_index(maya, "HeadShape"), 0);
    EXPECT_EQ(fbxsdk::cache_channel_index(maya, "BoxShape"), -1);

    // PC2 counts its frames at the scene's rate from its start frame, one
    // sample every `frames_per_sample` frames.
    ASSERT_TRUE(write_text_file(folder.file("late.pc2"), pc2_bytes(ramp(), 10, 2)));
    Vertex_Cache pc2;
    ASSERT_TRUE(fbxsdk::open_vertex_cache(folder.file("late.pc2"), Vertex_Cache_Format::Point_Cache_2, 24, pc2, why))
        << why;
    EXPECT_EQ(fbxsdk::cache_channel_index(pc2, "anything"), 0);
    const auto range = fbxsdk::cache_channel_range(pc2, 0);
    // Four samples 2 frames apart fall on frames 10, 12, 14 and 16; dividing by the rate of 24
    // gives seconds.
    EXPECT_NEAR(range[0], 10.0 / 24, 1e-12);
    EXPECT_NEAR(range[1], 16.0 / 24, 1e-12);
    EXPECT_NEAR(read_at(pc2, 13.0 / 24)[0][0], 1.5, 1e-9); // between samples 1 (frame 12) and 2 (frame 14)

    // Samples between whole frames of a per-frame cache are files of their own.
    Maya_Cache half;
    half.one_file = false;
    // At 30 frames a second 100 ticks are half a frame, so samples 0 to 3 lie at frames 0, 0.5, 1
    // and 1.5.
    half.ticks_per_sample = 100;
    half.frames = ramp();
    ASSERT_TRUE(write_maya_cache(folder.file("half.xml"), half));
    // Sample 1 falls short of the first whole frame, hence frame 0 with a tick part in the name.
    EXPECT_EQ(maya_data_path(folder.file("half.xml"), half, 1), folder.file("halfFrame0Tick100.mc"));
    Vertex_Cache sub;
    ASSERT_TRUE(fbxsdk::open_vertex_cache(folder.file("half.xml"), Vertex_Cache_Format::Maya, 30, sub, why)) << why;
    // This time is whole frame 1, two steps of half a frame in, so it reads sample 2 and not
    // sample 1.
    EXPECT_NEAR(read_at(sub, 1.0 / 30)[0][0], 2.0, 1e-9);
    fbxsdk::close_vertex_cache(pc2);
    fbxsdk::close_vertex_cache(sub);
}

TEST(Vertex_Cache, PathsFormatsAndCandidates) {
    // A first argument of 1, 2 or 3 settles the format even against the extension. With 0 the
    // extension decides, and its case makes no difference.
    EXPECT_EQ(fbxsdk::cache_format(1, "a.xml"), Vertex_Cache_Format::Point_Cache_2);
    EXPECT_EQ(fbxsdk::cache_format(2, "a.pc2"), Vertex_Cache_Format::Maya);
    EXPECT_EQ(fbxsdk::cache_format(3, "a.xml"), Vertex_Cache_Format::Alembic);
    EXPECT_EQ(fbxsdk::cache_format(0, "a.PC2"), Vertex_Cache_Format::Point_Cache_2);
    EXPECT_EQ(fbxsdk::cache_format(0, "a.abc"), Vertex_Cache_Format::Alembic);
    EXPECT_EQ(fbxsdk::cache_format(0, "a.bin"), Vertex_Cache_Format::Unknown);
    using V = std::vector<std::string>;
    // Backslashes become slashes before the relative path is joined to the scene's folder. The
    // drive-letter path yields no candidate.
    EXPECT_EQ(fbxsdk::cache_path_candidates("/s/scene.fbx", "box_fpc\\box.xml", "C:\\work\\box_fpc\\box.xml"),
              (V{"/s/box_fpc/box.xml"}));
    // The order counts: the path beside the scene comes before the stored absolute one.
    EXPECT_EQ(fbxsdk::cache_path_candidates("/s/scene.fbx", "box.pc2", "/old/box.pc2"),
              (V{"/s/box.pc2", "/old/box.pc2"}));
    // A scene name without a folder leaves the relative name as it is, and an empty absolute path
    // adds no entry.
    EXPECT_EQ(fbxsdk::cache_path_candidates("scene.fbx", "box.pc2", ""), (V{"box.pc2"}));
    // A name that is already absolute is not joined to the scene's folder, and a path given twice
    // is listed once.
    EXPECT_EQ(fbxsdk::cache_path_candidates("/s/scene.fbx", "/abs/box.pc2", "/abs/box.pc2"), (V{"/abs/box.pc2"}));
    EXPECT_EQ(fbxsdk::cache_path_candidates("/s/scene.fbx", "", ""), V{});
}

// Every refusal names the file and what is wrong; nothing is indexed.
TEST(Vertex_Cache, RefusalsNameTheFileAndTheFault) {
    Temp_Folder folder;
    // A 32-byte header and 4 samples x 3 points x 12 bytes make 176 bytes, the size quoted by the
    // cut-short case.
    const std::string good_pc2 = pc2_bytes(ramp());
    Maya_Cache one;
    one.frames = ramp();
    Maya_Cache per_frame = one;
    per_frame.one_file = false;

    struct Case {
        const char* what;
        std::string path;
        Vertex_Cache_Format format;
        std::string expect; // in the reason
    };
    std::vector<Case> cases;
    // Only notes the case; the file is not opened until the loop at the end. Each case therefore
    // needs a name of its own, and later steps must leave its file as prepared.
    auto add = [&](const char* what, const std::string& name, Vertex_Cache_Format format, const std::string& expect) {
        cases.push_back({what, folder.file(name), format, expect});
    };

    add("no such file", "gone.pc2", Vertex_Cache_Format::Point_Cache_2, "does not exist");
    ::mkdir(folder.file("dir.pc2").c_str(), 0700);
    add("a folder", "dir.pc2", Vertex_Cache_Format::Point_Cache_2, "folder");
    // Opening a pipe for reading normally blocks until a writer appears, so a reader without a
    // file type check would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(folder.file("pipe.xml").c_str(), 0600), 0);
    add("a named pipe without a writer: refused, never waited on", "pipe.xml", Vertex_Cache_Format::Maya, "named pipe");
    ASSERT_TRUE(write_text_file(folder.file("short.pc2"), good_pc2.substr(0, good_pc2.size() - 5)));
    add("PC2 claiming more samples than it holds", "short.pc2", Vertex_Cache_Format::Point_Cache_2,
        "claims 4 samples of 3 points (176 bytes) but holds only 171 bytes");
    // Eleven characters replace eleven, so the length still fits the header and only the signature
    // can be the reason for the refusal.
    ASSERT_TRUE(write_text_file(folder.file("magic.pc2"), "POINTCACHE1" + good_pc2.substr(11)));
    add("PC2 without its signature", "magic.pc2", Vertex_Cache_Format::Point_Cache_2, "not a PC2 file");
    std::string rate = good_pc2;
    rate[24] = rate[25] = rate[26] = rate[27] = 0; // 0 frames per sample
    ASSERT_TRUE(write_text_file(folder.file("rate.pc2"), rate));
    add("PC2 without timing", "rate.pc2", Vertex_Cache_Format::Point_Cache_2, "no usable frame timing");

    ASSERT_TRUE(write_maya_cache(folder.file("nodata.xml"), one));
    ::unlink(maya_data_path(folder.file("nodata.xml"), one).c_str());
    // The description itself is intact, so the reason has to name the data file it leads to, not
    // the .xml that was passed in.
    add("Maya data file missing", "nodata.xml", Vertex_Cache_Format::Maya,
        "nodata.mc\" cannot be read: the file does not exist");
    // Samples 0, 1 and 3 stay in place, so checking only the first and last frame files would not
    // find the gap.
    ASSERT_TRUE(write_maya_cache(folder.file("gap.xml"), per_frame));
    ::unlink(maya_data_path(folder.file("gap.xml"), per_frame, 2).c_str());
    add("a frame file missing", "gap.xml", Vertex_Cache_Format::Maya,
        "gapFrame2.mc\" cannot be read: the file does not exist");
    ASSERT_TRUE(write_maya_cache(folder.file("cut.xml"), one));
    ASSERT_EQ(::truncate(maya_data_path(folder.file("cut.xml"), one).c_str(), 150), 0);
    add("Maya data cut short", "cut.xml", Vertex_Cache_Format::Maya, "is cut short");
    // A SIZE of 1000 vectors over the 3 the chunk holds.
    {
        ASSERT_TRUE(write_maya_cache(folder.file("size.xml"), one));
        std::string data;
        {
            FILE* f = std::fopen(maya_data_path(folder.file("size.xml"), one).c_str(), "rb");
            ASSERT_TRUE(f);
            char buf[4096];
            size_t n = 0;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
            std::fclose(f);
        }
        const size_t size_at = data.find("SIZE");
        ASSERT_NE(size_at, std::string::npos);
        // The chunk's tag and length take 4 bytes each, then comes a big-endian 32-bit count. Its
        // low bytes become 0x03e8 = 1000; the upper two are already zero for a count of 3.
        data[size_at + 8 + 2] = char(0x03);
        data[size_at + 8 + 3] = char(0xe8);
        ASSERT_TRUE(write_text_file(maya_data_path(folder.file("size.xml"), one), data));
    }
    add("Maya SIZE beyond its values", "size.xml", Vertex_Cache_Format::Maya,
        "claims 1000 values of channel \"BoxShape\" (1000 x 12 bytes) but holds only 36 bytes");
    ASSERT_TRUE(write_text_file(folder.file("broken.xml"), "<Autodesk_Cache_File><cacheType Type=\"OneFile"));
    add("broken XML", "broken.xml", Vertex_Cache_Format::Maya, "not well-formed XML");
    ASSERT_TRUE(write_text_file(folder.file("other.xml"), "<?xml version=\"1.0\"?><scene/>"));
    add("another XML", "other.xml", Vertex_Cache_Format::Maya, "not a Maya cache description");
    // No frame file is written, so the expected reason shows that the count is refused before the
    // first of them is looked for.
    ASSERT_TRUE(
        write_text_file(folder.file("huge.xml"),
                        "<Autodesk_Cache_File><cacheType Type=\"OneFilePerFrame\"/><cacheTimePerFrame "
                        "TimePerFrame=\"1\"/><Channels><channel0 ChannelName=\"a\" SamplingType=\"Regular\" "
                        "SamplingRate=\"1\" StartTime=\"0\" EndTime=\"100000000\"/></Channels></Autodesk_Cache_File>"));
    add("a description naming millions of frame files", "huge.xml", Vertex_Cache_Format::Maya,
        "names more than 1000000 sample files");
    // Neither this file nor the next is created: the format alone must decide, ahead of any
    // complaint about a missing file.
    add("Alembic", "box.abc", Vertex_Cache_Format::Alembic, "Alembic cache, which cannot be read here");
    add("unknown format", "box.bin", Vertex_Cache_Format::Unknown, "of no known format");

    for (const Case& c : cases) {
        Vertex_Cache cache;
        std::string why;
        EXPECT_FALSE(fbxsdk::open_vertex_cache(c.path, c.format, 30, cache, why)) << c.what;
        EXPECT_NE(why.find(c.expect), std::string::npos) << c.what << ": " << why;
        // Three letters are compared because the reason may name a data file instead of the opened
        // path: "gapFrame2.mc" and "gap.xml" share only "gap".
        EXPECT_NE(why.find(c.path.substr(c.path.rfind('/') + 1, 3)), std::string::npos) << c.what << ": " << why;
        // Closing follows a failed open here, so `close_vertex_cache` has to cope with a cache
        // that was refused.
        fbxsdk::close_vertex_cache(cache);
    }
}

TEST(Vertex_Cache, ASampleOfAnotherPointCountIsNotRead) {
    Temp_Folder folder;
    ASSERT_TRUE(write_text_file(folder.file("box.pc2"), pc2_bytes(ramp())));
    Vertex_Cache cache;
    std::string why;
    ASSERT_TRUE(fbxsdk::open_vertex_cache(folder.file("box.pc2"), Vertex_Cache_Format::Point_Cache_2, 30, cache, why));
    // Four points ask for 12 values where the sample has 9. The 7s show whether the refused read
    // left the buffer alone.
    Points four(4, {7, 7, 7});
    EXPECT_FALSE(fbxsdk::read_cache_points(cache, 0, 0.0, four, why));
    EXPECT_NE(why.find("holds 9 values, not 12"), std::string::npos) << why;
    EXPECT_EQ(four[0][0], 7.0);
    // The file cut short after it was opened: the read says so.
    ASSERT_EQ(::truncate(folder.file("box.pc2").c_str(), 40), 0);
    Points three(3);
    // Sample 3 takes bytes 140 to 175, but only the header and 8 bytes remain. Opening saw the
    // full file, so only the read can notice.
    EXPECT_FALSE(fbxsdk::read_cache_points(cache, 0, 3.0 / 30, three, why));
    EXPECT_NE(why.find("ended before the sample"), std::string::npos) << why;
    fbxsdk::close_vertex_cache(cache);
}

} // namespace
