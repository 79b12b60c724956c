// Formatted text built in the CORE's workspace arena, valid until the end of the current
// frame's paint (the arena is emptied there). Main thread use during a frame; the arena's lock
// makes it safe elsewhere too. Never null: without a CORE or room the result is an empty text.
#pragma once

namespace BV {

char *workspace_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *workspace_append(const char *text, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace BV
