// What korvex answers before it opens a window: --help and -h (every program option, one line
// each, from the option table), --version, and the refusal to start where the toolkit could
// reach no display (it would abort with its own plugin text instead).
#pragma once

#include <string>

enum class INFO_REQUEST { NONE, HELP, VERSION };

// The first of --help, -h and --version among the arguments (argv[0] is the program).
INFO_REQUEST info_request(int argc, const char *const *argv);

// The usage line and one line per option, defaults included.
std::string help_text();
// "Korvex <version>\n".
std::string version_text();

// Whether the window can be shown: DISPLAY or WAYLAND_DISPLAY is set (not empty), or
// QT_QPA_PLATFORM's first choice is a platform that needs neither (offscreen, minimal, vnc,
// eglfs, linuxfb ...). Null stands for an unset variable.
bool display_available(const char *display, const char *wayland_display,
                       const char *qpa_platform);

constexpr const char *NO_DISPLAY_TEXT =
    "Korvex needs a graphical display, but neither DISPLAY nor WAYLAND_DISPLAY is set\n";
