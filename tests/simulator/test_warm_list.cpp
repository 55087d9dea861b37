/*
 * Checks the text form of the warm list in both directions; only GL constants are used, so no
 * context is needed. Parsing turns each tab-separated line into a Warm_Dispatch and counts the
 * lines it drops, and formatting must give the same line back. The built-in list goes through the
 * same parser, so an entry that no longer reads shows up in the rejected count. The last test
 * covers the writing side, where build times decide the order of the recorded lines.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <string>

#include "simulator/warm_programs.h"

namespace {

using simulator::parse_warm_list;
using simulator::Program_Kind;
using simulator::Program_Type;
using simulator::Warm_Dispatch;

// The first 15 tokens are laid out as in texture_field. An image adds five more, which begin with
// its level and its layered flag.
constexpr const char* image_field = "i output_image 0 32879 34842 3 1 1 1 0 0 0 0 0 0 0 1 0 35001 34842";
constexpr const char* texture_field = "t voxels 2 32879 33325 63 3 1 1 9729 9729 33069 33069 33069 0";

TEST(Warm_List, LineReadsBackAsWritten) {
    // Tabs part the program, the defines and each binding. A semicolon stands for the newline that
    // ends a define line, so this field becomes two lines when parsed.
    const std::string line = std::string("Masking\t#define A 1;#define B 0;\t") + image_field + "\t" + texture_field;
    // Starts at -1 so that the 0 expected below must have been written by the parser.
    int64_t rejected = -1;
    std::vector<Warm_Dispatch> list = parse_warm_list("# comment\n\n" + line + "\r\n", &rejected);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(rejected, 0);
    const Warm_Dispatch& d = list[0];
    EXPECT_EQ(d.type, Program_Type::Masking);
    EXPECT_EQ(d.defines, "#define A 1\n#define B 0\n");
    ASSERT_EQ(d.bindings.size(), 2u);
    EXPECT_TRUE(d.bindings[0].image);
    EXPECT_EQ(d.bindings[0].target, uint32_t(GL_TEXTURE_3D));
    EXPECT_EQ(d.bindings[0].format, uint32_t(GL_RGBA16F));
    EXPECT_TRUE(d.bindings[0].layered);
    EXPECT_FALSE(d.bindings[1].image);
    EXPECT_EQ(d.bindings[1].uniform, "voxels");
    EXPECT_EQ(d.bindings[1].unit, 2);
    EXPECT_EQ(d.bindings[1].size[0], 63);
    EXPECT_EQ(d.bindings[1].wrap[2], uint32_t(GL_CLAMP_TO_BORDER));
    EXPECT_EQ(simulator::format_warm_dispatch(d), line);
}

TEST(Warm_List, LinesThatDoNotReadAreLeftOut) {
    const std::string good = std::string("Init\t\t") + image_field;
    struct Case {
        const char* what;
        std::string line;
    };
    // The short image field is cut to the 15 tokens that would be enough for a texture. In the
    // level case the image has 2 levels, so levels 0 and 1 exist and 2 is the first one out of
    // range.
    const Case cases[] = {
        {"unknown program", std::string("No_Such_Program\t\t") + image_field},
        {"raster program", std::string("Particles_Render\t\t") + image_field},
        {"no defines field", "Init"},
        {"define line without its end", std::string("Init\t#define A 1\t") + image_field},
        {"unknown binding kind", "Init\t\tx output_image 0 32879 34842 3 1 1 1 0 0 0 0 0 0 0 1 0 35001 34842"},
        {"image field too short", "Init\t\ti output_image 0 32879 34842 3 1 1 1 0 0 0 0 0 0"},
        {"texture field too long", std::string("Init\t\t") + texture_field + " 0"},
        {"negative number", "Init\t\ti output_image -1 32879 34842 3 1 1 1 0 0 0 0 0 0 0 1 0 35001 34842"},
        {"size 0", "Init\t\ti output_image 0 32879 34842 0 1 1 1 0 0 0 0 0 0 0 1 0 35001 34842"},
        {"size past the limit", "Init\t\ti output_image 0 32879 34842 65537 1 1 1 0 0 0 0 0 0 0 1 0 35001 34842"},
        {"image level past its levels", "Init\t\ti output_image 0 32879 34842 3 1 1 2 0 0 0 0 0 0 2 1 0 35001 34842"},
        {"bad uniform name", "Init\t\ti out;put 0 32879 34842 3 1 1 1 0 0 0 0 0 0 0 1 0 35001 34842"},
        {"number too long", "Init\t\ti output_image 0 3287900000000000 34842 3 1 1 1 0 0 0 0 0 0 0 1 0 35001 34842"},
    };
    for (const Case& c : cases) {
        int64_t rejected = 0;
        // With the bad line between two good ones, 2 kept and 1 rejected show that parsing goes on
        // after it and that equal lines are not merged.
        std::vector<Warm_Dispatch> list = parse_warm_list(good + "\n" + c.line + "\n" + good, &rejected);
        EXPECT_EQ(rejected, 1) << c.what;
        EXPECT_EQ(list.size(), 2u) << c.what;
    }
}

// A program renamed, removed or turned into a raster program would drop
// lines of the built-in list without a word.
TEST(Warm_List, BuiltInListReadsWhole) {
    int64_t rejected = -1;
    std::vector<Warm_Dispatch> list = parse_warm_list(simulator::builtin_warm_list(), &rejected);
    EXPECT_EQ(rejected, 0);
    EXPECT_GE(list.size(), 20u);
    for (const Warm_Dispatch& d : list)
        EXPECT_EQ(simulator::program_table[size_t(d.type)].kind, Program_Kind::Compute);
}

// The recorder writes the list in the order the workers take it: the long
// builds first (each needs a worker from the start), then the frames' order.
TEST(Warm_List, RecordingWritesTheLongBuildsFirst) {
    struct Case {
        const char* what;
        std::vector<double> seconds;
        std::string order; // the lines a..e as written
    };
    // In the first case the longest build takes 2.0, so the limit is 0.5: b, e and d reach it and
    // go first by length, then a and c follow as recorded. With all times 0 the entries tie, and
    // the order stays.
    const Case cases[] = {
        {"a quarter of the longest or more, longest first", {0.1, 2.0, 0.3, 0.5, 1.0}, "bedac"},
        {"ties keep the frames' order", {1.0, 0.2, 1.0, 0.1, 1.0}, "acebd"},
        {"a warm cache's recording keeps the frames' order", {0, 0, 0, 0, 0}, "abcde"},
    };
    for (const Case& c : cases) {
        simulator::Warm_Recording r;
        for (size_t i = 0; i < c.seconds.size(); i++) {
            r.lines.push_back(std::string(1, char('a' + i)));
            r.seconds.push_back(c.seconds[i]);
        }
        std::string order;
        const std::string text = simulator::warm_list_text(r);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            // This must end the test: npos + 1 wraps to 0, so the loop would start over for ever.
            ASSERT_NE(end, std::string::npos) << c.what;
            if (text[start] != '#') order += text.substr(start, end - start);
            start = end + 1;
        }
        EXPECT_EQ(order, c.order) << c.what;
    }
}

} // namespace
