#pragma once
// The "Project Notes" window: the open project's notes rendered with a
// small line markup ("# ", "## ", "### " headings, "- " bullets indented by
// their leading spaces, "---" rules, and link lines "target##label" whose
// target is an http(s) address, a "project://" file or a "shortcut://"
// command). Read-only; it starts closed.

#include <string>
#include <string_view>
#include <vector>

#include "qui2/qui.h"

namespace app {

enum class Notes_Line_Kind { Text, Heading1, Heading2, Heading3, Bullet, Rule, Link };

struct Notes_Line {
    Notes_Line_Kind kind = Notes_Line_Kind::Text;
    std::string_view text;   // what is shown: heading, bullet or plain text, a link's label
    int32_t indent = 0;      // bullets: the indent column in units (never 0)
    std::string_view target; // links
};

// How one line of the notes is drawn; the first rule that matches wins.
Notes_Line parse_notes_line(std::string_view line);
// The lines of the notes, split at every "\n".
std::vector<std::string_view> split_notes_lines(std::string_view notes);

enum class Link_Action_Kind { None, Web, Project, Shortcut };
struct Link_Action {
    Link_Action_Kind kind = Link_Action_Kind::None;
    std::string_view argument; // the whole address, the project path or the command name
};
// What a click on a link does, by the target's scheme (the part before the
// first ':').
Link_Action link_action(std::string_view target);
// Carries the action out: web addresses go to the browser, projects are
// opened after the unsaved-changes question, commands are posted.
void run_link_action(qui2::Context& ctx, const Link_Action& action);

void ui_project_notes_window(qui2::Context& ctx);

} // namespace app
