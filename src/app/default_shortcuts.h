#pragma once
// The default key bindings: 99 rows {chord, command} in binding order. A
// chord bound by config.ini keeps the user's command; every other chord of
// the table gets its default.

#include <span>
#include <string_view>

#include "qui2/io.h"

namespace app {

struct Default_Shortcut {
    std::string_view chord;
    std::string_view command;
};

extern const std::span<const Default_Shortcut> default_shortcuts;

// Binds every row whose chord is still free, in table order.
void register_default_shortcuts(qui2::Shortcuts& shortcuts);

} // namespace app
