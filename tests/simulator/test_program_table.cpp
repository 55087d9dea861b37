/*
 * Checks the static table that gives each program its name, kind, shader paths and constants, and
 * that is indexed by the value of Program_Type. The tests only read the table and share no state,
 * so they need no GL context and can run in any order. Some check rules that hold for each entry,
 * such as which paths a kind fills in, while others pin exact counts, enum values and a hash of
 * the whole listing. Adding, removing or reordering a program therefore means updating several of
 * these expected numbers together.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/hash.h"
#include "simulator/program_table.h"

namespace {

using simulator::Program_Kind;
using simulator::Program_Source;
using simulator::Program_Type;
using simulator::program_table;

// Having one constant is what marks a pair member. ConstantPairsShareTheirFile requires a count of
// 0 from all other entries, so a count of 2 would fail there.
bool is_pair_member(const Program_Source& p) { return p.consts_cnt == 1; }

// Returns the part after the last slash, so "a/b/cs_x.glsl" gives "cs_x.glsl". A path without a
// slash comes back whole, and an empty one stays empty.
std::string basename(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

TEST(Program_Table, KindsAndEmptyEntry) {
    // Asserted first because the lookup below indexes the table. The number is the sum of the
    // kinds counted at the end: 119 + 3 + 1.
    ASSERT_EQ(program_table.size(), 123u);
    const Program_Source& invalid = program_table[size_t(Program_Type::Invalid)];
    EXPECT_EQ(invalid.kind, Program_Kind::None);
    EXPECT_EQ(invalid.name, "Invalid");
    EXPECT_TRUE(invalid.filename_compute.empty() && invalid.filename_vertex.empty() &&
                invalid.filename_fragment.empty());
    EXPECT_EQ(invalid.consts_cnt, 0);

    std::map<Program_Kind, int> kinds;
    std::set<std::string> raster;
    for (const Program_Source& p : program_table) {
        SCOPED_TRACE(std::string(p.name));
        ++kinds[p.kind];
        // The kind decides which paths must be set: a compute entry has only its compute file, a
        // raster entry has a vertex and a fragment file and no constants.
        switch (p.kind) {
        case Program_Kind::Compute:
            EXPECT_TRUE(basename(p.filename_compute).starts_with("cs_"));
            EXPECT_TRUE(p.filename_vertex.empty() && p.filename_fragment.empty());
            break;
        case Program_Kind::Raster:
            raster.insert(std::string(p.name));
            EXPECT_TRUE(basename(p.filename_vertex).starts_with("vs_"));
            EXPECT_TRUE(basename(p.filename_fragment).starts_with("fs_"));
            EXPECT_TRUE(p.filename_compute.empty());
            EXPECT_EQ(p.consts_cnt, 0);
            break;
        case Program_Kind::None:
            EXPECT_EQ(p.name, "Invalid");
            break;
        }
    }
    EXPECT_EQ(kinds[Program_Kind::None], 1);
    EXPECT_EQ(kinds[Program_Kind::Compute], 119);
    EXPECT_EQ(kinds[Program_Kind::Raster], 3);
    EXPECT_EQ(raster, (std::set<std::string>{"Particles_Render", "Vorticles_Render", "Geometry_Render"}));
}

TEST(Program_Table, PathsAndNames) {
    // The views point into the table's own strings, so nothing is copied.
    std::set<std::string_view> paths, names;
    for (const Program_Source& p : program_table) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_TRUE(names.insert(p.name).second) << "duplicate name";
        for (std::string_view path : {p.filename_compute, p.filename_vertex, p.filename_fragment}) {
            // An empty path means the stage is not used by this kind; it must not count as a
            // distinct file.
            if (path.empty()) continue;
            EXPECT_TRUE(path.starts_with("shaders/"));
            EXPECT_TRUE(path.ends_with(".glsl"));
            EXPECT_EQ(path.find('\\'), std::string_view::npos);
            paths.insert(path);
        }
    }
    // 119 compute entries less 13 files shared by pairs make 106, and three raster programs add
    // two files each: 112.
    EXPECT_EQ(paths.size(), 112u);

    // Every name, kind, path and constant as listed: FNV-1a 64 over one line
    // per entry "name|kind|compute|vertex|fragment|constant", computed from the
    // published listing.
    std::string listing;
    // Entries are joined in table order, so moving one changes the hash as well. A missing field
    // stays blank but keeps its separator: the first entry reads "Invalid|none||||".
    for (const Program_Source& p : program_table) {
        const char* kind = p.kind == Program_Kind::Compute  ? "compute"
                           : p.kind == Program_Kind::Raster ? "raster"
                                                            : "none";
        listing += std::string(p.name) + "|" + kind + "|" + std::string(p.filename_compute) + "|" +
                   std::string(p.filename_vertex) + "|" + std::string(p.filename_fragment) + "|" +
                   (p.consts_cnt ? std::to_string(p.consts[0]) : "") + "\n";
    }
    // A mismatch shows that something in the listing changed, but not which entry; the other tests
    // help to narrow it down.
    EXPECT_EQ(base::fnv1a_64(listing), 0x19a7b063368a4116ull);
}

TEST(Program_Table, ConstantPairsShareTheirFile) {
    // 26 programs carry one constant; the plain one 20 and its _50 twin 50,
    // both built from the same file. Everything else carries none.
    std::map<std::string, const Program_Source*> by_name;
    // The loop variable must be a reference: the stored pointers then refer to the table's entries
    // and stay valid after the loop.
    for (const Program_Source& p : program_table) by_name[std::string(p.name)] = &p;

    int with_constant = 0, pairs = 0;
    for (const Program_Source& p : program_table) {
        SCOPED_TRACE(std::string(p.name));
        ASSERT_GE(p.consts_cnt, 0);
        ASSERT_LE(p.consts_cnt, simulator::max_program_consts);
        // Slots past the count must be zero, so a constant entered without raising the count is
        // caught.
        for (int64_t k = p.consts_cnt; k < simulator::max_program_consts; ++k) EXPECT_EQ(p.consts[k], 0);
        if (!is_pair_member(p)) {
            EXPECT_EQ(p.consts_cnt, 0);
            continue;
        }
        ++with_constant;
        EXPECT_EQ(p.kind, Program_Kind::Compute);
        bool twin = p.name.ends_with("_50");
        EXPECT_EQ(p.consts[0], twin ? simulator::shape_limit_large : simulator::shape_limit_small);
        // Only the plain entry looks up its twin, so each pair counts once: 26 entries with a
        // constant make 13 pairs.
        if (twin) continue;
        auto other = by_name.find(std::string(p.name) + "_50");
        // Has to stop the test on failure, because the next lines dereference the iterator.
        ASSERT_NE(other, by_name.end());
        EXPECT_EQ(other->second->filename_compute, p.filename_compute);
        EXPECT_EQ(other->second->consts_cnt, 1);
        ++pairs;
    }
    EXPECT_EQ(with_constant, 26);
    EXPECT_EQ(pairs, 13);

    // A file shared by two entries is always such a pair.
    std::map<std::string_view, int> uses;
    // Counts how many entries use each compute file. The loop below expects 2 for pair members and
    // 1 for the rest, so an unrelated entry reusing a file fails.
    for (const Program_Source& p : program_table)
        if (!p.filename_compute.empty()) ++uses[p.filename_compute];
    for (const Program_Source& p : program_table) {
        if (!p.filename_compute.empty()) {
            EXPECT_EQ(uses[p.filename_compute], is_pair_member(p) ? 2 : 1) << p.name;
        }
    }
}

// Pins sample enum values from both ends and the middle, since inserting a program shifts the
// values after it. 122 is the last index of the 123 entries.
TEST(Program_Table, TypeNames) {
    struct Case {
        Program_Type type;
        const char* name;
        uint16_t value;
    };
    const Case cases[] = {
        {Program_Type::Invalid, "Invalid", 0},
        {Program_Type::Advect_Combustion, "Advect_Combustion", 1},
        {Program_Type::Particles_Render, "Particles_Render", 31},
        {Program_Type::Raytrace_Raymarch_SDF_L3, "Raytrace_Raymarch_SDF_L3", 67},
        {Program_Type::Raytrace_Raymarch_SDF_L0_50, "Raytrace_Raymarch_SDF_L0_50", 68},
        {Program_Type::Masking_Upscaled, "Masking_Upscaled", 105},
        {Program_Type::Masking_50, "Masking_50", 106},
        {Program_Type::Velocity_Reduction, "Velocity_Reduction", 122},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint16_t(c.type), c.value) << c.name;
        EXPECT_STREQ(simulator::program_type_name(c.type), c.name);
    }
    // Count is one past the last program and 0xffff far beyond it; both must give a fallback name
    // rather than index outside the table.
    EXPECT_STREQ(simulator::program_type_name(Program_Type::Count), "Unknown");
    EXPECT_STREQ(simulator::program_type_name(Program_Type(0xffff)), "Unknown");
    static_assert(sizeof(Program_Type) == 2);
}

} // namespace
