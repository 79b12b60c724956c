/*
 * Answers the information options before any window opens. info_request scans the arguments for
 * help or version. help_text builds one aligned listing from the program option table, the two
 * information options and the window keys. display_available decides from three environment values
 * whether a display can be reached. All three lists share one column width, the longest spelling
 * among them plus two, so every help text starts at the same place.
 */
#include "app/command_line_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "korvex_version.h"
#include "util/settings.h"

namespace {

// The information options themselves; they are answered before the option store is read.
struct INFO_OPTION {
    const char *spelling;
    const char *help;
};
const INFO_OPTION INFO_OPTIONS[] = {
    {"-h, --help", "print this help and exit"},
    {"--version", "print the version and exit"},
};

// Keys and mouse actions of the window.
const INFO_OPTION WINDOW_KEYS[] = {
    {"Ctrl+E", "open the device file in the desktop's editor"},
    {"Ctrl+D", "disconnect (over TCP)"},
    {"Alt+I", "disconnect and stay disconnected"},
    {"Alt+N", "disconnect and connect again"},
    {"Alt+D", "toggle DTR of the serial port"},
    {"Alt+R", "toggle RTS of the serial port"},
    {"Alt+P", "assert DTR for 100 ms, then release it (resets many boards)"},
    {"Alt+B", "send a 250 ms break"},
    {"Alt+T", "show or hide the time of each console line"},
    {"Alt+X", "show the received bytes as a hex view, or the lines again"},
    {"mouse drag", "select console text; a double click selects a word, a triple click a line"},
    {"Ctrl+C", "copy the console selection as plain text (the entry field's text without one)"},
    {"Ctrl+Shift+C", "copy the console selection as plain text"},
    {"Ctrl+F", "search the console: Enter or F3 finds older lines, Shift+F3 newer ones"},
    {"Esc", "close the search field, or clear the selection; ends the program in -dev mode"},
};

// Builds "-name" or "-name=value_name". An option named port with value name P gives "-port=P".
std::string option_spelling(const PROGRAM_OPTION &option)
{
    std::string spelling = std::string("-") + option.name;
    if (option.value_name != nullptr)
        spelling += std::string("=") + option.value_name;
    return spelling;
}

void append_line(std::string &text, const std::string &spelling, size_t column,
                 const std::string &help)
{
    text += "  " + spelling;
    // column is the longest spelling plus two, so this count never goes below two blanks. Every
    // help text then starts two characters after column.
    text.append(column - spelling.size(), ' ');
    text += help + "\n";
}

bool has_text(const char *value)
{
    return value != nullptr && *value != 0;
}

} // namespace

INFO_REQUEST info_request(int argc, const char *const *argv)
{
    // The scan starts after argv[0], and the first information option found wins: "--version
    // --help" asks for the version.
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h")
            return INFO_REQUEST::HELP;
        if (argument == "--version")
            return INFO_REQUEST::VERSION;
    }
    return INFO_REQUEST::NONE;
}

std::string help_text()
{
    size_t column = 0;
    // The spellings are built the same way here as in the listing below, so the measured width
    // matches what is printed.
    for (const PROGRAM_OPTION &option : program_option_table())
        column = std::max(column, option_spelling(option).size());
    for (const INFO_OPTION &option : INFO_OPTIONS)
        column = std::max(column, std::strlen(option.spelling));
    for (const INFO_OPTION &key : WINDOW_KEYS)
        column = std::max(column, std::strlen(key.spelling));
    column += 2;

    std::string text =
        "Usage: korvex [-option=value ...]\n"
        "A terminal for measurement instruments that speak SCPI over a serial port or TCP.\n"
        "\n"
        "Options (a dash or a slash, the name in any letter case, '=' or ':' before the value):\n";
    for (const PROGRAM_OPTION &option : program_option_table()) {
        std::string help = option.help;
        // A default is shown only for options that take a value and have a non-empty default text.
        if (option.value_name != nullptr && has_text(option.default_text))
            help += std::string(" (default: ") + option.default_text + ")";
        append_line(text, option_spelling(option), column, help);
    }
    for (const INFO_OPTION &option : INFO_OPTIONS)
        append_line(text, option.spelling, column, option.help);
    text += "\nKeys in the window:\n";
    for (const INFO_OPTION &key : WINDOW_KEYS)
        append_line(text, key.spelling, column, key.help);
    return text;
}

std::string version_text()
{
    // KORVEX_VERSION is joined by literal concatenation, so it must expand to a string literal.
    return "Korvex " KORVEX_VERSION "\n";
}

bool display_available(const char *display, const char *wayland_display,
                       const char *qpa_platform)
{
    // A non-empty DISPLAY or WAYLAND_DISPLAY is enough, whatever QT_QPA_PLATFORM says.
    if (has_text(display) || has_text(wayland_display))
        return true;
    if (!has_text(qpa_platform))
        return false;
    // "name:arguments;fallback": the first choice decides.
    std::string_view platform = qpa_platform;
    // Cutting at ';' first and then at ':' leaves the bare first platform name.
    // "offscreen:size=640x480;xcb" gives "offscreen", so the display is available. "xcb;offscreen"
    // gives "xcb", so it is not. ":x" gives an empty name and is refused.
    platform = platform.substr(0, platform.find(';'));
    platform = platform.substr(0, platform.find(':'));
    return !platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland");
}
