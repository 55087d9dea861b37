#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fga/fga.h"

namespace {

// The two-vector grid: 2 x 1 x 1 cells, bounds -1..1, one number and a comma
// at a time, one group per line.
constexpr std::string_view two_vectors = "2,1,1,\n-1,-1,-1,\n1,1,1,\n0,0,1,\n0,1,0,\n";

struct Parse_Case {
    const char* name;
    std::string text;
    size_t vectors; // 0: the parse fails
    std::array<int32_t, 3> num;
};

TEST(Fga_Parse, Cases) {
    const std::string base(two_vectors);
    const Parse_Case cases[] = {
        {"two vectors", base, 2, {2, 1, 1}},
        {"last component missing", base.substr(0, base.size() - 3), 0, {}},
        {"one extra vector", base + "1,0,0,\n", 0, {}},
        {"one extra number", base + "5", 2, {2, 1, 1}},
        {"two extra numbers", base + "5 6", 2, {2, 1, 1}},
        {"empty file", "", 0, {}},
        {"header only", "1 1 1 0 0 0 1 1 1", 0, {}},
        {"zero in the grid size", "2 0 1  0 0 0  1 1 1  1 2 3 4 5 6", 0, {}},
        {"negative sizes whose product matches", "-1 -1 1 0 0 0 1 1 1 1 2 3", 0, {}},
        {"size below one", "0.5 2 1 0 0 0 1 1 1 1 2 3 4 5 6", 0, {}},
        // The 32-bit product of 65537 x 65537 wraps to 131073; the grid
        // would make the simulation read past the vectors.
        {"32-bit product wraps", "65537 65537 1 0 0 0 1 1 1" + [] {
             std::string s;
             for (int i = 0; i < 131073; i++) s += " 0 0 0";
             return s;
         }(), 0, {}},
        {"size beyond 32 bits", "3000000000 1 1 0 0 0 1 1 1 1 2 3", 0, {}},
        {"title line with a dash shifts values", "vector-field\n" + base, 0, {}},
        {"exponent splits the number", "1e1 1  0 0 0  1 1 1  1 2 3", 1, {1, 1, 1}},
        // More digits than a float holds read as infinity: refused, not
        // carried into the field's largest magnitude.
        {"infinite component", "1 1 1  0 0 0  1 1 1  1 " + std::string(60, '9') + " 3", 0, {}},
        {"infinite bound", "1 1 1  0 -" + std::string(60, '9') + " 0  1 1 1  1 2 3", 0, {}},
        {"more vectors than a grid of this file could hold", "1000000 1000 1  0 0 0  1 1 1  1 2 3", 0, {}},
    };
    for (const Parse_Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fga::Fga_File f = fga::parse(c.text);
        EXPECT_EQ(f.vectors.size(), c.vectors);
        EXPECT_EQ(f.num, c.num);
        if (c.vectors == 0) {
            EXPECT_EQ(f.min_bounds, (std::array<float, 3>{}));
            EXPECT_EQ(f.max_bounds, (std::array<float, 3>{}));
        }
    }
}

TEST(Fga_Parse, TwoVectorValues) {
    const fga::Fga_File f = fga::parse(two_vectors);
    ASSERT_EQ(f.vectors.size(), 2u);
    EXPECT_EQ(f.min_bounds, (std::array<float, 3>{-1, -1, -1}));
    EXPECT_EQ(f.max_bounds, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(f.vectors[0], (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(f.vectors[1], (std::array<float, 3>{0, 1, 0}));
}

// The vectors are given room once, from the grid size: no growth by
// doubling, so a large field takes its own size and no more.
TEST(Fga_Parse, VectorsAreReservedOnceFromTheGridSize) {
    std::string text = "10 10 1  0 0 0  1 1 1";
    for (int i = 0; i < 100; i++) text += " 0.5 0.25 1";
    const fga::Fga_File f = fga::parse(text);
    ASSERT_EQ(f.vectors.size(), 100u);
    EXPECT_EQ(f.vectors.capacity(), 100u);
}

TEST(Fga_Parse, FractionalGridSizeTruncates) {
    std::string text = "16.9 1 1 0 0 0 1 1 1";
    for (int i = 0; i < 16; i++) text += " 1 2 3";
    const fga::Fga_File f = fga::parse(text);
    EXPECT_EQ(f.num, (std::array<int32_t, 3>{16, 1, 1}));
    EXPECT_EQ(f.vectors.size(), 16u);
}

TEST(Fga_Tokens, SplitAndValue) {
    struct Case {
        std::string_view text, token, rest;
        double value;
    };
    const Case cases[] = {
        {"  , 12.5, x", "12.5", ", x", 12.5},
        {"1.5e-3", "1.5", "e-3", 1.5},
        {"-3", "-3", "", -3},
        {"+.25", "+.25", "", 0.25},
        {"1.2.3", "1.2.3", "", 1.2},  // a second '.' ends the value
        {"4-5", "4-5", "", 4},        // a sign inside the token too
        {"-", "-", "", 0},            // no digit: zero
        {"\xc3\xa9" "7", "7", "", 7}, // other runes only separate
        {"abc", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const fga::Number_Token t = fga::split_number_token(c.text);
        EXPECT_EQ(t.token, c.token);
        EXPECT_EQ(t.rest, c.rest);
        EXPECT_DOUBLE_EQ(fga::number_value(t.token), c.value);
    }
}

class Fga_Load : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("fga_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

// Read in pieces, numbers that straddle two pieces read as one.
TEST_F(Fga_Load, LargeFilesReadAcrossPieces) {
    const std::string file = (dir / "large.fga").string();
    constexpr int cells = 64 * 64 * 32;
    {
        std::ofstream out(file);
        out << "64 64 32\n-1 -1 -1\n1 1 1\n";
        for (int i = 0; i < cells; i++) out << "0.123456789, -12345.678, " << i << "\n";
    }
    const fga::Fga_File f = fga::load(file);
    ASSERT_EQ(f.vectors.size(), size_t(cells));
    EXPECT_EQ(f.num, (std::array<int32_t, 3>{64, 64, 32}));
    for (int i = 0; i < cells; i += 997) {
        EXPECT_EQ(f.vectors[size_t(i)], (std::array<float, 3>{0.123456789f, -12345.678f, float(i)})) << i;
    }
}

TEST_F(Fga_Load, RegularFilesOnly) {
    const std::string file = (dir / "field.fga").string();
    std::ofstream(file) << two_vectors;
    EXPECT_EQ(fga::load(file).vectors.size(), 2u);
    EXPECT_TRUE(fga::load((dir / "missing.fga").string()).vectors.empty());
    EXPECT_TRUE(fga::load(dir.string()).vectors.empty()); // a folder
    const std::string fifo = (dir / "pipe.fga").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(fga::load(fifo).vectors.empty()); // refused without blocking
}

} // namespace
