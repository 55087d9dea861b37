#pragma once
// Opening web pages in the user's browser. Addresses that come from a
// project or from the network are only ever handed on when they are
// http or https addresses, whole, as one argument of xdg-open.

#include <string_view>

#include "qui2/qui.h"

namespace app {

// True for "http://..." and "https://..." (the scheme's case ignored) with
// something after the "//" and no control character anywhere.
bool is_web_address(std::string_view url);

// Opens the address with xdg-open (through the context's process seam when
// set); anything that is not a web address is refused and logged. True
// when the address was handed on.
bool open_web_address(qui2::Context& ctx, std::string_view url);

} // namespace app
