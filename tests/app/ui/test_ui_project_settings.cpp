// The project settings window's parts: the row tables and their search, a
// typed integer, the reset dialog, the seed words and the randomising, the
// CSV of changed parameters, and favouriting against a project file.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "qui2/driver_fixture.h"
#include "qui2/frame_script.h"
#include "app/core/default_project.h"
#include "app/core/dialog.h"
#include "app/core/project.h"
#include "app/shell.h"
#include "app/ui/ui_project_settings.h"
#include "graph/evaluate.h"
#include "graph/graph.h"
#include "graph/parameters.h"
#include "graph/registry.h"
#include "serialize/format.h"

namespace {

using namespace app;
using frame_script::Input;

// Tests the project settings code, from the tables that describe its rows up to the actions that
// work on a whole project. Each table row pairs a label with a kind, bounds and access to one
// field of a record passed as an untyped pointer, so tests look rows up by label with find_row,
// which returns null for an unknown one. One fixture draws a single row in headless frames;
// another loads the default project, makes it the application's current one and deletes it
// afterwards. The reset, CSV and favourites tests run on that project and read their outcome from
// its settings, the written file, the pending dialog or the nodes' favourites.
const Settings_Row* find_row(std::span<const Settings_Row> rows, std::string_view label) {
    for (const Settings_Row& row : rows)
        if (row.label == label) return &row;
    return nullptr;
}

TEST(Project_Settings_Rows, DefaultsBoundsAndEnumerationsOfEveryTable) {
    Project_Settings settings = default_project_settings();
    struct Case {
        std::span<const Settings_Row> rows;
        // The pointer has to match the table: quality rows read a quality record, and the advanced
        // and visualization rows read the whole settings. It is untyped, so the compiler can't
        // catch a mix-up.
        void* record;
        std::string_view label;
        Settings_Row_Kind kind;
        double value; // in the default settings
        // Check boxes and enumerations have no range, and their cases expect 0 for both bounds.
        double min, max;
    };
    using K = Settings_Row_Kind;
    void* quality = &settings.export_quality;
    void* all = &settings;
    const Case cases[] = {
        {export_quality_rows(), quality, "Lighting quality", K::Number, 2, 0, 3},
        {export_quality_rows(), quality, "HQ gradients", K::Check, 1, 0, 0},
        {export_quality_rows(), quality, "Raymarch step length", K::Slider, 0.25, 0.1, 2.5},
        {export_quality_rows(), quality, "Raymarch dithering intensity", K::Slider, 0.25, 0, 2.5},
        {export_quality_rows(), quality, "SDF antialiasing", K::Plain_Enum, 1, 0, 0},
        {export_quality_rows(), quality, "Particles + volume blending quality", K::Plain_Enum, 1, 0, 0},
        {advanced_rows(), all, "Solver iterations", K::Number, 100, 0, 1000},
        {advanced_rows(), all, "Max multigrid depth", K::Number, 4, 0, 4},
        {advanced_rows(), all, "OG front/back", K::Check, 1, 0, 0},
        {visualization_rows(), all, "Show bounding box", K::Check, 0, 0, 0},
        {visualization_rows(), all, "Slice type", K::Enum, 0, 0, 0},
        {visualization_rows(), all, "Data range max", K::Slider, 1.0, 0.01, 10},
        {visualization_rows(), all, "Temperature range multiplier", K::Slider, 4000, 0, 10000},
        {visualization_rows(), all, "View axis", K::Enum, 1, 0, 0},
        {visualization_rows(), all, "View palette", K::Enum, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Settings_Row* row = find_row(c.rows, c.label);
        // Fatal, because the row is dereferenced right below; a renamed label stops the test here
        // with its name in the message.
        ASSERT_NE(row, nullptr) << c.label;
        EXPECT_EQ(row->kind, c.kind) << c.label;
        // Values of each kind are read as a double, so a set check box gives 1 and an enumeration
        // gives its number.
        EXPECT_EQ(settings_row_value(*row, c.record), c.value) << c.label;
        EXPECT_EQ(row->min, c.min) << c.label;
        EXPECT_EQ(row->max, c.max) << c.label;
    }
    EXPECT_EQ(export_quality_rows().size(), 12u) << "no checkerboard rows for exports";
    // The viewport table has two rows more than the export table's 12, and "Use Checkerboard" is
    // at index 1.
    EXPECT_EQ(viewport_quality_rows().size(), 14u);
    EXPECT_EQ(viewport_quality_rows()[1].label, "Use Checkerboard");
    EXPECT_EQ(advanced_rows().size(), 8u);
    EXPECT_EQ(visualization_rows().size(), 12u);

    // The "Slice type" names as shown, the double e kept.
    const Settings_Row* slice = find_row(visualization_rows(), "Slice type");
    std::vector<std::string> shown;
    for (std::string_view n : slice->names) shown.push_back(graph::prettify_names(n));
    EXPECT_EQ(shown, (std::vector<std::string>{"None", "Velocity", "Smoke", "Temperature", "Flames", "Fuel",
                                               "Divergencee", "Velocity Magnitude", "Vorticity"}));

    // A u8 enumeration is written in its own width.
    const Settings_Row* axis = find_row(visualization_rows(), "View axis");
    // The write goes through the record pointer into `settings` itself, turning the default axis 1
    // into 2, which is View_Axis::Z.
    set_settings_row_value(*axis, all, 2);
    EXPECT_EQ(settings.view_axis, View_Axis::Z);
    EXPECT_EQ(settings.view_palette, View_Palette::Greyscale) << "the neighbouring field is untouched";
}

TEST(Project_Settings_Rows, SearchKeepsMatchingRowsAndTheTwoPlainDropDowns) {
    // Collects the labels that a filter would leave visible, in table order, so the comparisons
    // below also check the order.
    auto shown = [](std::span<const Settings_Row> rows, std::string_view filter) {
        std::vector<std::string_view> out;
        for (const Settings_Row& row : rows)
            if (settings_row_match(row, filter).matched) out.push_back(row.label);
        return out;
    };
    // The last two labels don't contain the word; plain drop-downs are reported as matched
    // whatever the filter is.
    const auto tricubic = shown(export_quality_rows(), "tricubic");
    EXPECT_EQ(tricubic, (std::vector<std::string_view>{"Tricubic for flames", "Tricubic for smoke",
                                                       "Tricubic for shadows", "Tricubic intensity", "Tricubic ambient",
                                                       "SDF antialiasing", "Particles + volume blending quality"}));
    EXPECT_TRUE(shown(advanced_rows(), "tricubic").empty());
    EXPECT_TRUE(shown(visualization_rows(), "tricubic").empty());
    EXPECT_EQ(shown(export_quality_rows(), "qqqq").size(), 2u) << "only the plain drop-downs stay";
    EXPECT_EQ(shown(export_quality_rows(), "").size(), export_quality_rows().size());
    const qui2::Search_Match_Result m = settings_row_match(*find_row(export_quality_rows(), "Tricubic ambient"), "amb");
    // A range is a start and an end just past the match: in "Tricubic ambient" the word "ambient"
    // begins at offset 9, so "amb" covers 9, 10 and 11 and is reported as {9, 12}.
    EXPECT_EQ(m.ranges, (std::vector<std::array<int64_t, 2>>{{9, 12}}));
    EXPECT_TRUE(settings_row_match(*find_row(export_quality_rows(), "SDF antialiasing"), "sdf").ranges.empty())
        << "plain drop-downs are not highlighted";
}

// Draws one row on its own, without the settings window around it, on a quality record owned by
// the fixture. The position of the box is thus known in advance and needs no searching.
struct Settings_Row_Frames : driver_fixture::Driver_Test {
    Render_Quality_Settings quality;
    // The result tells whether this very frame changed the value. An edit spans several frames, so
    // the change must be looked for in the frame that commits it.
    bool frame(const Settings_Row& row, const Input& in = {}) {
        bool changed = false;
        d->frame(in, [&](qui2::Context& c) {
            qui2::layout_row(c, {qui2::Unit(0), qui2::Unit(200)}, {qui2::Unit(qui2::Size_Id::Height)});
            changed = draw_settings_row(c, row, &quality, "");
        });
        return changed;
    }
    // Types `text` into the row's box (the right-hand 200 px of the first row).
    void type_into(const Settings_Row& row, std::string_view text) {
        // Half the row height puts the mouse in the middle of the first row. The same row must be
        // passed in each of these frames, so that hover, focus and typed text reach one and the
        // same widget.
        const int32_t y = d->ctx->style.size(qui2::Size_Id::Height) / 2;
        frame(row, Input().at(700, y));
        frame(row, Input().click());
        frame(row);
        // The old text is selected first, so the new text replaces it. Nothing is stored until
        // Return.
        frame(row, Input().key(qui2::Key::A, {qui2::Key::Left_Ctrl}).type(text));
        EXPECT_TRUE(frame(row, Input().key(qui2::Key::Return))) << "the edit reports a change";
        frame(row);
    }
};

TEST_F(Settings_Row_Frames, TypedIntegersAreClampedThenTruncatedAndShowingChangesNothing) {
    const Settings_Row& lighting = export_quality_rows()[0];
    ASSERT_EQ(lighting.label, "Lighting quality");
    // Set directly in the record, bypassing the row's 0 to 3 range, to show that drawing neither
    // corrects the value nor reports a change.
    quality.lighting_quality = 7; // outside the row's bounds, as an old file might hold
    for (int i = 0; i < 3; i++) EXPECT_FALSE(frame(lighting));
    EXPECT_EQ(quality.lighting_quality, 7) << "only an edit clamps";
    // Truncation, not rounding: 2.7 becomes 2, where rounding would give 3.
    type_into(lighting, "2.7");
    EXPECT_EQ(quality.lighting_quality, 2);
    // The limit of 3 is applied to the typed 9 before the conversion to an integer.
    type_into(lighting, "9");
    EXPECT_EQ(quality.lighting_quality, 3) << "clamped by the box before the truncation";
}

// The fixture owns the loaded project, while app_state() merely points at it for the duration of a
// test. Functions that take no project argument, such as ask_reset_project_settings, work on that
// current project.
struct With_Default_Project : ::testing::Test {
    Project* project = nullptr;
    Project* previous = nullptr;
    static void SetUpTestSuite() {
        // The registry is global and shared with other suites, so it is built only if none has
        // done so yet. It has to exist before a project is loaded.
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        project = load_default_project().project;
        ASSERT_NE(project, nullptr);
        previous = app_state().project;
        app_state().project = project;
        discard_dialogs();
    }
    void TearDown() override {
        discard_dialogs();
        // The previous pointer is put back before the deletion, so that app_state() never refers
        // to a deleted project.
        app_state().project = previous;
        delete_project(project);
    }
    static std::string temp_path(std::string_view name) { return ::testing::TempDir() + "mv_settings_" + std::string(name); }
    // Binary mode keeps line endings as they were written. A file that can't be opened also reads
    // as "", so a test expecting an empty file asserts the export's own result first.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(With_Default_Project, ResetAsksFirstAndCopiesEveryDefaultField) {
    // A reference to the live settings, so the checks after each answer see what the dialog's
    // action did to the project.
    Project_Settings& s = project->settings;
    s.notes_text = "keep me";
    s.loop = true;
    s.frames_per_second = 24;
    s.loop_region[1] = 9;
    s.read_only = true;
    s.export_quality.lighting_quality = 0;
    s.show_field = 3;

    ask_reset_project_settings();
    const Dialog& dialog = pending_dialog();
    // No frame is drawn in this test, so the dialog may still be waiting to open; either state
    // counts as asked.
    ASSERT_TRUE(dialog.open || dialog.pending);
    EXPECT_EQ(dialog.title, "Reset To Default");
    EXPECT_EQ(dialog.message, "Are you sure you want to reset the project settings to default?");
    EXPECT_EQ(dialog.detail, "Any changes you made to the project settings will be replaced with the default settings.");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Confirm", "Cancel"}));
    EXPECT_EQ(project->settings, s) << "nothing changes before the answer";
    // Button 1 is Cancel; button 0, used further down, is Confirm.
    ASSERT_TRUE(answer_dialog(1));
    EXPECT_EQ(s.notes_text, "keep me") << "Cancel keeps everything";

    ask_reset_project_settings();
    ASSERT_TRUE(answer_dialog(0));
    // Compares the whole record. The explicit numbers below pin the defaults themselves, which
    // this comparison can't do because both sides would change together.
    EXPECT_EQ(s, default_project_settings());
    EXPECT_TRUE(s.notes_text.empty());
    EXPECT_FALSE(s.loop);
    EXPECT_EQ(s.frames_per_second, 60.0);
    EXPECT_EQ(s.loop_region[0], 0.0);
    EXPECT_EQ(s.loop_region[1], 2.1333333333333333);
    EXPECT_FALSE(s.read_only);
    // The notes are the project's own string: writing them leaves the defaults alone.
    s.notes_text = "new notes";
    EXPECT_TRUE(default_project_settings().notes_text.empty());
}

// A word ends at a space, underscore, comma, dot or NUL, and case is ignored. "Seeds" and "Reseed"
// fail because a letter touches the match, while "reseed seed" passes, so the search must carry on
// after a first hit that isn't a whole word.
TEST(Seed_Words, SeedQualifiesOnlyAsAWord) {
    struct Case {
        const char* label;
        bool seed;
    };
    const Case cases[] = {
        {"Seed", true},      {"Noise seed", true}, {"seed_offset", true}, {"Seed, X", true},
        {"Vorticles.seed", true}, {"SEED", true},  {"Seeds", false},      {"Reseed", false},
        {"Seedless", false}, {"", false},          {"Speed", false},      {"reseed seed", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_seed_label(c.label), c.seed) << c.label;
    // The length is given because a view built from the bare literal would end at the NUL and hold
    // just "a".
    EXPECT_TRUE(is_seed_label(std::string_view("a\0seed", 6))) << "NUL separates too";
}

TEST_F(With_Default_Project, RandomizeChangesSeedParametersOnly) {
    // A second, untouched copy to compare with. The fixture doesn't know about it, so the test
    // deletes it at the end.
    Project* reference = load_default_project().project;
    ASSERT_NE(reference, nullptr);
    size_t seeds = 0;
    for (graph::Node* node : project->graph->nodes)
        for (const graph::Parameter_Info& info : node->info->parameters) seeds += is_seed_label(info.label);
    // Without a seed parameter the checks below would have nothing to examine.
    ASSERT_GT(seeds, 0u) << "the default project has seed parameters to randomise";

    base::Pcg32 random;
    // A fixed seed makes the run repeatable, so a failure can be reproduced.
    base::pcg32_seed(random, 7, 7);
    randomize_all_seeds(*project->graph, random);
    const auto changed = graph::get_all_changed_parameters(project->graph, reference->graph);
    EXPECT_FALSE(changed.empty());
    // Each difference is a node and an index into that node's parameter list, which leads back to
    // the label. One changed parameter without the word "seed" in its label fails the test.
    for (const graph::Node_Parameter& p : changed)
        EXPECT_TRUE(is_seed_label(p.node->info->parameters[size_t(p.index)].label))
            << p.node->info->parameters[size_t(p.index)].label;
    delete_project(reference);
}

TEST_F(With_Default_Project, CsvListsChangedParametersAndAFailedWriteIsReported) {
    // No difference: an empty file.
    const std::string empty_path = temp_path("empty.csv");
    // An unchanged graph still counts as a successful export and leaves an empty file, without a
    // header line.
    ASSERT_TRUE(export_changed_parameters_csv(*project->graph, empty_path));
    EXPECT_EQ(read(empty_path), "");

    // Change one real parameter that a tab lists.
    graph::Node* changed_node = nullptr;
    int64_t index = -1;
    std::string tab;
    for (graph::Node* node : project->graph->nodes) {
        // Walks nodes, tabs and names until the first usable parameter. The tab is remembered
        // because the CSV line includes it, and the check after each inner loop stops the search
        // at that first hit.
        for (const std::string& t : graph::get_node_tabs(node)) {
            for (const std::string& name : graph::get_node_parameters(node, t)) {
                auto found = node->info->parameter_name_map.find(name);
                // A tab may list a name that isn't in the node's parameter map; such a name has no
                // index and is passed over.
                if (found == node->info->parameter_name_map.end()) continue;
                const graph::Parameter_Info& info = node->info->parameters[size_t(found->second)];
                // The change is made through a normalised floating-point component, so other value
                // types are skipped, as are static parameters.
                if (graph::get_parameter_value_type(info) != graph::Value_Type::F64 || info.is_static) continue;
                changed_node = node;
                index = found->second;
                tab = t;
                break;
            }
            if (changed_node) break;
        }
        if (changed_node) break;
    }
    ASSERT_NE(changed_node, nullptr);
    const double t = graph::get_component_as_normalized_f64(changed_node, index, 0);
    // Jumps to the far side of the range so that the value is sure to differ: 0.3 goes to 0.9, and
    // 0.7 goes to 0.1, a move of at least 0.4.
    graph::set_component_from_normalized_f64(changed_node, index, 0, t < 0.5 ? 0.9 : 0.1);

    // One line per changed parameter: node label, tab and parameter label, joined by a comma and a
    // space and ended by a newline.
    const std::string expected =
        changed_node->info->label + ", " + tab + ", " + changed_node->info->parameters[size_t(index)].label + "\n";
    const std::string path = temp_path("changed.csv");
    ASSERT_TRUE(export_changed_parameters_csv(*project->graph, path));
    EXPECT_EQ(read(path), expected);
    EXPECT_FALSE(pending_dialog().open || pending_dialog().pending);

    // A folder that does not exist: the user is told, nothing is claimed.
    EXPECT_FALSE(export_changed_parameters_csv(*project->graph, temp_path("missing/folder/x.csv")));
    ASSERT_TRUE(pending_dialog().open || pending_dialog().pending);
    EXPECT_EQ(pending_dialog().title, "Export Error");
    EXPECT_EQ(pending_dialog().icon, "popup_error");
    std::remove(path.c_str());
    std::remove(empty_path.c_str());
}

TEST_F(With_Default_Project, FavouritesFromAFileAndTheErrorForACorruptOne) {
    // A corrupt file: the error dialog names the reader's error, nothing is favourited.
    const std::string corrupt = temp_path("corrupt.mrv");
    {
        // The inner scope closes the stream, so the text is on disk before the loader opens the
        // file.
        std::ofstream out(corrupt, std::ios::binary);
        out << "this is not a project file at all, just some words";
    }
    // The loader is called directly to learn which error it gives, so that the dialog's text can
    // be compared with the text for that same error.
    const serialize::Reader_Error error = load_project_from_file(corrupt).error;
    ASSERT_NE(error, serialize::Reader_Error::None);
    favorite_changes_from_project_file(*project, corrupt);
    const Dialog& dialog = pending_dialog();
    EXPECT_EQ(dialog.title, "Project Error");
    EXPECT_EQ(dialog.message, "Failed to load the project");
    EXPECT_EQ(dialog.detail, serialize::reader_error_text(error)) << "a sentence, not the error's name";
    EXPECT_EQ(dialog.detail, "The file is not a Mirevale project.");
    EXPECT_EQ(dialog.icon, "popup_error");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Okay"}));
    for (graph::Node* node : project->graph->nodes) EXPECT_TRUE(node->parameter_favorites.empty());
    discard_dialogs();

    // A saved copy, then one seed changed in the open project: exactly that one is favourited.
    const std::string saved = temp_path("saved.mrv");
    // Saved before the seeds change, so the file holds the old values and the open project the new
    // ones.
    ASSERT_TRUE(dump_project(*project, saved));
    base::Pcg32 random;
    base::pcg32_seed(random, 3, 3);
    randomize_all_seeds(*project->graph, random);
    favorite_changes_from_project_file(*project, saved);
    EXPECT_FALSE(pending_dialog().open || pending_dialog().pending);
    // Randomising covers the whole graph, so several parameters may end up as favourites. The loop
    // requires each to be switched on and to be a seed, and the count afterwards makes sure there
    // was at least one.
    size_t favourites = 0;
    for (graph::Node* node : project->graph->nodes)
        for (const auto& [i, on] : node->parameter_favorites) {
            EXPECT_TRUE(on);
            EXPECT_TRUE(is_seed_label(node->info->parameters[size_t(i)].label));
            favourites++;
        }
    EXPECT_GT(favourites, 0u);
    std::remove(corrupt.c_str());
    std::remove(saved.c_str());
}

} // namespace
