/*
 * Splits a console line into coloured segments. The line is cut to 511 bytes and tabs become
 * blanks. Each ESC followed by a known selector ends the current segment and sets the colour for
 * the next one.
 */
#include "app/console_text.h"

#include <algorithm>

namespace {

constexpr size_t SHOWN_LENGTH = 511;

// The colour an escape selects, or 0 when the character is no selector.
uint32_t selector_colour(char selector)
{
    switch (selector) {
    case '!': return console_colour::RED;
    case '#': return console_colour::LIGHT_BLUE;
    case '$': return console_colour::GREEN;
    case '&': return console_colour::GREY;
    case '.': return console_colour::WHITE;
    case '~': return console_colour::YELLOW;
    default: return 0;
    }
}

} // namespace

std::vector<CONSOLE_SEGMENT> console_segments(std::string_view line)
{
    std::string text(line.substr(0, SHOWN_LENGTH));
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::vector<CONSOLE_SEGMENT> segments;
    // The leading '$' only picks the colour; it stays in the text.
    uint32_t colour = !text.empty() && text[0] == '$' ? console_colour::GREEN : console_colour::WHITE;
    std::string_view rest(text);
    while (true) {
        size_t escape = rest.find(CONSOLE_ESCAPE);
        // An ESC that is last, or that is followed by an unknown selector, gives next 0. The rest
        // of the line, that ESC included, then becomes the final segment.
        uint32_t next = escape != std::string_view::npos && escape + 1 < rest.size() ? selector_colour(rest[escape + 1]) : 0;
        std::string_view segment = next != 0 ? rest.substr(0, escape) : rest;
        if (!segment.empty())
            segments.push_back({std::string(segment), colour});
        // Example: "ab", ESC, '!', "cd" gives ("ab", white) and ("cd", red). An escape in the last
        // two characters ends the line without an empty segment.
        if (next == 0 || escape + 2 >= rest.size())
            return segments;
        colour = next;
        rest.remove_prefix(escape + 2);
    }
}
