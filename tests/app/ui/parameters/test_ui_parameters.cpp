// The parameter editor: the panel's tab and button rules, gathering,
// reset and randomize, override switching with its confirmation, the row's
// clipboard and renaming, the value widgets in headless frames, the bounds
// write-back, the node view's tabs and highlight, and multi-node editing.
// Nodes are of one small test type holding a parameter of every kind the
// editor treats differently.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "app/core/config.h"
#include "app/core/dialog.h"
#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/shell.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "app/ui/widgets/ui_parameter_bounds.h"
#include "app/ui/ui_main.h"
#include "base/random.h"
#include "graph/automation.h"
#include "graph/registry.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"

namespace params_test {

using namespace graph;

// Test node holding one field for each kind of parameter. The zeros here are only the C++ initial
// values: a node added through the registry starts at the defaults given in make_registry, so
// bounded starts at 5 and notes at "hello".
struct Node_Param_Test {
    static constexpr Node_Kind kind = Node_Kind::Simulation;
    Node node;
    f64 bounded = 0;
    f64 unbounded = 0;
    f64 bound_upper = 0;
    f64 bound_lower = 0;
    Integer count;
    Vec3 position{};
    Color_Rgb rgb;
    Color_Rgba tint;
    Image_Dimensions size;
    Min_Max_Float range;
    std::string notes;
    bool active = false;
    Waveform wave = Waveform::None;
    std::array<bool, 3> flags{};
};
MV_RECORD(Node_Param_Test, bounded, unbounded, bound_upper, bound_lower, count, position, rgb, tint, size, range, notes,
          active, wave, flags)

enum Param : i64 {
    // These numbers are used as parameter indexes throughout the tests, so the order here, in
    // MV_RECORD and in the parameter list of make_registry must stay the same. P_Bounded is 0 and
    // P_Flags is 13; a field inserted in one list alone would shift every later index.
    P_Bounded, P_Unbounded, P_Bound_Upper, P_Bound_Lower, P_Count, P_Position, P_Rgb, P_Tint, P_Size, P_Range,
    P_Notes, P_Active, P_Wave, P_Flags
};

// A node with an output pin. The linked-pin test needs something to connect to the parameter pin
// of a Node_Param_Test, which has no outputs of its own.
struct Node_Source {
    static constexpr Node_Kind kind = Node_Kind::Constant;
    Node node;
    f64 value = 0;
};
MV_RECORD(Node_Source, value)

// Export: Image and Export: VDB stand-ins: one real parameter each.
template <Node_Kind K> struct Node_Export {
    static constexpr Node_Kind kind = K;
    Node node;
    f64 value = 0;
};
// Written by hand because the record is a template. The static is built on the first call for each
// K, so every kind gets its own Type_Info under the record name that kind_info gives for it.
template <Node_Kind K> const Type_Info& mv_reflect(const Node_Export<K>*) {
    static const Type_Info info = make_record_type<Node_Export<K>>(
        kind_info(K).record_name, [](Record_Builder<Node_Export<K>>& b) { b.field("value", &Node_Export<K>::value); });
    return info;
}
// Registers one export kind. The key "value" has to match the field name given in mv_reflect
// above; "Quality" is only the label on screen.
template <Node_Kind K> void register_export(Registry& r, std::string label) {
    Node_Info info;
    info.label = std::move(label);
    info.parameters = {parameter("value", "Quality", 0.0, {0, 1})};
    register_node_type<Node_Export<K>>(r, std::move(info));
}

void test_tabs(Node*, std::vector<std::string>* out) { *out = {"Main", "Shape", "Tags"}; }
// Fills the list for one tab and leaves it untouched for an unknown tab name. Entries beginning
// with # are tags, not parameters: "count" appears only inside the #attention tag, so Main has
// four real parameters and Tags has none.
void test_parameters(Node*, std::string_view tab, std::vector<std::string>* out) {
    if (tab == "Main") *out = {"bounded", "unbounded", "bound_upper", "bound_lower", "#attention count warn"};
    else if (tab == "Shape") *out = {"position", "rgb", "tint", "size", "range", "notes", "active", "wave", "flags"};
    else if (tab == "Tags") *out = {"#captures", "#generate"};
}

// Builds the types the tests run on. Tester has its own tab and parameter callbacks; the constant
// and the two export types have a single parameter each.
Registry make_registry() {
    using M = Parameter_Bounds_Mode;
    Registry r;
    register_pointer_type<Node>(r);
    Node_Info info;
    info.label = "Tester";
    info.vtable.get_tabs = test_tabs;
    info.vtable.get_parameters = test_parameters;
    // The first argument is the field's key and the second its label. They differ on purpose in
    // places, such as "bound_upper" and "Upper only", which lets a test tell whether a search goes
    // by label or by key. The four reals share default 5 and range 0 to 10, so only their bounds
    // mode sets them apart.
    info.parameters = {
        parameter("bounded", "Bounded", 5.0, {0, 10}, M::Bounded, "m"),
        parameter("unbounded", "Unbounded", 5.0, {0, 10}, M::Unbounded),
        parameter("bound_upper", "Upper only", 5.0, {0, 10}, M::Bound_Upper),
        parameter("bound_lower", "Lower only", 5.0, {0, 10}, M::Bound_Lower),
        parameter("count", "Count", Integer{4}, {0, 10}),
        parameter("position", "Position", Vec3{0, 1, 2}, {-10, 10}, M::Unbounded, "m"),
        parameter("rgb", "Colour", Color_Rgb{1, 0.5, 0}),
        parameter("tint", "Tint", Color_Rgba{1, 0.5, 0, 0.25}),
        parameter("size", "Size", Image_Dimensions{Integer{1920}, Integer{1080}}, {1, 8192}),
        parameter("range", "Range", Min_Max_Float{1, 2}, {0, 10}),
        parameter("notes", "Notes", "hello"),
        parameter("active", "Active", true),
        parameter("wave", "Wave", Waveform::Sine),
        parameter("flags", "Flags", std::array<bool, 3>{}),
    };
    register_node_type<Node_Param_Test>(r, std::move(info));
    Node_Info source;
    source.label = "Constant";
    source.parameters = {parameter("value", "Value", 0.0, {-1, 1})};
    Pin_Info out;
    out.label = "Value";
    source.outputs = {out};
    register_node_type<Node_Source>(r, std::move(source));
    register_export<Node_Kind::Export_Image>(r, "Export: Image");
    register_export<Node_Kind::Export_VDB>(r, "Export: VDB");
    init_registry(r);
    return r;
}

// Built once, on first use, and kept until the program ends. Projects are given a pointer to it in
// their options, so it has to outlive each of them.
const Registry& registry() {
    static const Registry r = make_registry();
    return r;
}

} // namespace params_test

namespace {

using namespace app;
using frame_script::Input;
using graph::Node;
using params_test::Node_Param_Test;
using qui2::Control_Result;
using qui2::Widget_Opt;
namespace pt = params_test;

// Gives each test a new project and a headless driver. The editor keeps much of its state in
// globals, which is why set-up and tear-down reset them one by one; a test that touches a further
// global has to put it back itself.
struct Parameter_Editor : test_fonts::Font_Test {
    Config config;
    // A reference to the global state, so assigning to app overwrites the state that the editor
    // itself reads.
    App_State& app = app_state();
    std::unique_ptr<frame_script::Driver> d;
    std::vector<qui2::Drawn_Text> texts;

    // The state is replaced before config and project are set, since the assignment would wipe
    // them. Dialog, pending switch, clipboard, search, highlight, rename and graph selection are
    // cleared as well, or one test's leftovers would show in the next.
    void SetUp() override {
        Font_Test::SetUp();
        app = App_State{};
        app.config = &config;
        Project_Options options;
        options.registry = &pt::registry();
        app.project = new_project_with_graph(graph::new_context(), options);
        app.project->playing = false;
        pending_dialog() = Dialog{};
        pending_override_switch = {};
        parameter_clipboard = {};
        parameters_search_text.clear();
        parameter_highlight = {};
        rename_id = 0;
        ui_state().graph_selected_node_ids.clear();
    }
    // Order matters. The driver loaded its fonts from the fixture's library, so it goes before
    // Font_Test tears down. The project is deleted while app still points to it, and the state is
    // then replaced so that it keeps no pointer to this fixture's config.
    void TearDown() override {
        d.reset();
        delete_project(app.project);
        app = App_State{};
        pending_dialog() = Dialog{};
        Font_Test::TearDown();
    }
    Node* add() { return graph::add_node_without_selecting(app.project->graph, Node_Param_Test::kind, pt::registry()); }
    Node_Param_Test* rec(Node* n) { return graph::node_cast<Node_Param_Test>(n); }
    // Creates the driver on first use, so tests that draw nothing never pay for one. From then on
    // the draw list records each drawn text into texts.
    frame_script::Driver& driver() {
        if (!d) {
            d = std::make_unique<frame_script::Driver>(qui2::Vec2i{1200, 480});
            d->load_fonts(library);
            d->draw_list->text_record = &texts;
        }
        return *d;
    }
    // One frame of the body in the test surface; the drawn texts are kept.
    frame_script::Frame frame(const std::function<void(qui2::Context&)>& body, const Input& in = {}) {
        texts.clear();
        return driver().frame(in, body);
    }
    // Finds the first drawn text that equals s exactly; a wrapped or partly highlighted label is
    // recorded in pieces and has to be looked up by piece. The pointer leads into texts, so it is
    // dead once the next frame clears that list.
    const qui2::Drawn_Text* text(std::string_view s) const {
        for (const auto& t : texts)
            if (t.text == s) return &t;
        return nullptr;
    }
    // A left click on the centre of a text the last frame drew: over it,
    // press, release, one frame each.
    void click_text(std::string_view s, const std::function<void(qui2::Context&)>& body) {
        // The click position is worked out before the first frame call, because that call clears
        // texts and t with it. A text at x 100 and 40 wide is clicked at x 120. When the text is
        // missing, the assertion leaves only this helper and the calling test goes on.
        const qui2::Drawn_Text* t = text(s);
        ASSERT_NE(t, nullptr) << s;
        const Input at = Input().at(int32_t(t->x + t->w / 2), int32_t(t->y + t->h / 2));
        frame(body, at);
        frame(body, Input(at).press());
        frame(body, Input().release());
    }
    // The section as the main window draws it: in a cell filling the area.
    static void section(qui2::Context& ctx) {
        qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(0)});
        ui_parameters_section(ctx, nullptr);
    }
    // Appends a key to the first lane, without sorting. The automation must have been added
    // before. The value is a fraction of the parameter's range, not the value itself: 0.5 on the
    // range 0 to 10 means 5.
    void add_key(Node* n, int64_t index, double time, double value) {
        graph::Key* key = new graph::Key;
        key->time = time;
        key->value = value;
        n->parameter_automation[index].lanes[0].keys.push_back(key);
    }
};

// [SECTION] Panel rules

TEST(ParametersPanel, RequestedTabByCommandsAndNewActiveNode) {
    const uint64_t a = 10, b = 20;
    // An id of 0 stands for no active node, and a tab of -1 means that nothing asks for a change.
    // The commands are weighed before the change of node: with favorites set and active 10 after
    // 20, Favorites is still the answer.
    struct Case {
        bool favorites, parameters;
        uint64_t active, last;
        int64_t tab;
    } cases[] = {
        {true, true, 0, 0, PARAMETERS_TAB_FAVORITES}, // both commands: Favorites wins
        {true, false, a, b, PARAMETERS_TAB_FAVORITES},
        {false, true, 0, 0, PARAMETERS_TAB_NODE_DETAILS},
        {false, false, a, b, PARAMETERS_TAB_NODE_DETAILS}, // a new active node
        {false, false, a, 0, PARAMETERS_TAB_NODE_DETAILS},
        {false, false, a, a, -1},
        {false, false, 0, a, -1}, // losing the active node keeps the tab
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameters_requested_tab(c.favorites, c.parameters, c.active, c.last), c.tab)
            << c.favorites << c.parameters << c.active << " " << c.last;
}

TEST(ParametersPanel, HeaderButtonSlots) {
    // Slot 0 is the timeline filter, 1 the "more" menu and 2 fullscreen. With an active node in
    // Node Details the index is the slot. Without one "more" drops out, so index 1 becomes slot 2,
    // and on the other tabs the single button is already fullscreen.
    struct Case {
        int64_t old_tab, index;
        bool active;
        int64_t slot;
    } cases[] = {
        {PARAMETERS_TAB_NODE_DETAILS, 0, true, 0},  {PARAMETERS_TAB_NODE_DETAILS, 1, true, 1},
        {PARAMETERS_TAB_NODE_DETAILS, 2, true, 2},  {PARAMETERS_TAB_NODE_DETAILS, 0, false, 0},
        {PARAMETERS_TAB_NODE_DETAILS, 1, false, 2}, // without "more" the second button is fullscreen
        {PARAMETERS_TAB_FAVORITES, 0, true, 2},     {PARAMETERS_TAB_TIMELINE, 0, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameters_header_slot(c.old_tab, c.index, c.active), c.slot) << c.old_tab << " " << c.index;
}

TEST_F(Parameter_Editor, GatheringSkipsTagsAndCountsKeylessAutomation) {
    Node* n = add();
    // "count" is missing from the expected list because Main names it only inside a tag.
    EXPECT_EQ(get_params(n, "Main"),
              (std::vector<int64_t>{pt::P_Bounded, pt::P_Unbounded, pt::P_Bound_Upper, pt::P_Bound_Lower}));
    EXPECT_TRUE(get_params(n, "Tags").empty());
    graph::add_parameter_automation(n, pt::P_Unbounded); // no keys at all
    EXPECT_EQ(get_automated_params(n, "Main"), (std::vector<int64_t>{pt::P_Unbounded}));
    EXPECT_TRUE(get_automated_params(n, "Shape").empty());
}

TEST_F(Parameter_Editor, ResetTabOfTagsChangesNothingAndRandomizeSkipsStrings) {
    Node* n = add();
    rec(n)->bounded = 1;
    rec(n)->notes = "mine";
    // The Tags list is not empty but holds no real parameter. It must not be mistaken for the
    // empty list, which stands for the whole node, or resetting this tab would put bounded back
    // from 1 to 5.
    reset_or_randomize_parameters(n, graph::get_node_parameters(n, "Tags"), true, false);
    EXPECT_EQ(rec(n)->bounded, 1);

    reset_or_randomize_parameters(n, graph::get_node_parameters(n, "Main"), true, false);
    EXPECT_EQ(rec(n)->bounded, 5);
    EXPECT_EQ(rec(n)->notes, "mine"); // not on the tab

    // A fixed seed makes the random draws the same on every run, so the inequality checks below
    // cannot fail by chance on some runs only.
    base::pcg32_seed(base::global_random, 7, 1);
    rec(n)->position = {0, 0, 0};
    rec(n)->tint = {};
    // The empty list covers the whole node: position and tint are on the Shape tab and change all
    // the same. They were set to zero just above so that any drawn value shows.
    reset_or_randomize_parameters(n, {}, false, true);
    EXPECT_EQ(rec(n)->notes, "mine");
    for (double c : rec(n)->position) EXPECT_NE(c, 0);
    EXPECT_NE(rec(n)->position[0], rec(n)->position[1]); // components drawn independently
    for (size_t i = 0; i < 4; i++) EXPECT_NE(rec(n)->tint[i], 0) << i;
}

TEST_F(Parameter_Editor, NoSearchResultsTextQuotesTheTerm) {
    EXPECT_EQ(no_search_results_text("op"), "No parameters on this node match the search term \"op\"");
    EXPECT_EQ(no_search_results_text(""), "No parameters on this node match the search term \"\"");
}

TEST_F(Parameter_Editor, EmptyStatesAndClearSearch) {
    frame([&](qui2::Context& ctx) {
        qui2::layout_next(ctx);
        EXPECT_TRUE(ui_parameters_empty_node_details(ctx));
    });
    // The text is wrapped; its first words open the first line.
    bool found = false;
    // A search from the end limited to position 0 is a test for a prefix. Only the start is
    // compared because the place where the line wraps depends on the width.
    for (const auto& t : texts) found = found || t.text.rfind("To view and edit parameters", 0) == 0;
    EXPECT_TRUE(found);

    parameters_search_text = "zzz";
    auto block = [&](qui2::Context& ctx) { ui_parameters_no_search_results(ctx); };
    frame(block);
    click_text("Clear Search", block);
    EXPECT_TRUE(parameters_search_text.empty());
}

TEST_F(Parameter_Editor, SectionTabForcingAndSearchClearing) {
    Node* n = add();
    parameters_panel = {};
    frame(section);
    // The trailing space belongs to the text: this is the first line of the wrapped message, cut
    // after a space.
    EXPECT_NE(text("To view and edit parameters of a node, select a single "), nullptr)
        << "no active node: the empty state";

    // Both commands in one frame: Favorites.
    frame([&](qui2::Context& ctx) {
        // The commands are performed inside the frame and before the section is drawn, so the
        // section finds both of them in the same frame and has to choose.
        qui2::perform_shortcut(ctx, "switch-tab-to-favorites");
        qui2::perform_shortcut(ctx, "switch-tab-to-parameters");
        section(ctx);
    });
    frame(section);
    EXPECT_EQ(parameters_panel.parameters_tab, PARAMETERS_TAB_FAVORITES);

    // A new active node brings Node Details back; a command keeps the search.
    parameters_search_text = "bound";
    app.project->graph->selected_node_id = n->id;
    frame(section);
    frame(section);
    EXPECT_EQ(parameters_panel.parameters_tab, PARAMETERS_TAB_NODE_DETAILS);
    EXPECT_EQ(parameters_search_text, "bound");
    // The filtered view: matching rows only, under their tab's caption.
    EXPECT_NE(text("bound"), nullptr) << "the matched part of \"Unbounded\", drawn highlighted";
    EXPECT_NE(text("Main"), nullptr);
    // The key of this parameter is "bound_upper", yet its row is absent: the search "bound" is
    // matched against the label on screen. No label on the Shape tab contains the word either, so
    // that caption is left out too.
    EXPECT_EQ(text("Upper only"), nullptr);
    EXPECT_EQ(text("Shape"), nullptr);

    // A click on a tab clears it.
    click_text("Timeline", section);
    EXPECT_TRUE(parameters_search_text.empty());
    EXPECT_EQ(parameters_panel.parameters_tab, PARAMETERS_TAB_TIMELINE);
}

TEST_F(Parameter_Editor, ExportAllForSeveralSelectedExports) {
    auto add_kind = [&](graph::Node_Kind kind) {
        return graph::add_node_without_selecting(app.project->graph, kind, pt::registry());
    };
    Node* image_a = add_kind(graph::Node_Kind::Export_Image);
    Node* image_b = add_kind(graph::Node_Kind::Export_Image);
    Node* vdb = add_kind(graph::Node_Kind::Export_VDB);
    std::vector<std::string> posted;
    // The log points to a local vector while the driver lives until TearDown. That is why the
    // pointer is set back to null at the end of the test.
    driver().ctx->io.shortcuts.post_log = &posted;
    struct Case {
        std::vector<uint64_t> selected;
        bool export_all, multi_edit;
    } cases[] = {
        {{image_a->id, image_b->id}, true, true},
        {{image_a->id, vdb->id}, true, false}, // different types: the empty state below
        {{image_a->id}, false, false},
    };
    for (const Case& c : cases) {
        ui_state().graph_selected_node_ids = c.selected;
        // Mirrors the selection: a single selected node is also the active one, while several
        // selected nodes leave no active node. The second state is what leads the section to
        // multi-node editing or to Export All.
        app.project->graph->selected_node_id = c.selected.size() == 1 ? c.selected[0] : 0;
        frame(section);
        EXPECT_EQ(text("Export All") != nullptr, c.export_all) << c.selected.size();
        EXPECT_EQ(text("(Editing 2 Nodes)") != nullptr, c.multi_edit) << c.selected.size();
    }
    ui_state().graph_selected_node_ids = {image_a->id, image_b->id};
    app.project->graph->selected_node_id = 0;
    frame(section);
    click_text("Export All", section);
    EXPECT_NE(std::find(posted.begin(), posted.end(), "export-selected"), posted.end());
    driver().ctx->io.shortcuts.post_log = nullptr;
}

TEST_F(Parameter_Editor, HeaderButtonsOfNodeDetails) {
    Node* n = add();
    app.project->graph->selected_node_id = n->id;
    parameters_panel = {};
    frame(section);
    frame(section);
    // The buttons end 4 units from the right, 20 each: filter, more, fullscreen.
    const int32_t right = driver().ctx->io.window_size.x - 4;
    auto click_at = [&](int32_t x) {
        const Input at = Input().at(x, 12);
        frame(section, Input(at).after(1.0)); // apart from the last click: no double click
        frame(section, at);
        frame(section, Input(at).press());
        frame(section, Input().release());
        frame(section);
    };
    click_at(right - 50); // the timeline filter
    EXPECT_TRUE(parameters_panel.show_timeline_parameters_only);
    EXPECT_NE(text("(Timeline Parameters)"), nullptr);
    click_at(right - 50);
    EXPECT_FALSE(parameters_panel.show_timeline_parameters_only);
    click_at(right - 10); // fullscreen
    EXPECT_EQ(ui_state().fullscreen_panel_id, FULLSCREEN_PARAMETERS);
    // Put back before the next click, so that the menu is tried with the panel in its normal place
    // and no fullscreen state is carried further.
    ui_state().fullscreen_panel_id = FULLSCREEN_NONE;
    click_at(right - 30); // more
    for (const char* item : {"Reset Node", "Randomize Node", "Reset Tab", "Randomize Tab"})
        EXPECT_NE(text(item), nullptr) << item;
}

TEST_F(Parameter_Editor, TimelineFilterListsKeyedParametersOnly) {
    Node* n = add();
    app.project->graph->selected_node_id = n->id;
    parameters_panel = {};
    parameters_panel.show_timeline_parameters_only = true;
    frame(section);
    EXPECT_NE(text("(Timeline Parameters)"), nullptr);
    bool message = false;
    for (const auto& t : texts) message = message || t.text.starts_with("This is a quick access list of the parameters");
    EXPECT_TRUE(message);

    // An automation without a single key is enough to be listed, which agrees with what
    // get_automated_params counts.
    graph::add_parameter_automation(n, pt::P_Bound_Lower);
    frame(section);
    EXPECT_NE(text("Lower only"), nullptr);
    EXPECT_EQ(text("Bounded"), nullptr);
    parameters_search_text = "nothing like it";
    frame(section);
    bool no_results = false;
    for (const auto& t : texts) no_results = no_results || t.text.starts_with("No parameters on this node match");
    EXPECT_TRUE(no_results);
}

TEST_F(Parameter_Editor, FavoritesListAndClearAll) {
    Node* n = add();
    n->label = "Mine";
    n->parameter_favorites[pt::P_Wave] = false; // any key counts
    n->parameter_favorites[pt::P_Bounded] = true;
    parameters_panel = {};
    frame([&](qui2::Context& ctx) {
        qui2::perform_shortcut(ctx, "switch-tab-to-favorites");
        section(ctx);
    });
    frame(section);
    ASSERT_NE(text("Mine"), nullptr);
    const qui2::Drawn_Text* bounded = text("Bounded");
    const qui2::Drawn_Text* wave = text("Wave");
    // Both pointers are used on the next line, so the test has to stop here if either row is
    // missing. They lead into texts and must be read before the next click draws new frames.
    ASSERT_TRUE(bounded && wave);
    EXPECT_LT(bounded->y, wave->y); // in parameter order, not favourite order

    click_text("Clear All", section);
    EXPECT_TRUE(n->parameter_favorites.empty());
    frame(section);
    EXPECT_EQ(text("Clear All"), nullptr);
}

// [SECTION] Override switching

TEST_F(Parameter_Editor, OverrideTransitions) {
    using O = graph::Parameter_Override;
    // The overrides form a ring: None, Automation, Pin and back to None. Backwards walks it the
    // other way, so each of the three states is checked in both directions.
    struct Case {
        O from;
        bool backwards;
        O to;
    } cases[] = {
        {O::None, false, O::Automation}, {O::None, true, O::Pin},        {O::Automation, false, O::Pin},
        {O::Automation, true, O::None},  {O::Pin, false, O::None},        {O::Pin, true, O::Automation},
    };
    for (const Case& c : cases) {
        // A new node for each case, so that no override left by the case before can influence the
        // switch.
        Node* n = add();
        if (c.from == O::Automation) graph::add_parameter_automation(n, pt::P_Bounded);
        if (c.from == O::Pin) graph::add_parameter_pin(n, pt::P_Bounded);
        request_override_switch(n, pt::P_Bounded, c.backwards);
        EXPECT_EQ(graph::get_parameter_override(n, pt::P_Bounded), c.to) << int(c.from) << c.backwards;
        EXPECT_FALSE(pending_dialog().open || pending_dialog().pending); // keyless: no question
    }
}

TEST_F(Parameter_Editor, CycleButtonLeftForwardRightBackward) {
    for (qui2::Mouse_Button button : {qui2::Mouse_Button::Left, qui2::Mouse_Button::Right}) {
        Node* n = add();
        auto row = [&](qui2::Context& ctx) { ui_parameters_param_row(ctx, n, pt::P_Bounded, {}, Widget_Opt::None); };
        frame(row);
        // The button fills the row's first cell, at the surface's top left.
        const Input at = Input().at(8, driver().ctx->style.size(qui2::Size_Id::Height) / 2);
        frame(row, at);
        frame(row, Input(at).press(button));
        frame(row, Input().release(button));
        // Starting from None, forward leads to Automation and backward to Pin, so the result tells
        // which direction the button took.
        EXPECT_EQ(graph::get_parameter_override(n, pt::P_Bounded),
                  button == qui2::Mouse_Button::Left ? graph::Parameter_Override::Automation
                                                     : graph::Parameter_Override::Pin);
    }
}

TEST_F(Parameter_Editor, LeavingKeyedTimelineOverrideAsksFirst) {
    Node* n = add();
    graph::add_parameter_automation(n, pt::P_Bounded);
    add_key(n, pt::P_Bounded, 1.0, 0.5);
    request_override_switch(n, pt::P_Bounded, false);
    EXPECT_EQ(pending_dialog().title, "Switch From Timeline Override");
    // The request only opens the question. The override stays as it is until the answer arrives,
    // because leaving it would lose the key.
    EXPECT_EQ(graph::get_parameter_override(n, pt::P_Bounded), graph::Parameter_Override::Automation);

    // The second answer below still works after this one: Cancel leaves both the override and the
    // remembered request in place.
    on_confirm_override_switch(1, base::context()); // Cancel
    EXPECT_EQ(graph::get_parameter_override(n, pt::P_Bounded), graph::Parameter_Override::Automation);
    on_confirm_override_switch(0, base::context()); // Continue
    EXPECT_EQ(graph::get_parameter_override(n, pt::P_Bounded), graph::Parameter_Override::Pin);
}

TEST_F(Parameter_Editor, ContinueAfterTheNodeWasDeletedDoesNothing) {
    Node* n = add();
    graph::add_parameter_automation(n, pt::P_Bounded);
    add_key(n, pt::P_Bounded, 1.0, 0.5);
    request_override_switch(n, pt::P_Bounded, false);
    graph::remove_node(app.project->graph, n, true);
    Node* other = add(); // may reuse the freed memory
    on_confirm_override_switch(0, base::context());
    // The new node starts without an override. If the remembered request were resolved by address
    // alone and the memory had been reused, Continue would switch this unrelated node.
    EXPECT_EQ(graph::get_parameter_override(other, pt::P_Bounded), graph::Parameter_Override::None);
}

TEST_F(Parameter_Editor, SwitchingToTimelineOverrideKeysWhenConfigured) {
    for (bool on : {false, true}) {
        config.add_key_on_timeline_override = on;
        app.project->time = 2.0;
        Node* n = add();
        // Position is used because it has three components, each with its own lane. One switch has
        // to key all three at the project's current time, or none of them when the setting is off.
        request_override_switch(n, pt::P_Position, false);
        const graph::Automation& a = n->parameter_automation.at(pt::P_Position);
        for (size_t lane = 0; lane < 3; lane++) {
            // An assertion rather than an expectation, since keys[0] is read just below and an
            // empty lane would be read out of range.
            ASSERT_EQ(a.lanes[lane].keys.size(), on ? 1u : 0u) << on << lane;
            if (on) {
                EXPECT_DOUBLE_EQ(a.lanes[lane].keys[0]->time, 2.0);
            }
        }
    }
}

// [SECTION] Clipboard and renaming

TEST_F(Parameter_Editor, CopyPasteCarriesBoundsAndValues) {
    Node* from = add();
    Node* to = add();
    rec(from)->position = {1, -2, 3};
    // The range has to travel with the values, which are carried in normalised form. On -5 to 5
    // the value 1 is 0.6; read back on the target's default range of -10 to 10, 0.6 would become
    // 2.
    from->bounds_overrides[pt::P_Position] = {-5, 5};
    copy_parameter_to_clipboard(from, pt::P_Position);
    EXPECT_FALSE(can_paste_parameter(to, pt::P_Bounded)); // f64 while the clipboard holds [3]f64
    ASSERT_TRUE(can_paste_parameter(to, pt::P_Position));
    paste_parameter_from_clipboard(to, pt::P_Position);
    EXPECT_EQ(to->bounds_overrides.at(pt::P_Position), (std::array<double, 2>{-5, 5}));
    // Compared with a small tolerance because normalising and scaling back can round the last
    // digits.
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(rec(to)->position[i], rec(from)->position[i], 1e-9) << i;

    // A string has no normalised form: the clipboard keeps the vector.
    copy_parameter_to_clipboard(from, pt::P_Notes);
    EXPECT_FALSE(can_paste_parameter(to, pt::P_Notes));
    EXPECT_TRUE(can_paste_parameter(to, pt::P_Position));
}

TEST_F(Parameter_Editor, SetBoundsOnlyForRealValues) {
    Node* n = add();
    // Only a real number and a vector of reals offer bounds. The integer, the image size, the
    // colour and the min-max pair do not, although some of them are registered with a range.
    const std::pair<int64_t, bool> cases[] = {{pt::P_Bounded, true}, {pt::P_Position, true}, {pt::P_Count, false},
                                              {pt::P_Rgb, false},    {pt::P_Range, false},   {pt::P_Size, false}};
    for (auto [index, offered] : cases) EXPECT_EQ(parameter_offers_bounds(n, index), offered) << index;
}

TEST_F(Parameter_Editor, EmptyRenameRemovesTheLabelOverride) {
    Node* n = add();
    n->parameter_label_overrides[pt::P_Bounded] = "";
    n->parameter_label_overrides[pt::P_Unbounded] = "Mine";
    // Any value other than 0 means that a rename box is open. Finishing has to set it back to 0,
    // whether the label is kept or removed.
    rename_id = 1;
    finish_rename(n, pt::P_Bounded);
    finish_rename(n, pt::P_Unbounded);
    EXPECT_EQ(rename_id, 0u);
    EXPECT_FALSE(n->parameter_label_overrides.contains(pt::P_Bounded));
    EXPECT_EQ(n->parameter_label_overrides.at(pt::P_Unbounded), "Mine");
}

TEST_F(Parameter_Editor, DoubleClickRenamesAndEnterOnEmptyRestoresTheLabel) {
    Node* n = add();
    auto row = [&](qui2::Context& ctx) { ui_parameters_param_row(ctx, n, pt::P_Bounded, {}, Widget_Opt::None); };
    frame(row);
    const qui2::Drawn_Text* name = text("Bounded");
    ASSERT_NE(name, nullptr);
    // Two units in from the left edge and half way down, which is on the name itself.
    const Input at = Input().at(int32_t(name->x + 2), int32_t(name->y + name->h / 2));
    frame(row, at);
    frame(row, Input(at).click());
    frame(row, Input().click()); // the second click of the pair
    frame(row);
    EXPECT_NE(rename_id, 0u);
    EXPECT_TRUE(n->parameter_label_overrides.contains(pt::P_Bounded)); // the box starts empty
    // The box is still empty when Enter arrives, so finishing removes the entry that the double
    // click had put into the map, and the registered label shows again.
    frame(row, Input().key(qui2::Key::Return));
    frame(row);
    EXPECT_EQ(rename_id, 0u);
    EXPECT_FALSE(n->parameter_label_overrides.contains(pt::P_Bounded));
}

// [SECTION] Value widgets

TEST_F(Parameter_Editor, BoundsModesClampStoredValuesOnTheirEnforcedSides) {
    // All four parameters have the range 0 to 10, so 12 tests the upper side and -3 the lower.
    // Bound_Upper turns 12 into 10 but keeps -3, and Bound_Lower does the reverse.
    struct Case {
        int64_t index;
        double stored, shown;
    } cases[] = {
        {pt::P_Bounded, 12, 10},     {pt::P_Bounded, -3, 0},     {pt::P_Unbounded, 12, 12}, {pt::P_Unbounded, -3, -3},
        {pt::P_Bound_Upper, 12, 10}, {pt::P_Bound_Upper, -3, -3}, {pt::P_Bound_Lower, 12, 12}, {pt::P_Bound_Lower, -3, 0},
    };
    for (const Case& c : cases) {
        Node* n = add();
        // The value is written straight into the field, past the widget. Drawing the row is what
        // clamps it, and the clamp changes the stored value, not only the text on screen.
        graph::parameter_field<double>(n, c.index) = c.stored;
        frame([&](qui2::Context& ctx) { ui_parameters_param_row(ctx, n, c.index, {}, Widget_Opt::None); });
        EXPECT_EQ(graph::parameter_field<double>(n, c.index), c.shown) << c.index << " " << c.stored;
    }
}

TEST_F(Parameter_Editor, LinkedPinMakesTheWidgetReadOnly) {
    Node* n = add();
    EXPECT_FALSE(has(value_widget_options(n, pt::P_Bounded, Widget_Opt::None, false), Widget_Opt::No_Interact));
    // A pin with nothing linked to it supplies no value, so the widget stays editable. It becomes
    // read-only only once a source is connected.
    graph::add_parameter_pin(n, pt::P_Bounded);
    EXPECT_FALSE(has(value_widget_options(n, pt::P_Bounded, Widget_Opt::None, false), Widget_Opt::No_Interact));
    Node* source = graph::add_node_without_selecting(app.project->graph, pt::Node_Source::kind, pt::registry());
    graph::link_pin(source->outputs[0], n->parameter_pins.at(pt::P_Bounded));
    EXPECT_TRUE(has(value_widget_options(n, pt::P_Bounded, Widget_Opt::None, false), Widget_Opt::No_Interact));
    // A viewport drag frees both ends of a Bounded parameter.
    const Widget_Opt drag = value_widget_options(n, pt::P_Bounded, Widget_Opt::None, true);
    EXPECT_TRUE(has(drag, Widget_Opt::Allow_Out_Of_Upper_Bounds) && has(drag, Widget_Opt::Allow_Out_Of_Lower_Bounds));
}

TEST_F(Parameter_Editor, ImagePresetNames) {
    EXPECT_EQ(image_preset_name(1920, 1080), "1080p");
    // Sizes are rounded before the comparison: 1920.4 becomes 1920 and 1079.6 becomes 1080.
    EXPECT_EQ(image_preset_name(1920.4, 1079.6), "1080p");
    EXPECT_EQ(image_preset_name(1280, 720), "720p");
    EXPECT_EQ(image_preset_name(1000, 1000), "Custom");
    config.image_dimension_presets = {{"Square", 1000, 1000}, {"Mine HD", 1920, 1080}};
    EXPECT_EQ(image_preset_name(1000, 1000), "Square");
    EXPECT_EQ(image_preset_name(1920, 1080), "Mine HD"); // a user preset is compared later and wins
}

TEST_F(Parameter_Editor, WidgetTextsByKind) {
    Node* n = add();
    rec(n)->wave = graph::Waveform::Random_Saw;
    rec(n)->unbounded = 28.0 / 3; // as a drag leaves it
    rec(n)->position = {0, 1.5, -2};
    frame([&](qui2::Context& ctx) {
        for (int64_t i : {pt::P_Size, pt::P_Wave, pt::P_Flags, pt::P_Unbounded, pt::P_Position})
            ui_parameters_param_row(ctx, n, i, {}, Widget_Opt::None);
    });
    // Reals with three decimals, not every digit the value holds.
    for (const char* shown : {"9.333", "0.000", "1.500", "-2.000"}) EXPECT_NE(text(shown), nullptr) << shown;
    // Texts are compared whole, so this excludes a fourth decimal and does not clash with the
    // "9.333" expected above.
    EXPECT_EQ(text("9.3333"), nullptr);
    EXPECT_NE(text("1080p"), nullptr);
    EXPECT_NE(text("Random Saw"), nullptr);
    EXPECT_NE(text("[3]bool not yet implemented..."), nullptr) << "the [3]bool kind has no editor";
}

TEST_F(Parameter_Editor, AutokeyOnlyWhilePaused) {
    config.timeline_autokey = true;
    for (bool playing : {true, false}) {
        Node* n = add();
        graph::add_parameter_automation(n, pt::P_Bounded);
        app.project->playing = playing;
        app.project->time = 1.0;
        rec(n)->bounded = 12; // the slider's clamp is an edit
        frame([&](qui2::Context& ctx) { ui_parameters_param_row(ctx, n, pt::P_Bounded, {}, Widget_Opt::None); });
        // Drawing clamps 12 to 10, and with autokey on that edit sets a key while the project is
        // paused. During playback the same edit must leave the lane empty.
        EXPECT_EQ(n->parameter_automation.at(pt::P_Bounded).lanes[0].keys.size(), playing ? 0u : 1u) << playing;
    }
}

// [SECTION] Bounds popup and reset button

TEST_F(Parameter_Editor, BoundsWriteBack) {
    using B = std::array<double, 2>;
    const double nan = std::nan("");
    Node* n = add();
    // Untouched, inverted, empty or non-numeric pairs write nothing.
    for (B after : {B{0, 10}, B{6, 4}, B{3, 3}, B{nan, 4}, B{0, INFINITY}}) {
        // The two pairs are the range before and after the edit. {0, 10} is unchanged, {6, 4} is
        // inverted and {3, 3} has no width; a range of no width could not be used to normalise a
        // value, as that divides by the width.
        apply_bounds_edit(n, pt::P_Bounded, {0, 10}, after);
        EXPECT_FALSE(n->bounds_overrides.contains(pt::P_Bounded)) << after[0] << " " << after[1];
    }
    apply_bounds_edit(n, pt::P_Bounded, {0, 10}, {0, 20});
    EXPECT_EQ(n->bounds_overrides.at(pt::P_Bounded), (B{0, 20}));
    apply_bounds_edit(n, pt::P_Bounded, {0, 20}, {0, 10}); // the defaults again: override removed
    EXPECT_FALSE(n->bounds_overrides.contains(pt::P_Bounded));

    // A key at 20 keeps the range wide, and resetting clamps the value into it.
    graph::add_parameter_automation(n, pt::P_Bounded);
    apply_bounds_edit(n, pt::P_Bounded, {0, 10}, {0, 20});
    add_key(n, pt::P_Bounded, 0, 1.0); // 20 within (0, 20)
    // The key at 1.0 stands for 20 on the range 0 to 20. Narrowing to 0 to 5 would leave it
    // outside, so the upper end stays at 20.
    apply_bounds_edit(n, pt::P_Bounded, {0, 20}, {0, 5});
    EXPECT_EQ(n->bounds_overrides.at(pt::P_Bounded), (B{0, 20}));
    // The same key also holds back the return to the default 0 to 10: the override remains 0 to
    // 20, and the stored 30 is clamped to that range's end, 20, not to 10.
    rec(n)->bounded = 30;
    apply_bounds_edit(n, pt::P_Bounded, {0, 20}, {0, 10});
    EXPECT_EQ(n->bounds_overrides.at(pt::P_Bounded), (B{0, 20}));
    EXPECT_EQ(rec(n)->bounded, 20);
    // Keys are fractions of the range and have to be rescaled when it changes. NaN here would mean
    // that a rescale had divided by a range of no width.
    for (const graph::Key* k : n->parameter_automation.at(pt::P_Bounded).lanes[0].keys) EXPECT_FALSE(std::isnan(k->value));
}

TEST_F(Parameter_Editor, ResetButtonEnabling) {
    Node* n = add();
    EXPECT_FALSE(reset_button_enabled(n, pt::P_Bounded, false)); // at the default
    n->bounds_overrides[pt::P_Bounded] = {0, 20};
    // The value is still 5, its default. Changed bounds alone do not enable the plain reset; they
    // count only when the Shift flag is passed, as on the next line.
    EXPECT_FALSE(reset_button_enabled(n, pt::P_Bounded, false));
    EXPECT_TRUE(reset_button_enabled(n, pt::P_Bounded, true)); // Shift with an override
    rec(n)->bounded = 1;
    EXPECT_TRUE(reset_button_enabled(n, pt::P_Bounded, false));
    graph::add_parameter_automation(n, pt::P_Bounded);
    // Both other reasons hold here, a changed value and Shift with changed bounds, and the
    // timeline override still disables the button.
    EXPECT_FALSE(reset_button_enabled(n, pt::P_Bounded, true)); // under an override whatever the value
}

// [SECTION] Node view

TEST_F(Parameter_Editor, TabClickJumpsAndTheCurrentTabFollowsTheScroll) {
    Node* n = add();
    std::vector<std::string> entries;
    // The view returns the parameter list of the tab it takes as current. The test reads the
    // current tab from that instead of from pixels.
    auto view = [&](qui2::Context& ctx) { entries = ui_parameters_node(ctx, *n); };
    frame(view);
    frame(view);
    EXPECT_EQ(entries, graph::get_node_parameters(n, "Main"));
    // The tab bar draws first: the first "Tags" text is its tab.
    click_text("Tags", view);
    frame(view);
    // Its header was brought to the top, though little follows it.
    EXPECT_EQ(entries, graph::get_node_parameters(n, "Tags"));
    // Scrolling back to the top makes the first tab current again.
    for (int i = 0; i < 30; i++) frame(view, Input().at(600, 400).scroll(0, 10));
    frame(view);
    EXPECT_EQ(entries, graph::get_node_parameters(n, "Main"));
}

TEST_F(Parameter_Editor, DoubleClickOnTheHeaderRenamesTheNode) {
    Node* n = add();
    n->label = "Mine";
    auto view = [&](qui2::Context& ctx) { ui_parameters_node(ctx, *n); };
    frame(view);
    const qui2::Drawn_Text* title = text("Mine");
    ASSERT_NE(title, nullptr);
    const Input at = Input().at(int32_t(title->x + title->w / 2), int32_t(title->y + title->h / 2));
    frame(view, at);
    frame(view, Input(at).click());
    frame(view, Input().click());
    frame(view);
    // Select all, then Backspace, empties the box whatever text it opened with. Enter in the next
    // frame commits the empty label.
    frame(view, Input().key(qui2::Key::A, {qui2::Key::Left_Ctrl}).key(qui2::Key::Backspace));
    frame(view, Input().key(qui2::Key::Return));
    frame(view);
    EXPECT_TRUE(n->label.empty());
    EXPECT_NE(text("Tester"), nullptr) << "an emptied label shows the type's";
}

TEST_F(Parameter_Editor, HighlightFadesOverTwoSeconds) {
    Node* n = add();
    auto view = [&](qui2::Context& ctx) { ui_parameters_node(ctx, *n); };
    frame(view);
    // The start is set to the time of the coming frame, one sixtieth of a second ahead, so that
    // frame sees an age of 0 and full strength. One second later the highlight is at half, and
    // after another 1.5 seconds it is past its two seconds.
    parameter_highlight = {true, pt::P_Unbounded, driver().time + 1.0 / 60};
    const qui2::Color accent = driver().ctx->style.color(qui2::Color_Id::Accent);
    auto outline_alpha = [&](const frame_script::Frame& f) {
        // Stays -1 if no outline in the accent colour was drawn. Alpha is left out of the match
        // because it is the value being measured; if several outlines match, the last one counts.
        int alpha = -1;
        for (const auto& p : f.of_kind(qui2::Prim_Kind::Rect_Rounded_Outline))
            if (p.color.r == accent.r && p.color.g == accent.g && p.color.b == accent.b) alpha = p.color.a;
        return alpha;
    };
    EXPECT_EQ(outline_alpha(frame(view)), accent.a);
    // The first frame has used up the request to scroll the row into view, so later frames leave
    // the scroll position to the user.
    EXPECT_FALSE(parameter_highlight.scroll_pending);
    EXPECT_NEAR(outline_alpha(frame(view, Input().after(1.0))), accent.a / 2, 1);
    // At most 0 accepts both outcomes: an outline drawn with alpha 0, and no outline at all, which
    // gives -1.
    EXPECT_LE(outline_alpha(frame(view, Input().after(1.5))), 0); // faded out
}

TEST_F(Parameter_Editor, FloatingWindowsShowTheirNodes) {
    Node* a = add();
    Node* b = add();
    a->label = "First";
    b->label = "Second";
    frame_script::Driver& dr = driver();
    auto windows = [&](qui2::Context& ctx) { ui_node_parameter_windows(ctx, app.project); };
    // frame_raw goes past the fixture's own frame function, which would otherwise clear the list,
    // so texts is emptied by hand here and again before the last frame.
    texts.clear();
    dr.frame_raw(Input(), [&](qui2::Context& ctx) {
        // The part after ### carries the node's id and is how the window finds its node; the part
        // before it is the title. The window is opened in one frame and drawn in the next.
        qui2::open_window(ctx, base::format("Second###parameters:%llu", (unsigned long long)b->id));
    });
    dr.frame_raw(Input(), windows);
    EXPECT_NE(text("Second"), nullptr);
    EXPECT_EQ(text("First"), nullptr); // its window was never opened
    // A node deleted while its window is open takes the window with it.
    graph::remove_node(app.project->graph, b, true);
    texts.clear();
    dr.frame_raw(Input(), windows);
    EXPECT_EQ(text("Second"), nullptr);
}

// [SECTION] Multi-node editing

TEST_F(Parameter_Editor, ValueToStringTable) {
    Node* n = add();
    rec(n)->bounded = 1.5;
    rec(n)->tint = {1, 0.5, 0, 0.25};
    rec(n)->rgb = {1, 0.5, 0};
    // Integers may hold a fraction, as a drag can leave one, and are shown rounded: 1920.4 gives
    // 1920 and the count of 3.6 gives 4. Colour channels are scaled to 255 and rounded as well, so
    // 0.5 is 127.5 and shows as 128, while alpha stays a decimal.
    rec(n)->size = {graph::Integer{1920.4}, graph::Integer{1080}};
    rec(n)->count.value = 3.6;
    rec(n)->range = {1, 2.5};
    rec(n)->wave = graph::Waveform::Random_Saw;
    rec(n)->position = {1, 2, 3};
    const std::pair<int64_t, std::string> cases[] = {
        {pt::P_Bounded, "1.500 m"},
        {pt::P_Unbounded, "5.000"},
        {pt::P_Tint, "rgba(255, 128, 0, 0.25)"},
        {pt::P_Rgb, "rgb(255, 128, 0)"},
        {pt::P_Size, "1920 x 1080"},
        {pt::P_Count, "4"},
        {pt::P_Range, "1.000 .. 2.500"},
        {pt::P_Active, "true"},
        {pt::P_Notes, "hello"},
        {pt::P_Wave, "Random Saw"},
        {pt::P_Position, "1.000 m, 2.000 m, 3.000 m"},
        {pt::P_Flags, "???"},
    };
    for (const auto& [index, want] : cases) EXPECT_EQ(get_parameter_value_as_string(n, index), want) << index;
    rec(n)->wave = graph::Waveform(200); // a damaged file
    EXPECT_EQ(get_parameter_value_as_string(n, pt::P_Wave), "???");
}

TEST_F(Parameter_Editor, ValuesCompareAsBytesAndStringsAsText) {
    Node* a = add();
    Node* b = add();
    Node* nodes[] = {a, b};
    // The two zeros are equal as numbers but differ in the sign bit, so a comparison of bytes
    // reports a difference.
    rec(a)->unbounded = 0.0;
    rec(b)->unbounded = -0.0;
    EXPECT_TRUE(parameter_values_differ(nodes, pt::P_Unbounded));
    rec(b)->unbounded = 0.0;
    EXPECT_FALSE(parameter_values_differ(nodes, pt::P_Unbounded));
    rec(a)->notes = std::string("same text");
    // The same text built in two ways, held by two string objects. Comparing the bytes of the
    // objects could see different pointers, so strings have to be compared by their contents.
    rec(b)->notes = std::string("same ") + "text";
    EXPECT_FALSE(parameter_values_differ(nodes, pt::P_Notes));
}

TEST(MultiEdit, IntersectingStringsKeepTheFirstListsOrder) {
    // "a" is missing from the third list and "d" from the first, which leaves "b" and "c". They
    // come out as c, b because the first list has them in that order.
    const std::vector<std::vector<std::string>> lists = {{"c", "a", "b"}, {"a", "b", "c", "d"}, {"b", "c"}};
    EXPECT_EQ(get_intersecting_strings(lists), (std::vector<std::string>{"c", "b"}));
    const std::vector<std::vector<std::string>> one = {{"x", "y"}};
    EXPECT_EQ(get_intersecting_strings(one), (std::vector<std::string>{"x", "y"}));
}

TEST_F(Parameter_Editor, MultiEditShowsMultiForDifferingValuesAndCountsNodes) {
    Node* a = add();
    Node* b = add();
    Node* c = add();
    // Only the second node differs here, which is enough: all the selected nodes have to agree
    // before a value is shown.
    rec(b)->bounded = 2;            // differs: "Multi"
    // The vector row compares its components as numbers, unlike parameter_values_differ, so a
    // negative zero in Y does not bring up another "Multi".
    rec(c)->position[1] = -0.0;     // still equal per component (0 == -0)
    rec(a)->position[1] = 0.0;
    rec(b)->position[1] = 0.0;
    rec(c)->position[0] = 4;        // X differs
    Node* nodes[] = {a, b, c};
    frame([&](qui2::Context& ctx) { ui_parameters_multiedit(ctx, nodes); });
    EXPECT_NE(text("(Editing 3 Nodes)"), nullptr);
    int multi = 0;
    for (const auto& t : texts) multi += t.text == "Multi";
    EXPECT_EQ(multi, 2); // "Bounded" and X of "Position"
}

TEST_F(Parameter_Editor, MultiEditSpreadsAnEditOfTheFirstNode) {
    Node* a = add();
    Node* b = add();
    // The values have to start out equal, or the row would show "Multi" instead of a slider.
    // Drawing the slider clamps the first node from 12 to 10, and that change is then copied to
    // the second.
    rec(a)->bounded = 12; // both out of bounds alike: the first node's clamp spreads
    rec(b)->bounded = 12;
    Node* nodes[] = {a, b};
    frame([&](qui2::Context& ctx) { ui_parameters_multiedit(ctx, nodes); });
    EXPECT_EQ(rec(a)->bounded, 10);
    EXPECT_EQ(rec(b)->bounded, 10);
}

} // namespace
