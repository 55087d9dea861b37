#pragma once
// The "Release Notes" window: what changed in each version, from a table
// built into the program, with a header line that starts the guided tour.
// It starts closed; the menu opens it, and so does start-up when config.ini
// recorded another version.

#include <span>
#include <string_view>

#include "qui2/qui.h"

namespace app {

struct Release_Notes_Section {
    std::string_view title;
    std::span<const std::string_view> items;
};

// Newest first.
std::span<const Release_Notes_Section> release_notes();

// A section of a single item is a notice: its title is bold and its item
// has no bullet.
inline bool is_notice_section(const Release_Notes_Section& section) { return section.items.size() == 1; }

void ui_release_notes_window(qui2::Context& ctx);

} // namespace app
