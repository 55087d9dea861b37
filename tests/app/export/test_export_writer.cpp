// The export's writer thread: files in the order handed over, a bounded
// number of frames held, and the first failure dropping what follows it
// until the driver collects it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "app/export/export_writer.h"

namespace {

using namespace app;
namespace fs = std::filesystem;

// Runs the export writer against real PNG files in a temporary folder that is made for each test
// and removed after it, whether the test passed or not. Each job is a tiny grey image whose pixel
// value is its identity, so loading a file back tells which job wrote it. One test hands over
// twelve jobs and reads every file back; the other makes one write fail and follows that failure
// from the peek, through its collection, to the next run.
struct Export_Writer_Test : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        char pattern[] = "/tmp/mv-writer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // A 2 x 2 grey PNG whose value names the job.
    static Export_Write_Job png(const fs::path& path, uint8_t value) {
        Export_Write_Job job;
        job.kind = Export_Write_Kind::Image;
        job.path = path.string();
        // Four bytes are 2 x 2 pixels of one component, so this must change together with the size
        // below.
        job.image.bytes.assign(4, value);
        job.image.width = job.image.height = 2;
        job.image.components = 1;
        job.image.type = Image_File_Type::Png;
        return job;
    }
    // A missing path or a folder gives -1, which no job's value (0 to 255) can equal.
    static int value_in(const fs::path& path) {
        int w = 0, h = 0, n = 0;
        unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 1);
        if (!p) return -1;
        const int v = p[0];
        stbi_image_free(p);
        return v;
    }
};

TEST_F(Export_Writer_Test, WritesEveryFileHandedOverAndHoldsAtMostItsBound) {
    Export_Writer writer;
    for (uint8_t k = 0; k < 12; ++k) {
        ASSERT_TRUE(submit_export_write(writer, png(folder / "made" / ("f" + std::to_string(k) + ".png"), k)));
        // The writer's thread shares this count, so it is read under the mutex, which is released
        // at the end of each round.
        std::lock_guard lock(writer.mutex);
        EXPECT_LE(writer.in_flight, EXPORT_WRITER_MAX_IN_FLIGHT) << "frame " << int(k);
    }
    EXPECT_FALSE(finish_export_writes(writer).failed);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(value_in(folder / "made" / ("f" + std::to_string(k) + ".png")), k) << k;
    for (const auto& entry : fs::directory_iterator(folder / "made"))
        EXPECT_EQ(entry.path().extension(), ".png") << "no temporary left: " << entry.path();
}

TEST_F(Export_Writer_Test, TheFirstFailureDropsTheFilesAfterItUntilCollected) {
    Export_Writer writer;
    fs::create_directories(folder / "b.png"); // a folder where the file goes
    ASSERT_TRUE(submit_export_write(writer, png(folder / "a.png", 1)));
    ASSERT_TRUE(submit_export_write(writer, png(folder / "b.png", 2)));
    // Without this wait the peek could run before b.png has been tried and see no failure.
    wait_for_export_writes(writer);
    const Export_Write_Failure seen = peek_export_write_failure(writer);
    ASSERT_TRUE(seen.failed);
    EXPECT_EQ(seen.kind, Export_Write_Kind::Image);
    // Searching backwards from position 0 matches only at the start, so the error must begin with
    // the quoted path.
    EXPECT_EQ(seen.error.rfind("\"" + (folder / "b.png").string() + "\": ", 0), 0u) << seen.error;
    EXPECT_FALSE(submit_export_write(writer, png(folder / "c.png", 3))) << "dropped after the failure";

    const Export_Write_Failure collected = finish_export_writes(writer);
    // The peek left the failure in place, so collecting returns the same text.
    EXPECT_EQ(collected.error, seen.error);
    EXPECT_FALSE(peek_export_write_failure(writer).failed) << "collected once";
    ASSERT_TRUE(submit_export_write(writer, png(folder / "d.png", 4))) << "the next run writes again";
    EXPECT_FALSE(finish_export_writes(writer).failed);

    EXPECT_EQ(value_in(folder / "a.png"), 1) << "the file before the failure is whole";
    EXPECT_TRUE(fs::is_directory(folder / "b.png"));
    EXPECT_FALSE(fs::exists(folder / "c.png"));
    EXPECT_EQ(value_in(folder / "d.png"), 4);
}

} // namespace
