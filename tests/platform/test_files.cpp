#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

std::string temp_dir() {
    char tmpl[] = "/tmp/mv_files_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

bool is_dir(const std::string& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Files, DirectoryPrefixesInOrder) {
    EXPECT_EQ(platform::directory_prefixes("C:\\a\\b/c"),
              (std::vector<std::string>{"C:", "C:/a", "C:/a/b", "C:/a/b/c"}));
    EXPECT_EQ(platform::directory_prefixes("/x/y"), (std::vector<std::string>{"", "/x", "/x/y"}));
    EXPECT_EQ(platform::directory_prefixes("rel"), (std::vector<std::string>{"rel"}));
}

TEST(Files, MakeDirectoryRecursive) {
    std::string dir = temp_dir();
    platform::make_directory_recursive(dir + "/a/b\\c/d");
    EXPECT_TRUE(is_dir(dir + "/a/b/c/d"));
    platform::make_directory_recursive(dir + "/a/b"); // existing: ignored
    EXPECT_TRUE(is_dir(dir + "/a/b"));
    platform::make_directory_recursive(dir + "/a/b/c/d/"); // trailing separator
    EXPECT_TRUE(is_dir(dir + "/a/b/c/d"));
}

TEST(Files, CreateFileKeepsExistingContent) {
    std::string dir = temp_dir();
    std::string path = dir + "/frame.exr";
    EXPECT_EQ(platform::create_file_get_short_path(path), path);
    std::string content;
    ASSERT_TRUE(platform::read_entire_file(path, content));
    EXPECT_EQ(content, "");
    std::vector<uint8_t> data = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(platform::write_file_atomic(path, data));
    EXPECT_EQ(platform::create_file_get_short_path(path), path);
    ASSERT_TRUE(platform::read_entire_file(path, content));
    EXPECT_EQ(content, "keep");
    EXPECT_EQ(platform::create_file_get_short_path(dir + "/missing/folder/f"), "");
}

TEST(Files, AtomicWriteLeavesTheOldFileOnFailure) {
    std::string dir = temp_dir();
    std::string path = dir + "/config.ini";
    std::vector<uint8_t> v1 = {'o', 'l', 'd'};
    ASSERT_TRUE(platform::write_file_atomic(path, v1));
    chmod(dir.c_str(), 0555);
    bool can_write_anyway = access(dir.c_str(), W_OK) == 0; // root ignores modes
    std::vector<uint8_t> v2 = {'n', 'e', 'w'};
    if (!can_write_anyway) {
        EXPECT_FALSE(platform::write_file_atomic(path, v2));
    }
    chmod(dir.c_str(), 0755);
    // A target that is a folder cannot be replaced: the write fails cleanly.
    platform::make_directory_recursive(dir + "/sub");
    EXPECT_FALSE(platform::write_file_atomic(dir + "/sub", v2));
    std::string content;
    ASSERT_TRUE(platform::read_entire_file(path, content));
    EXPECT_EQ(content, "old");
    // No temporary files are left behind.
    EXPECT_FALSE(platform::file_exists(dir + "/sub.tmp"));
}

TEST(Aggregate, OffsetsFollowInsertOrder) {
    const uint64_t n = 1000;
    platform::Aggregate a;
    platform::aggregate_init(a);
    EXPECT_EQ(platform::aggregate_insert(a, 16, n), 0);
    EXPECT_EQ(platform::aggregate_insert(a, 4, n), 1);
    EXPECT_EQ(platform::aggregate_insert(a, 12, n), 2);
    EXPECT_EQ(platform::aggregate_insert(a, 12, 0), 3); // a zero-sized part still gets an index
    ASSERT_TRUE(platform::aggregate_commit(a));
    EXPECT_EQ(a.parts[0].offset, 0u);
    EXPECT_EQ(a.parts[1].offset, 16 * n);
    EXPECT_EQ(a.parts[2].offset, 16 * n + 4 * n);
    EXPECT_EQ(a.block_size % uint64_t(sysconf(_SC_PAGESIZE)), 0u);
    auto* p = static_cast<uint8_t*>(platform::aggregate_part(a, 2));
    ASSERT_NE(p, nullptr);
    p[12 * n - 1] = 1; // the last byte of the last part is usable
    EXPECT_EQ(static_cast<uint8_t*>(platform::aggregate_part(a, 0)) + 16 * n + 4 * n, p);
    platform::aggregate_fini(a);
}

TEST(Aggregate, OverflowIsRefusedAndWideElementsStayAligned) {
    platform::Aggregate a;
    platform::aggregate_init(a);
    EXPECT_EQ(platform::aggregate_insert(a, uint64_t(1) << 40, uint64_t(1) << 30), -1);
    EXPECT_EQ(a.parts.size(), 0u);
    EXPECT_EQ(platform::aggregate_insert(a, 4, 3), 0);
    EXPECT_EQ(platform::aggregate_insert(a, 8, 2, alignof(double)), 1);
    ASSERT_TRUE(platform::aggregate_commit(a));
    EXPECT_EQ(a.parts[1].offset, 16u); // 12 rounded up to 8
    EXPECT_EQ(platform::aggregate_part(a, -1), nullptr);
    EXPECT_EQ(platform::aggregate_part(a, 7), nullptr);
    platform::aggregate_fini(a);

    platform::Aggregate huge;
    platform::aggregate_init(huge);
    platform::aggregate_insert(huge, 1, uint64_t(1) << 62);
    platform::aggregate_insert(huge, 1, uint64_t(1) << 62);
    EXPECT_FALSE(platform::aggregate_commit(huge)); // reported, not dereferenced
    EXPECT_EQ(platform::aggregate_part(huge, 0), nullptr);
    platform::aggregate_fini(huge);
}

} // namespace
