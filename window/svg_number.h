// Number scanning shared by the SVG parsers: locale-independent, bounded, never reads past the
// terminator. Private to the window layer.
#pragma once

namespace svg_number {

// Skips spaces, tabs, line ends and commas.
const char *skip_separators(const char *text);
const char *skip_spaces(const char *text);
// Reads a number ("-1.5e3", ".5", "+2."); returns the character after it, or null when there is
// no number at text.
const char *read(const char *text, double &value);
// Reads an arc flag: a single '0' or '1'.
const char *read_flag(const char *text, bool &flag);

}  // namespace svg_number
