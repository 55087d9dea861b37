/*
 * Puts a Yes/No or Ok question to the user in an SDL box, or answers it without one when nobody
 * can be asked. message_box logs the text, then message_box_is_interactive decides from the stored
 * mode and, in Auto, from the command line and the display variables. Without interaction, or when
 * SDL fails, the text goes to stderr and the fixed answer for the type is returned.
 */
#include "platform/platform.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>

#include "base/context.h"

namespace platform {

namespace {
Message_Box_Mode g_mode = Message_Box_Mode::Auto;

// A variable that is set but empty counts as missing, hence the test of the first character.
bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
} // namespace

void set_message_box_mode(Message_Box_Mode mode) { g_mode = mode; }

bool message_box_is_interactive() {
    switch (g_mode) {
    case Message_Box_Mode::Interactive: return true;
    case Message_Box_Mode::Non_Interactive: return false;
    case Message_Box_Mode::Auto: break;
    }
    // Starts at 1 because entry 0 is the executable's path. The match is by prefix, so
    // "--export-all" would count too.
    for (size_t i = 1; i < get_args().size(); i++)
        if (get_args()[i].starts_with("--export")) return false;
    return has_display();
}

Message_Box_Result message_box(std::string_view title, std::string_view message, Message_Box_Type type) {
    LOG_INFO("[MESSAGE BOX] %.*s - %.*s", int(title.size()), title.data(), int(message.size()), message.data());
    if (type != Message_Box_Type::Yes_No && type != Message_Box_Type::Ok) return Message_Box_Result::None;

    Message_Box_Result fixed = type == Message_Box_Type::Ok ? Message_Box_Result::Ok : Message_Box_Result::Yes;
    if (!message_box_is_interactive()) {
        std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(message.size()), message.data());
        std::fflush(stderr);
        return fixed;
    }

    // A string_view need not end in a zero byte, but SDL takes C strings; these copies must live
    // until SDL_ShowMessageBox returns.
    std::string t(title), m(message);
    SDL_MessageBoxButtonData ok_buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(Message_Box_Result::Ok), "OK"},
    };
    SDL_MessageBoxButtonData yes_no_buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(Message_Box_Result::No), "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(Message_Box_Result::Yes), "Yes"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = t.c_str();
    data.message = m.c_str();
    if (type == Message_Box_Type::Ok) {
        data.numbuttons = 1;
        data.buttons = ok_buttons;
    } else {
        data.numbuttons = 2;
        data.buttons = yes_no_buttons;
    }
    // Button ids are Message_Box_Result values, so the switch maps them straight back; -1 matches
    // none and ends as None.
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No way to ask: say so where a user can see it and take the safe answer.
        std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
        LOG_ERROR("message box could not be shown: %s", SDL_GetError());
        return fixed;
    }
    switch (pressed) {
    case int(Message_Box_Result::Ok): return Message_Box_Result::Ok;
    case int(Message_Box_Result::Yes): return Message_Box_Result::Yes;
    case int(Message_Box_Result::No): return Message_Box_Result::No;
    default: return Message_Box_Result::None;
    }
}

} // namespace platform
