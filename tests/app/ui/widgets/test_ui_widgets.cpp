// The application's composite widgets: where a path box's file dialog
// opens, what the dialog's answer does to the path, the searchable list of
// names and the empty-state notice's frame.

#include <gtest/gtest.h>

#include "qui2/window_frames.h"
#include "app/ui/viewport/ui_viewport.h"
#include "app/ui/widgets/ui_widgets.h"
#include "platform/platform.h"
#include "qui2/layout.h"

namespace {

using frame_script::Input;

// The split is made on the text alone, and in each row directory followed by file_name gives the
// path back. A volume root is never cut: "\\server\share" stays whole as the directory with an
// empty name, though a backslash stands before "share", and "C:out.exr" is cut after the colon.
TEST(Path_Split, TheDialogOpensBesideTheFileAndNeverInsideTheVolume) {
    struct Case {
        const char* path;
        const char* directory;
        const char* file_name;
    } cases[] = {
        {"C:/renders/fire/out.exr", "C:/renders/fire/", "out.exr"},
        {"C:\\renders\\out.exr", "C:\\renders\\", "out.exr"},
        {"out.exr", "", "out.exr"},
        {"C:", "C:", ""},
        {"C:out.exr", "C:", "out.exr"},
        {"C:/out.exr", "C:/", "out.exr"},
        {"D:/exports/", "D:/exports/", ""},
        {"\\\\server\\share\\shots\\a.exr", "\\\\server\\share\\shots\\", "a.exr"},
        {"\\\\server\\share\\a.exr", "\\\\server\\share\\", "a.exr"},
        {"\\\\server\\share", "\\\\server\\share", ""},
        {"//server/share/a.exr", "//server/share/", "a.exr"},
        {"/home/ana/out.exr", "/home/ana/", "out.exr"},
        {"/out.exr", "/", "out.exr"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const app::Path_Split split = app::split_dialog_path(c.path);
        EXPECT_EQ(split.directory, c.directory) << c.path;
        EXPECT_EQ(split.file_name, c.file_name) << c.path;
    }
}

// Puts a scripted dialog in place of the platform's own, so a test queues answers in `script` and
// reads back the requests the widget made. The base fixture supplies the frame driver `d` and
// ctx(); it is set up first and torn down last.
struct Widgets : window_frames::Window_Frames {
    platform::Scripted_File_Dialog script;
    void SetUp() override {
        Window_Frames::SetUp();
        platform::set_file_dialog_backend(platform::scripted_file_dialog_backend(script));
    }
    void TearDown() override {
        // The backend was made from `script`, a member of this fixture, so it is taken out before
        // that member is destroyed.
        platform::set_file_dialog_backend({});
        Window_Frames::TearDown();
    }
};

TEST_F(Widgets, ThePathBoxBrowsesFromThePathAndTakesTheChosenFile) {
    const std::vector<std::string> filters = {"EXR Files (*.exr)", "*.exr"};
    struct Case {
        const char* what;
        std::string path;
        bool save;
        const char* answer; // null: cancelled
        const char* directory;
        const char* file_name;
        // Only the save rows expect the extension to be passed on; the open rows expect it empty
        // although the widget is given ".exr" each time.
        const char* extension;
        std::string after;
        bool submitted;
    } cases[] = {
        {"save beside the file", "/renders/fire/out.exr", true, "/renders/smoke.exr", "/renders/fire/", "out.exr",
         ".exr", "/renders/smoke.exr", true},
        {"open: no default extension", "/renders/in.exr", false, "/renders/b.exr", "/renders/", "in.exr", "",
         "/renders/b.exr", true},
        {"empty path: the default folder", "", false, "/x/c.exr", "/defaults/", "", "", "/x/c.exr", true},
        {"cancelled", "/renders/keep.exr", true, nullptr, "/renders/", "keep.exr", ".exr", "/renders/keep.exr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one script, so both lists are emptied for the request count below to
        // cover this row alone.
        script.requests.clear();
        script.answers.clear();
        // A cancelled row queues nothing, and the dialog then has no file to give back.
        if (c.answer) script.answers.push_back({c.answer, true, 0});
        std::string path = c.path;
        const std::string folder = "/defaults/";
        // Starts at -1 so that the 0 expected after an answered dialog must have been written by
        // the widget.
        int filter = -1;
        qui2::Control_Result result{};
        // Each frame overwrites `result`, so the value checked at the end is that of the release
        // frame.
        auto body = [&](qui2::Context& ctx) {
            result = app::ui_file_path_input(ctx, &path, "Output", filters, &filter, ".exr", folder, c.save);
        };
        // The browse button is the 22 px cell at the right end of the row.
        const int32_t x = 800 - 11, y = ctx().style.size(qui2::Size_Id::Height) / 2;
        // One click spread over frames: the pointer rests for two, then comes the press, then the
        // release. The single request asserted below covers all four, so the dialog may not open
        // twice for one click.
        d->frame(Input().at(x, y), body);
        d->frame(Input().at(x, y), body);
        d->frame(Input().at(x, y).press(), body);
        d->frame(Input().release(), body);
        ASSERT_EQ(script.requests.size(), 1u);
        const platform::File_Dialog_Request& r = script.requests[0];
        EXPECT_EQ(r.title, "Output");
        // For the empty path this is the `folder` argument, "/defaults/"; otherwise it is the
        // path's own directory and `folder` is not used.
        EXPECT_EQ(r.initial_directory, c.directory);
        EXPECT_EQ(r.initial_file_name, c.file_name);
        EXPECT_EQ(r.default_extension, c.extension);
        EXPECT_EQ(r.mode, c.save ? platform::File_Dialog_Mode::Save : platform::File_Dialog_Mode::Open);
        EXPECT_EQ(path, c.after);
        EXPECT_EQ(qui2::has(result, qui2::Control_Result::Submit), c.submitted);
        EXPECT_EQ(ctx().hover_id, 0u) << "the dialog swallowed the mouse";
        if (c.answer) {
            EXPECT_EQ(filter, 0);
        }
    }
}

// The filter goes by words: "smoke mask" and "mask, smoke" both give items 0, 2 and 3, so order
// and comma do not matter. Every word has to match, since "fire smoke" shows nothing although each
// word occurs in some name.
TEST_F(Widgets, TheListShowsTheMatchesAndTogglesRowsByIndex) {
    std::vector<app::List_Selector_Item> items = {
        {"smoke mask", false}, {"fire", false}, {"mask, smoke", false}, {"smoke mask", false}};
    struct Case {
        const char* filter;
        size_t shown;
    } cases[] = {{"", 4}, {"smoke mask", 3}, {"mask, smoke", 3}, {"fire smoke", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::vector<qui2::Drawn_Text> texts;
        d->draw_list->text_record = &texts;
        d->frame(Input(), [&](qui2::Context& ctx) {
            qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(300)});
            app::ui_list_selector(ctx, "##scene_nodes", items, c.filter);
        });
        // The recorder points at the local `texts`, so it is detached before that vector goes out
        // of scope.
        d->draw_list->text_record = nullptr;
        size_t names = 0;
        bool notice = false;
        // A text is counted once for each item whose first four letters it begins with. A drawn
        // "smoke mask" therefore counts twice, for items 0 and 3, which is why the check on
        // `names` is a lower bound and not an equality.
        for (const qui2::Drawn_Text& t : texts) {
            if (t.text == "No items matched the search text") notice = true;
            for (const auto& item : items)
                if (t.text.find(item.name.substr(0, 4)) == 0) names++;
        }
        EXPECT_EQ(notice, c.shown == 0);
        if (c.shown > 0) {
            EXPECT_GE(names, c.shown);
        }
    }
    // Two rows named alike: a click on the second toggles only the second.
    const int32_t row = ctx().style.size(qui2::Size_Id::Menu_Item_Height);
    auto body = [&](qui2::Context& ctx) {
        qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(300)}); // the list's area
        app::ui_list_selector(ctx, "##scene_nodes", items, "smoke mask");
    };
    // The filter hides items[1], leaving 0, 2 and 3 on show. Shown position 2 is thus index 3, and
    // a mix-up of position and index would toggle items[2] instead. Half a row is added to hit the
    // row's middle.
    const int32_t y = 2 * row + row / 2; // the third shown row: items[3]
    d->frame(Input().at(100, y), body);
    d->frame(Input().at(100, y), body);
    d->frame(Input().at(100, y).press(), body);
    d->frame(Input().release(), body);
    EXPECT_FALSE(items[0].selected);
    EXPECT_FALSE(items[1].selected) << "hidden rows are never written";
    EXPECT_FALSE(items[2].selected);
    EXPECT_TRUE(items[3].selected);
}

// However many names the list holds, a frame draws only the rows in its
// view; the others keep their place, so scrolling brings them in.
TEST_F(Widgets, AListOfManyNamesDrawsOnlyTheRowsInView) {
    std::vector<app::List_Selector_Item> items(100'000);
    for (size_t i = 0; i < items.size(); i++) items[i].name = "mesh_" + std::to_string(i);
    // Runs one frame and returns the mesh names in the order drawn, so front() is the topmost row.
    // The prefix test leaves out whatever other text the frame draws.
    auto drawn = [&](const Input& in) {
        std::vector<qui2::Drawn_Text> texts;
        d->draw_list->text_record = &texts;
        d->frame(in, [&](qui2::Context& ctx) {
            qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(300)});
            app::ui_list_selector(ctx, "##many", items, "");
        });
        d->draw_list->text_record = nullptr;
        std::vector<std::string> names;
        for (const qui2::Drawn_Text& t : texts)
            if (t.text.starts_with("mesh_")) names.push_back(t.text);
        return names;
    };
    const int32_t row = ctx().style.size(qui2::Size_Id::Menu_Item_Height);
    const std::vector<std::string> first = drawn(Input().at(100, 150));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "mesh_0");
    // The whole rows that fit into the 300 px area, plus one partly visible row at each end. With
    // rows of 24 px that would be 300 / 24 + 2 = 14.
    EXPECT_LE(first.size(), size_t(300 / row + 2));
    std::vector<std::string> later;
    // The pointer stays inside the list's area so that the wheel reaches it. Only the names of the
    // last of the 20 frames are kept.
    for (int i = 0; i < 20; i++) later = drawn(Input().at(100, 150).scroll(0, -10));
    ASSERT_FALSE(later.empty());
    EXPECT_NE(later.front(), "mesh_0") << "scrolled on";
    EXPECT_LE(later.size(), size_t(300 / row + 2));
}

// The box is 490 by 130 and the message begins 162 px from its left edge. In the 800 by 600 area
// the box is at (155, 235) and the message at x 317, 328 wide. In the small area the offsets turn
// negative: 100 + (300 - 490) / 2 = 5 and 50 + (100 - 130) / 2 = 35.
TEST_F(Widgets, TheNoticeBoxIsCentredAndTheMessageLandsBesideTheIcon) {
    struct Case {
        qui2::Rect area;
    } cases[] = {{{0, 0, 800, 600}}, {{100, 50, 300, 100}}}; // the second is smaller than the box
    for (const Case& c : cases) {
        qui2::Rect message{};
        d->frame(Input(), [&](qui2::Context& ctx) {
            qui2::push_layout(ctx, c.area);
            app::ui_error_row_layout(ctx, "poor_robot");
            // The call before leaves the layout so that the next cell handed out is the message's;
            // taking it here is how a caller places its text.
            message = qui2::layout_next(ctx);
            qui2::pop_layout(ctx);
        });
        const int32_t box_x = c.area.x + (c.area.w - 490) / 2, box_y = c.area.y + (c.area.h - 130) / 2;
        EXPECT_EQ(message, (qui2::Rect{box_x + 162, box_y, 490 - 162, 130}));
        // Left and right margins must agree, also when negative: in the second area both are -95.
        EXPECT_EQ(box_x - c.area.x, c.area.x + c.area.w - (box_x + 490)) << "overhangs evenly";
    }
}

} // namespace
