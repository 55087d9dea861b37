// The release-notes table, the project-notes markup and its links, and the
// about window's background texture.

#include <gtest/gtest.h>

#include <string>

#include "qui2/frame_script.h"
#include "app/ui/ui_about_window.h"
#include "app/ui/ui_project_notes.h"
#include "app/ui/ui_release_notes.h"
#include "qui2/shortcuts.h"

namespace {

// The exact size of the table is pinned, so adding a release note means changing the counts here
// too.
TEST(Release_Notes, SectionsAndItems) {
    const auto sections = app::release_notes();
    // Stops on a wrong count, because indexes up to 21 are read further down.
    ASSERT_EQ(sections.size(), 22u);
    size_t items = 0, notices = 0;
    for (const app::Release_Notes_Section& s : sections) {
        EXPECT_FALSE(s.items.empty()) << s.title;
        items += s.items.size();
        // Exactly one section may count as a notice, and its first item must begin with the eight
        // characters of the hotfix mark.
        if (app::is_notice_section(s)) {
            notices++;
            EXPECT_EQ(s.title, "0.7.5.9");
            EXPECT_EQ(s.items[0].substr(0, 8), "[hotfix]");
        }
        for (std::string_view item : s.items) EXPECT_FALSE(item.empty()) << s.title;
    }
    EXPECT_EQ(items, 169u);
    EXPECT_EQ(notices, 1u);
    // Newest first: the versions count down, then the story of the major release.
    for (int i = 0; i < 11; i++) EXPECT_EQ(sections[size_t(i)].title, "0.7.5." + std::to_string(11 - i));
    EXPECT_EQ(sections[11].title, "0.7.5 is finally here!");
    EXPECT_EQ(sections[21].title, "That's Not All");

    // Title and text must both match in full, so a note that is reworded or moved to another
    // version is not found.
    auto has_item = [&](std::string_view title, std::string_view text) {
        for (const app::Release_Notes_Section& s : sections)
            if (s.title == title)
                for (std::string_view item : s.items)
                    if (item == text) return true;
        return false;
    };
    EXPECT_TRUE(has_item("0.7.5.8", "Added a new Guided Tour feature with a couple tutorials to get you started"));
    EXPECT_TRUE(has_item("0.7.5.6", "Added timeline key looping (animating just got easier!)"));
    EXPECT_TRUE(has_item("0.7.5.3", "Fixed VDB export crashes"));
}

TEST(Project_Notes, LineMarkup) {
    using K = app::Notes_Line_Kind;
    // One line and the four fields it must parse to; the target is empty for everything but links.
    struct Case {
        const char* line;
        K kind;
        const char* text;
        int32_t indent;
        const char* target;
    };
    // A heading or bullet needs the space after its mark. A bullet's indent is 1 plus 22 for each
    // full pair of leading spaces: three spaces give 23, four give 45. Rules and links must start
    // in the first column. In a link the first ## ends the address and a second one ends the
    // label, whose trailing spaces are dropped; without a label the address is shown.
    const Case cases[] = {
        {"# Title", K::Heading1, "Title", 0, ""},
        {"# ", K::Heading1, "", 0, ""},
        {"## Part", K::Heading2, "Part", 0, ""},
        {"### Small", K::Heading3, "Small", 0, ""},
        {"#Title", K::Text, "#Title", 0, ""},
        {"- item", K::Bullet, "item", 1, ""},
        {"  - item", K::Bullet, "item", 23, ""},
        {"   - odd", K::Bullet, "odd", 23, ""},
        {"    - deeper", K::Bullet, "deeper", 45, ""},
        {"-item", K::Text, "-item", 0, ""},
        {"---", K::Rule, "", 0, ""},
        {"----- more", K::Rule, "", 0, ""},
        {" ---", K::Text, " ---", 0, ""},
        {"https://example.org/a##The Label", K::Link, "The Label", 0, "https://example.org/a"},
        {"http://example.org", K::Link, "http://example.org", 0, "http://example.org"},
        {"project:///tmp/a.mrv##Open A##ignored", K::Link, "Open A", 0, "project:///tmp/a.mrv"},
        {"shortcut://show-onboarding##Tour  ", K::Link, "Tour", 0, "shortcut://show-onboarding"},
        {" https://example.org", K::Text, " https://example.org", 0, ""},
        {"ftp://example.org", K::Text, "ftp://example.org", 0, ""},
        {"", K::Text, "", 0, ""},
    };
    for (const Case& c : cases) {
        const app::Notes_Line l = app::parse_notes_line(c.line);
        EXPECT_EQ(l.kind, c.kind) << c.line;
        EXPECT_EQ(l.text, c.text) << c.line;
        EXPECT_EQ(l.indent, c.indent) << c.line;
        EXPECT_EQ(l.target, c.target) << c.line;
    }
    EXPECT_EQ(app::split_notes_lines("one"), (std::vector<std::string_view>{"one"}));
    // A newline at the end yields a last empty line, so joining the pieces with newlines gives the
    // text back.
    EXPECT_EQ(app::split_notes_lines("a\n\nb\n"), (std::vector<std::string_view>{"a", "", "b", ""}));
}

TEST(Project_Notes, LinkSchemes) {
    using K = app::Link_Action_Kind;
    // A web link keeps its whole address as the argument, while a project or shortcut link keeps
    // only what follows "://", so the third slash of a project link belongs to the path. The
    // scheme must match to its end, as projectx shows, and an unknown one gives no argument.
    const std::tuple<const char*, K, const char*> cases[] = {
        {"https://example.org/x", K::Web, "https://example.org/x"},
        {"http://example.org", K::Web, "http://example.org"},
        {"project:///home/me/fire.mrv", K::Project, "/home/me/fire.mrv"},
        {"shortcut://show-onboarding", K::Shortcut, "show-onboarding"},
        {"mailto:someone@example.org", K::None, ""},
        {"file:///etc/passwd", K::None, ""},
        {"projectx://a", K::None, ""},
    };
    for (const auto& [target, kind, argument] : cases) {
        const app::Link_Action a = app::link_action(target);
        EXPECT_EQ(a.kind, kind) << target;
        EXPECT_EQ(a.argument, argument) << target;
    }

    // A command link posts its command; a web link reaches xdg-open whole.
    frame_script::Driver d;
    // Static because the process hook below captures nothing. It is cleared since its contents
    // would last if the test ran twice in one process.
    static std::vector<std::vector<std::string>> started;
    started.clear();
    // Takes the place of the real process start, so no browser opens and the arguments can be
    // compared.
    d.ctx->io.start_process = [](void*, const std::vector<std::string>& argv) { started.push_back(argv); };
    d.frame_raw(frame_script::Input(), [](qui2::Context& ctx) {
        app::run_link_action(ctx, app::link_action("shortcut://show-onboarding"));
        EXPECT_TRUE(qui2::shortcut_performed(ctx, "show-onboarding"));
        app::run_link_action(ctx, app::link_action("https://example.org/a b"));
        app::run_link_action(ctx, app::link_action("mailto:x@example.org"));
    });
    // The space stays inside one argument, and the single entry shows that neither the command
    // link nor the mailto link started a process.
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/a b"}}));
}

// Shared by both makers, which are passed as plain functions and have no state of their own. Each
// part of the test sets it back to 0 first.
int texture_makes = 0;
uint32_t counting_maker() {
    texture_makes++;
    return 42;
}
// Stands for a picture that fails to decode, with 0 as the id that means no texture.
uint32_t failing_maker() {
    texture_makes++;
    return 0;
}

TEST(About_Window, BackgroundTextureMadeOnce) {
    texture_makes = 0;
    app::About_Window_State state;
    for (int i = 0; i < 3; i++) EXPECT_EQ(app::ensure_about_background(state, counting_maker), 42u);
    EXPECT_EQ(texture_makes, 1);

    texture_makes = 0;
    // The id is 0 both before the first attempt and after a failed one, so the state has to
    // remember the attempt itself. Going by the id alone would call the maker three times.
    app::About_Window_State failed;
    for (int i = 0; i < 3; i++) EXPECT_EQ(app::ensure_about_background(failed, failing_maker), 0u);
    EXPECT_EQ(texture_makes, 1) << "a picture that does not decode is not tried every frame";
}

} // namespace
