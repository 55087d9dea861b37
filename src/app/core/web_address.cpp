/*
 * Screens an address by its scheme and characters, and hands only one that passes to the toolkit's
 * link opener.
 */
#include "app/core/web_address.h"

#include <cctype>

#include "base/context.h"
#include "qui2/formatted_text.h"

namespace app {

bool is_web_address(std::string_view url) {
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos || url.size() <= colon + 3) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme += char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

bool open_web_address(qui2::Context& ctx, std::string_view url) {
    if (!is_web_address(url)) {
        LOG_WARN("Not opening %.*s: only http and https addresses are opened", int(url.size()), url.data());
        return false;
    }
    qui2::open_link(ctx, url);
    return true;
}

} // namespace app
