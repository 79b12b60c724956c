/*
 * Returns the visible plain text of a console line. It gives back a slice of the input when there
 * is nothing to rewrite, and otherwise joins the colour segments into the caller's buffer.
 */
#include "app/console_plain_text.h"

#include <cstring>

#include "app/console_text.h"

namespace {

constexpr size_t SHOWN_LENGTH = 511;

} // namespace

std::string_view console_plain_text(std::string_view line, std::string &buffer)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    line = line.substr(0, SHOWN_LENGTH);
    // The result points into line or into buffer, so it is valid only while both stay unchanged.
    if (std::memchr(line.data(), CONSOLE_ESCAPE, line.size()) == nullptr &&
        std::memchr(line.data(), '\t', line.size()) == nullptr)
        return line;
    buffer.clear();
    for (const CONSOLE_SEGMENT &segment : console_segments(line))
        buffer += segment.text;
    return buffer;
}
