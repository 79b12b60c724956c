// Fatal assertions: a caller's programming error (never an input error) ends the process with
// a line naming the failed expression, the source file and the line.
#pragma once

[[noreturn]] void fatal_assertion(const char *expression, const char *file, int line);

// KORVEX_ASSERT_TEXT lets the message name the expression as the program's users know it
// (for example "V != NULL" for a null key) where the code's own spelling differs.
#define KORVEX_ASSERT_TEXT(condition, text) \
    ((condition) ? static_cast<void>(0) : fatal_assertion(text, __FILE__, __LINE__))
#define KORVEX_ASSERT(condition) KORVEX_ASSERT_TEXT(condition, #condition)
