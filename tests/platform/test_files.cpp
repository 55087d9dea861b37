#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

std::string temp_dir() {
    char tmpl[] = "/tmp/mv_files_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

// The names in a folder, sorted.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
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

// Every read goes through the one regular-file open: a folder, a named pipe
// nobody writes (which a plain open would wait on for good) or a link to a
// device is refused at once, saying what it is.
TEST(Files, OnlyRegularFilesAreReadAndTheRefusalSaysWhy) {
    const std::string dir = temp_dir();
    const std::string file = dir + "/settings.ini";
    ASSERT_TRUE(platform::write_file_atomic(file, std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    ASSERT_EQ(symlink(file.c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/pipe").c_str(), (dir + "/pipe_link").c_str()), 0);
    struct Case {
        std::string path;
        const char* why; // null: read
    } const cases[] = {
        {file, nullptr},
        {dir + "/link", nullptr},
        {dir, "it is a folder, not a file"},
        {dir + "/pipe", "it is a named pipe, not a file"},
        {dir + "/pipe_link", "it is a named pipe, not a file"},
        {dir + "/zero", "it is not a regular file"},
        {dir + "/missing", "the file does not exist"},
        {std::string(file + '\0' + "x"), "the name holds a zero byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why, content = "untouched", prefix;
        const bool read = platform::read_entire_file(c.path, content, &why);
        EXPECT_EQ(read, c.why == nullptr);
        const int fd = platform::open_regular_file(c.path);
        EXPECT_EQ(fd >= 0, c.why == nullptr);
        if (fd >= 0) close(fd);
        if (c.why) {
            EXPECT_EQ(why, c.why);
            EXPECT_EQ(content, "untouched");
            continue;
        }
        EXPECT_EQ(content, "abcd");
        ASSERT_TRUE(platform::read_file_prefix(c.path, 3, prefix));
        EXPECT_EQ(prefix, "abc");
    }
    std::filesystem::remove_all(dir);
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
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"config.ini", "sub"}));
    EXPECT_EQ(listing(dir + "/sub"), std::vector<std::string>{});
}

TEST(Files, AtomicWriteKeepsPermissionsAndWritesThroughLinks) {
    std::string dir = temp_dir();
    std::vector<uint8_t> v1 = {'o', 'n', 'e'}, v2 = {'t', 'w', 'o'};
    // A private project stays private.
    std::string project = dir + "/scene.mrv";
    ASSERT_TRUE(platform::write_file_atomic(project, v1));
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(project.c_str(), mode), 0);
        ASSERT_TRUE(platform::write_file_atomic(project, v2));
        EXPECT_EQ(mode_of(project), mode);
    }
    // A new file follows the umask.
    mode_t mask = umask(027);
    ASSERT_TRUE(platform::write_file_atomic(dir + "/new.mrv", v1));
    umask(mask);
    EXPECT_EQ(mode_of(dir + "/new.mrv"), mode_t(0640));

    // Through a link (relative, then a chain of two) the file it names is
    // replaced and the link stays a link.
    platform::make_directory_recursive(dir + "/real");
    std::string target = dir + "/real/config.ini";
    ASSERT_TRUE(platform::write_file_atomic(target, v1));
    ASSERT_EQ(symlink("real/config.ini", (dir + "/link.ini").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/link.ini").c_str(), (dir + "/link2.ini").c_str()), 0);
    for (const char* name : {"/link.ini", "/link2.ini"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> data(name, name + strlen(name));
        ASSERT_TRUE(platform::write_file_atomic(dir + name, data));
        struct stat st{};
        ASSERT_EQ(lstat((dir + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        std::string content;
        ASSERT_TRUE(platform::read_entire_file(target, content));
        EXPECT_EQ(content, name);
    }
    EXPECT_EQ(listing(dir + "/real"), std::vector<std::string>{"config.ini"});
    // A dangling link gets its file made; a loop is refused.
    ASSERT_EQ(symlink("real/made.ini", (dir + "/dangling.ini").c_str()), 0);
    ASSERT_TRUE(platform::write_file_atomic(dir + "/dangling.ini", v2));
    EXPECT_TRUE(platform::file_exists(dir + "/real/made.ini"));
    ASSERT_EQ(symlink("loop.ini", (dir + "/loop.ini").c_str()), 0);
    EXPECT_FALSE(platform::write_file_atomic(dir + "/loop.ini", v2));
}

TEST(Files, AtomicWriteRemovesTemporariesOfEndedWriters) {
    std::string dir = temp_dir();
    std::string path = dir + "/scene.mrv";
    // The pid of a process that has ended.
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    auto touch = [&](const std::string& name) {
        std::vector<uint8_t> junk = {'x'};
        ASSERT_TRUE(platform::write_file_atomic(dir + "/" + name, junk));
    };
    std::string stale = "scene.mrv.tmp-" + std::to_string(ended) + "-1f2e3d";
    std::string live = "scene.mrv.tmp-" + std::to_string(getppid()) + "-abc"; // a running writer
    std::string other = "other.mrv.tmp-" + std::to_string(ended) + "-abc";   // another file's
    std::string lookalike = "scene.mrv.tmp-notes";
    for (const std::string& name : {stale, live, other, lookalike}) touch(name);
    std::vector<uint8_t> data = {'n', 'e', 'w'};
    ASSERT_TRUE(platform::write_file_atomic(path, data));
    std::vector<std::string> expected = {live, other, "scene.mrv", lookalike};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(dir), expected);
}

// A folder lock: made with its folder, naming its process; refused to a
// second holder with the first one's process; removed on release; a file
// left by a holder that ended (a crash, a kill) is taken over, since the
// kernel's lock ended with its process; a name that is no file is refused
// with the reason.
TEST(Folder_Lock, OneHolderAtATimeAndNoneAfterItsProcess) {
    const std::string dir = temp_dir();
    const std::string folder = dir + "/out/ExportImage_0", path = folder + "/.lock";
    platform::Folder_Lock first, second;
    ASSERT_EQ(platform::folder_lock_take(folder, ".lock", first), platform::Folder_Lock_Result::Taken);
    EXPECT_TRUE(is_dir(folder)) << "the folder is made";
    std::string text;
    ASSERT_TRUE(platform::read_entire_file(path, text));
    EXPECT_EQ(text, std::to_string(::getpid()) + "\n");
    EXPECT_EQ(first.taken_over_from, 0);

    // flock holds per open file: a second open is another holder, here too.
    int64_t holder = -1;
    EXPECT_EQ(platform::folder_lock_take(folder, ".lock", second, &holder), platform::Folder_Lock_Result::Held);
    EXPECT_EQ(holder, int64_t(::getpid()));
    EXPECT_EQ(second.fd, -1);
    EXPECT_TRUE(platform::file_exists(path)) << "a refused holder leaves the lock alone";
    platform::folder_lock_release(first);
    EXPECT_FALSE(platform::file_exists(path));
    platform::folder_lock_release(first); // nothing to let go

    // Held by another process (flock(1) turning into its command, which
    // writes no process id), then killed: the lock is free while its file
    // stays.
    platform::Process locker;
    platform::Spawn_Options options;
    ASSERT_TRUE(platform::process_spawn(std::vector<std::string>{"flock", "--no-fork", path, "sleep", "60"}, options, locker));
    platform::Folder_Lock_Result r = platform::Folder_Lock_Result::Taken;
    for (int i = 0; i < 200; ++i) {
        platform::Folder_Lock probe;
        holder = -1;
        r = platform::folder_lock_take(folder, ".lock", probe, &holder);
        if (r == platform::Folder_Lock_Result::Held) break;
        platform::folder_lock_release(probe);
        platform::sleep_ms(10);
    }
    ASSERT_EQ(r, platform::Folder_Lock_Result::Held);
    EXPECT_EQ(holder, 0) << "a holder that named no process";
    platform::process_kill(locker);
    EXPECT_TRUE(platform::file_exists(path));
    ASSERT_EQ(platform::folder_lock_take(folder, ".lock", second), platform::Folder_Lock_Result::Taken);
    platform::folder_lock_release(second);

    // A file naming a process that ended long ago is taken over.
    ASSERT_TRUE(platform::write_file_atomic(path, std::vector<uint8_t>{'4', '1', '9', '4', '3', '0', '4', '\n'}));
    ASSERT_EQ(platform::folder_lock_take(folder, ".lock", second), platform::Folder_Lock_Result::Taken);
    EXPECT_EQ(second.taken_over_from, 4194304);
    ASSERT_TRUE(platform::read_entire_file(path, text));
    EXPECT_EQ(text, std::to_string(::getpid()) + "\n");
    platform::folder_lock_release(second);

    // Names that are no lock file: a folder, a link (never followed).
    std::filesystem::create_directories(dir + "/taken/.lock");
    std::filesystem::create_directories(dir + "/linked");
    std::filesystem::create_symlink(dir + "/elsewhere", dir + "/linked/.lock");
    for (const char* f : {"/taken", "/linked"}) {
        SCOPED_TRACE(f);
        std::string reason;
        EXPECT_EQ(platform::folder_lock_take(dir + f, ".lock", second, nullptr, &reason),
                  platform::Folder_Lock_Result::Failed);
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_FALSE(platform::file_exists(dir + "/elsewhere"));
    std::filesystem::remove_all(dir);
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
