// The text of a console line as the view shows it: colour escapes taken out, tabs as blanks, at
// most 511 characters, no line end. Columns of the selection and of search matches count in
// this text.
#pragma once

#include <string>
#include <string_view>

// A plain line is its own text and comes back as a part of line; a line with escapes or tabs
// is rebuilt in buffer, whose capacity is reused.
std::string_view console_plain_text(std::string_view line, std::string &buffer);
