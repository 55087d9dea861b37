// The menu bar as the main window's title bar, in headless frames of the
// main window: the project title, the Edit menu's inert ends, Recent
// Projects, the window buttons, the drag area, the home button and the web
// links.

#include "main_frame_fixture.h"

#include <SDL2/SDL.h>

#include "app/ui/default_shortcuts.h"
#include "app/ui/ui_command_palette.h"
#include "qui2/shortcuts.h"

namespace {

using namespace main_frame;
using frame_script::Input;

std::vector<std::string> window_actions;
std::vector<std::vector<std::string>> started;

struct Menu_Bar : Main_Frame {
    app::Window_Controls saved = app::window_controls();
    void SetUp() override {
        Main_Frame::SetUp();
        window_actions.clear();
        started.clear();
        app::window_controls() = {[](SDL_Window*) { window_actions.push_back("minimize"); },
                                   [](SDL_Window*) { window_actions.push_back("maximize"); },
                                   [](SDL_Window*) { window_actions.push_back("restore"); }};
        // The recorders never touch the window; the bar only needs one to act on.
        d->platform.window = reinterpret_cast<SDL_Window*>(uintptr_t(1));
        ctx().io.start_process = [](void*, const std::vector<std::string>& argv) { started.push_back(argv); };
    }
    void TearDown() override {
        d->platform.window = nullptr;
        app::window_controls() = saved;
        Main_Frame::TearDown();
    }
    // A click at the centre of a text the last frame drew, as a user makes
    // it: the pointer rests (the window under it and then the widget take
    // the hover), presses, releases in the next frame. False when the text
    // was not drawn.
    bool click_text(std::string_view s) {
        const qui2::Drawn_Text* t = text(s);
        if (!t) return false;
        click(int32_t(t->x + t->w / 2), int32_t(t->y + t->h / 2));
        return true;
    }
    void click(int32_t x, int32_t y) {
        frame(Input().at(x, y));
        frame(Input().at(x, y));
        frame(Input().at(x, y).press());
        frame(Input().release());
    }
    std::vector<std::string> texts_between(int32_t y0, int32_t y1) const {
        std::vector<std::string> out;
        for (const qui2::Drawn_Text& t : texts)
            if (t.y >= y0 && t.y < y1) out.push_back(t.text);
        return out;
    }
};

TEST_F(Menu_Bar, TheTitleNamesTheFileAndMarksUnsavedChanges) {
    struct Case {
        const char* path;
        bool dirty;
        const char* title; // null: none
    } cases[] = {
        {"", false, nullptr},
        {"", true, "Untitled"},
        {"/work/shots/fire.mrv", false, "fire.mrv"},
        {"/work/shots/smoke.mrv", true, "smoke.mrv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        app::delete_project(app.project);
        app.project = app::new_project_with_graph(graph::new_context());
        app.project->path = c.path;
        if (c.dirty) edit_project();
        frame();
        const qui2::Drawn_Text* edited = text(" (Edited)");
        EXPECT_EQ(edited != nullptr, c.dirty);
        if (!c.title) {
            EXPECT_EQ(text("Untitled"), nullptr);
            continue;
        }
        const qui2::Drawn_Text* t = text(c.title);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->x + t->w / 2, 800, 4) << "centred over the whole window";
        EXPECT_LT(t->y + t->h, 38);
        if (edited) {
            EXPECT_GT(edited->x, t->x + t->w - 1) << "the mark follows the name";
        }
    }
    struct Name {
        const char* path;
        const char* name;
    } names[] = {{"/a/b/shot.mrv", "shot.mrv"}, {"C:\\work\\shot.mrv", "shot.mrv"}, {"/a/folder//", "folder"},
                 {"shot.mrv", "shot.mrv"},      {"", ""},                           {"///", ""}};
    for (const Name& n : names) EXPECT_EQ(app::path_file_name(n.path), n.name) << n.path;
}

TEST_F(Menu_Bar, UndoAndRedoAreInertAtTheEndsOfTheHistory) {
    auto try_item = [&](const char* label, const char* command) {
        frame();
        EXPECT_TRUE(click_text("Edit"));
        EXPECT_TRUE(click_text(label)) << label << " is listed";
        const bool posted = qui2::shortcut_performed(ctx(), command);
        click(400, 300); // a press outside closes the menu if it stayed open
        return posted;
    };
    EXPECT_FALSE(try_item("Undo", "undo")) << "nothing to undo";
    EXPECT_FALSE(try_item("Redo", "redo"));
    edit_project();
    EXPECT_TRUE(try_item("Undo", "undo"));
    EXPECT_FALSE(try_item("Redo", "redo")) << "at the newest entry";
    app.project->undo.current = 0;
    EXPECT_TRUE(try_item("Redo", "redo"));
    EXPECT_FALSE(try_item("Undo", "undo")) << "at the oldest entry";
}

TEST_F(Menu_Bar, RecentProjectsListsTheElevenNewestNewestFirst) {
    frame();
    ASSERT_TRUE(click_text("File"));
    EXPECT_EQ(text("Recent Projects..."), nullptr) << "absent while the list is empty";
    EXPECT_NE(text("Increment and Save"), nullptr);
    click(400, 300); // closes the menu

    for (int i = 1; i <= 12; i++) config.recent_projects.push_back("/work/shots/take" + std::to_string(i) + ".mrv");
    frame();
    ASSERT_TRUE(click_text("File"));
    const qui2::Drawn_Text* entry = text("Recent Projects...");
    ASSERT_NE(entry, nullptr);
    const int32_t x = int32_t(entry->x + entry->w / 2), y = int32_t(entry->y + entry->h / 2);
    for (int k = 0; k < 4; k++) frame(Input().at(x, y)); // hovered: the submenu opens and settles
    std::vector<std::pair<float, std::string>> shown;
    for (const qui2::Drawn_Text& t : texts)
        if (t.text.starts_with("take")) shown.push_back({t.y, t.text});
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> names;
    for (auto& [_, name] : shown) names.push_back(name);
    std::vector<std::string> expected;
    for (int i = 12; i >= 2; i--) expected.push_back("take" + std::to_string(i) + ".mrv");
    EXPECT_EQ(names, expected);
}

// The File menu's items show their chords on their own rows, as Edit and
// Simulation do, and a click posts the command.
TEST_F(Menu_Bar, TheFileMenuShowsItsChords) {
    app::register_default_shortcuts(ctx().io.shortcuts);
    const std::pair<const char*, const char*> rows[] = {
        {"New Project", "Ctrl+N"},   {"Open Project...", "Ctrl+O"},          {"Save", "Ctrl+S"},
        {"Save As...", "Ctrl+Shift+S"}, {"Increment and Save", "Alt+Shift+S"}, {"Quit", "Ctrl+Q"},
    };
    frame();
    ASSERT_TRUE(click_text("File"));
    for (const auto& [label, chord] : rows) {
        SCOPED_TRACE(label);
        const qui2::Drawn_Text* item = text(label);
        ASSERT_NE(item, nullptr);
        // The texts' boxes are their glyphs': the row is the band about the label's middle.
        const int32_t middle = int32_t(item->y + item->h / 2);
        const std::vector<std::string> row = texts_between(middle - 8, middle + 8);
        EXPECT_NE(std::find(row.begin(), row.end(), chord), row.end()) << "the chord on the item's row";
        const qui2::Drawn_Text* keys = text(chord);
        ASSERT_NE(keys, nullptr);
        EXPECT_LT(item->x + item->w, keys->x) << "the label ends before its chord begins";
    }
    ASSERT_TRUE(click_text("Save As..."));
    EXPECT_TRUE(qui2::shortcut_performed(ctx(), "project-save-as"));
}

TEST_F(Menu_Bar, TheWindowButtonsMinimizeMaximizeOrRestoreAndClosePostsQuit) {
    // The three 48 px buttons end at the window's right edge.
    const int32_t y = 19, minimize = 1600 - 48 * 2 - 24, middle = 1600 - 48 - 24, close = 1600 - 24;
    frame();
    click(minimize, y);
    click(middle, y);
    d->platform.maximized = true;
    click(middle, y);
    EXPECT_EQ(window_actions, (std::vector<std::string>{"minimize", "maximize", "restore"}));

    edit_project();
    click(close, y);
    EXPECT_FALSE(d->platform.quit) << "closes nothing by itself: the quit asks first";
    app::step_dialog();
    EXPECT_EQ(app::pending_dialog().title, "Save Project");
    EXPECT_TRUE(app::pending_dialog().pending);
    app::answer_dialog(2); // Don't Save
    EXPECT_TRUE(d->platform.quit);
}

TEST_F(Menu_Bar, TheUpdateNoticeAsksToSaveFirstAndDontSaveQuits) {
    frame();
    EXPECT_EQ(text("Update Available"), nullptr) << "only once an update was found";
    config.update_available = true;
    config.app_folder = "/nonexistent-folder"; // no updater to start: it is only tried
    edit_project();
    frame();
    ASSERT_TRUE(click_text("Update Available"));
    app::step_dialog();
    ASSERT_TRUE(app::pending_dialog().pending);
    EXPECT_EQ(app::pending_dialog().title, "Save Project");
    app::answer_dialog(1); // Cancel
    EXPECT_FALSE(d->platform.quit) << "Cancel leaves everything as it was";
    frame();
    ASSERT_TRUE(click_text("Update Available"));
    app::step_dialog();
    app::answer_dialog(2); // Don't Save
    EXPECT_TRUE(d->platform.quit);
}

// The hit test answers for the point pressed, whatever the pointer did at
// the last frame: SDL asks it before any frame has seen the press, so a
// pointer that comes from an empty part of the bar onto a button and
// presses within a frame presses the button, not a window drag.
TEST_F(Menu_Bar, TheEmptyPartsOfTheBarDragTheWindowAndTheWidgetsDoNot) {
    frame(Input().at(800, 19));
    frame(Input().at(800, 19));
    const qui2::Drawn_Text* file = text("File");
    ASSERT_NE(file, nullptr);
    struct Case {
        const char* what;
        qui2::Vec2i at;
        bool drags;
    };
    const Case cases[] = {
        {"an empty part", {800, 19}, true},
        {"the home button", {45, 19}, false},
        {"the logo", {19, 19}, true},
        {"a menu title", {int32_t(file->x + 2), 19}, false},
        {"the close button", {1575, 19}, false},
        {"below the bar", {800, 400}, false},
    };
    for (int rest : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " after " << rest << " frames there");
            // Every frame but the pointer's own leaves it over the empty part.
            frame(Input().at(800, 19));
            for (int k = 0; k < rest; k++) frame(Input().at(c.at.x, c.at.y));
            EXPECT_EQ(qui2::title_bar_drags_at(d->platform, c.at), c.drags);
        }
    }
    // A modal window holds every press, wherever it is.
    auto with_modal = [](qui2::Context& c) {
        app::ui_main(c);
        if (qui2::begin_window(c, "Modal Question", {600, 300, 300, 200}, qui2::Widget_Opt::Modal)) qui2::end_window(c);
    };
    d->frame_raw(Input().at(800, 19), with_modal);
    d->frame_raw(Input().at(800, 19), with_modal);
    EXPECT_FALSE(qui2::title_bar_drags_at(d->platform, {800, 19})) << "under a modal window";
}

TEST_F(Menu_Bar, TheHomeButtonAndReturnToProjectSwitchTheHomeScreen) {
    frame();
    click(8 + 26 + 13, 19); // the home button after the 26 px logo
    EXPECT_TRUE(config.show_preset_browser);
    frame();
    EXPECT_EQ(text("File"), nullptr);
    ASSERT_TRUE(click_text("Return to Project"));
    EXPECT_FALSE(config.show_preset_browser);
}

TEST_F(Menu_Bar, WebLinksOpenThroughXdgOpenAndOnlyForWebAddresses) {
    frame();
    ASSERT_TRUE(click_text("Help"));
    ASSERT_TRUE(click_text("Documentation..."));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", app::DOCUMENTATION_URL}));

    started.clear();
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "--help", "https:/x", ""})
        EXPECT_FALSE(app::open_web_page(ctx(), url)) << url;
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(app::open_web_page(ctx(), "http://example.org/a b"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0][1], "http://example.org/a b") << "one argument, as it is";
}

TEST_F(Menu_Bar, MenuItemsSetTheWindowRequestsAndTheTour) {
    struct Case {
        const char* menu;
        const char* item;
        const char* request; // null: the tour flag
    } cases[] = {
        {"Settings", "Project Settings...", "Project Settings"},
        {"Settings", "Preferences...", "Preferences"},
        {"About", "Release Notes...", "Release Notes"},
        {"Help", "Guided Tour...", nullptr},
        // "About..." is left out: the about window draws a GL texture.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        app::ui_state().show_onboarding_panel = false;
        frame();
        ASSERT_TRUE(click_text(c.menu));
        const qui2::Drawn_Text* t = text(c.item);
        ASSERT_NE(t, nullptr);
        click(int32_t(t->x + t->w / 2), int32_t(t->y + t->h / 2));
        // The request is honoured at once, in the frame of the click.
        if (c.request) {
            EXPECT_NE(window_of(c.request), nullptr);
        } else {
            EXPECT_TRUE(app::ui_state().show_onboarding_panel);
        }
    }
    frame();
    ASSERT_TRUE(click_text("About"));
    EXPECT_EQ(text("Project Notes..."), nullptr) << "no notes, no item";
    click(400, 300);
    app.project->settings.notes_text = "Render at 4K";
    frame();
    ASSERT_TRUE(click_text("About"));
    EXPECT_NE(text("Project Notes..."), nullptr);
}

} // namespace
