// The application's lessons: their steps, texts, anchors and markup, the
// toolkit's step counter over them, and the callback steps' hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/guided_tour.h"
#include "base/hash.h"
#include "qui2/onboarding/lessons.h"

namespace {

using namespace qui2::onboarding;
using app::getting_started_url;
using app::lesson_basic_overview;
using app::lesson_image_export;
using app::onboarding_select_export_image_node;
using app::onboarding_select_render_node;

// What one lesson must look like. non_item_steps holds zero-based indices of the Click and
// Callback steps, so its size is step_count minus item_count: 22 - 21 = 1 and 14 - 12 = 2.
struct Lesson_Case {
    const char* name;
    std::span<const Entry> steps;
    size_t step_count;
    int64_t item_count;
    std::vector<size_t> non_item_steps;
    uint64_t fingerprint;
};

// Fingerprint: FNV-1a 64 over one line per step "tag|rect|title|text"
// computed from the published lesson texts (line breaks as line feeds, the
// conclusion's link block as in getting_started_url).
std::vector<Lesson_Case> lesson_cases() {
    return {
        {"Basic Overview", lesson_basic_overview, 22, 21, {15}, 0xfe736d82e2c61308ull},
        {"Image Export", lesson_image_export, 14, 12, {1, 5}, 0x2bb118aa00099472ull},
    };
}

TEST(Lessons, StepsTextsAndCounters) {
    for (const Lesson_Case& c : lesson_cases()) {
        SCOPED_TRACE(c.name);
        // An ASSERT, because front(), back() and the fixed indices below rely on the size; a
        // mismatch ends the whole test, including lessons not yet reached.
        ASSERT_EQ(c.steps.size(), c.step_count);
        EXPECT_EQ(c.steps.front().kind, Entry_Kind::Item);
        EXPECT_EQ(c.steps.front().title, c.name);
        EXPECT_EQ(c.steps.back().title, "Conclusion");

        std::string listing;
        int64_t expected_number = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Entry& e = c.steps[i];
            // The kind goes in as its integer value, so reordering Entry_Kind changes the
            // fingerprint even when no lesson text does.
            listing += std::to_string(int(e.kind)) + "|" + std::string(e.rect) + "|" + std::string(e.title) + "|" +
                       std::string(e.text) + "\n";
            bool is_item = e.kind == Entry_Kind::Item;
            bool listed_other = std::find(c.non_item_steps.begin(), c.non_item_steps.end(), i) != c.non_item_steps.end();
            // Exactly one of the two must hold, so this fails both for a non-Item step absent from
            // the list and for a listed step that is an Item.
            EXPECT_NE(is_item, listed_other) << "step " << i;
            Item_Counter counter = item_counter(c.steps, i);
            EXPECT_EQ(counter.total, c.item_count);
            // Numbers are one-based and count Items alone; other steps read 0 and use up no
            // number. In Basic Overview index 14 reads 15, the Click at 15 reads 0, and index 16
            // reads 16.
            EXPECT_EQ(counter.number, is_item ? ++expected_number : 0) << "step " << i;
        }
        EXPECT_EQ(expected_number, c.item_count); // the last Item reads total/total
        EXPECT_EQ(base::fnv1a_64(listing), c.fingerprint);
        // An index one past the end, where a finished tour stands, is accepted and gives 0.
        EXPECT_EQ(item_counter(c.steps, c.steps.size()).number, 0);

        // The conclusion links to the getting-started page.
        std::string link = "$link=" + std::string(getting_started_url) + "{";
        // The brace right after the address makes the match exact: a longer address that merely
        // starts with this one is not found.
        EXPECT_NE(c.steps.back().text.find(link), std::string_view::npos);
    }
}

TEST(Lessons, AnchorsAndMarkup) {
    // Allowed beginnings of an anchor name. The first four also match on their own, while
    // "node_details/" needs its slash.
    const std::string_view roots[] = {"viewport", "timeline", "graph", "parameters", "node_details/"};
    for (const Lesson_Case& c : lesson_cases()) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Entry& e = c.steps[i];
            SCOPED_TRACE(i);
            // Callbacks leave before the anchor checks: they have no rect even mid-lesson, as at
            // index 1 of Image Export, and would fail the centred test.
            if (e.kind == Entry_Kind::Callback) {
                EXPECT_NE(e.fn, nullptr);
                EXPECT_EQ(e.udata, nullptr);
                EXPECT_TRUE(e.rect.empty() && e.title.empty() && e.text.empty());
                continue;
            }
            // Only the opening and the conclusion float mid-window.
            bool centred = i == 0 || i + 1 == c.steps.size();
            EXPECT_EQ(e.rect.empty(), centred) << e.rect;
            bool known_root = e.rect.empty();
            for (std::string_view root : roots) known_root |= e.rect.starts_with(root);
            EXPECT_TRUE(known_root) << e.rect;
            // A Click has an anchor to aim at but no window text, so it passes the anchor checks
            // above and skips the title and markup checks below.
            if (e.kind == Entry_Kind::Click) {
                EXPECT_TRUE(e.title.empty() && e.text.empty());
                continue;
            }
            EXPECT_FALSE(e.title.empty());
            // Every markup block is closed: "$name{" ... "}".
            int depth = 0;
            for (size_t k = 0; k < e.text.size(); ++k) {
                if (e.text[k] == '{') {
                    // The dollar sign need not touch the brace, since a name and a value may stand
                    // between them, as in the conclusion's link.
                    EXPECT_TRUE(k > 0 && e.text.substr(0, k).rfind('$') != std::string_view::npos);
                    ++depth;
                }
                if (e.text[k] == '}') --depth;
                // Checked at every character because the final sum alone misses wrong order:
                // "}$b{" goes to -1 and back to 0.
                EXPECT_GE(depth, 0);
            }
            EXPECT_EQ(depth, 0) << e.text;
        }
    }
    // The click on the Ground node makes the following steps show its
    // parameters.
    EXPECT_EQ(lesson_basic_overview[15].kind, Entry_Kind::Click);
    // Lessons refer to steps by position, so inserting or removing a step before these means
    // updating the indices here and in non_item_steps.
    EXPECT_EQ(lesson_basic_overview[15].rect, "graph/nodes/Ground");
    EXPECT_EQ(lesson_basic_overview[17].rect, "node_details/parameters/ground_scale");
    EXPECT_EQ(lesson_image_export[6].rect, "graph/nodes/Export: Image");
}

// Counters at namespace scope, so the hook lambdas can reach them without a capture.
int render_selected = 0;
int export_selected = 0;

TEST(Lessons, CallbackStepsCallTheGraphEditor) {
    const Entry& select_render = lesson_image_export[1];
    const Entry& select_export = lesson_image_export[5];
    // ASSERT rather than EXPECT, since the test goes on to call fn through both entries.
    ASSERT_EQ(select_render.kind, Entry_Kind::Callback);
    ASSERT_EQ(select_export.kind, Entry_Kind::Callback);

    // Before the graph editor provides its procedures the steps do nothing.
    onboarding_select_render_node = nullptr;
    onboarding_select_export_image_node = nullptr;
    select_render.fn(select_render.udata);
    select_export.fn(select_export.udata);

    // The same entries are called again without being rebuilt, which shows that a step looks up
    // its hook when it runs, not when the lesson is made.
    onboarding_select_render_node = [] { ++render_selected; };
    onboarding_select_export_image_node = [] { ++export_selected; };
    select_render.fn(select_render.udata);
    EXPECT_EQ(render_selected, 1);
    // Each step must reach its own hook and leave the other counter alone.
    EXPECT_EQ(export_selected, 0);
    select_export.fn(select_export.udata);
    EXPECT_EQ(render_selected, 1);
    EXPECT_EQ(export_selected, 1);
    // The hooks are globals shared with other tests in the process, so they are cleared again.
    onboarding_select_render_node = nullptr;
    onboarding_select_export_image_node = nullptr;
}

} // namespace
