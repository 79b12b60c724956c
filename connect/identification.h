// The text rules of identifying an instrument and of its connect and disconnect strings. Pure
// functions of their arguments; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace identification {

constexpr int SHOWN_LENGTH = 259;

// The answer as printed in the connection log: of its first 259 bytes, bytes from 128 up become
// blanks, blanks before the first kept character are dropped, letters, digits and
// " \"$&'()-.:\\_~" are kept and everything else is dropped. out has room for size bytes.
void printable(const char *answer, char *out, size_t size);

// The answer as shown to the user when no device knows it: its first 259 bytes with trailing
// white space removed, control characters and bytes from 128 up shown as '.'.
void visible(const char *answer, char *out, size_t size);

// Whether name_contains occurs in answer without regard to letter case, '-' and '_' counting as
// the same character. An empty name never matches.
bool matches_device(const char *answer, const char *name_contains);

// Whether answer has the shape of an "*IDN?" reply: exactly four comma-separated fields, the
// second (the model) not blank.
bool looks_like_idn(const char *answer);

// Removes every "scpi >" (any letter case) in place.
void remove_prompt(char *text);

// Whether needle occurs in text without regard to letter case.
bool contains_nocase(const char *text, const char *needle);

// When text contains "$TOD" (any letter case), replaces it and everything after it with the
// decimal unix_seconds, within size bytes.
void substitute_time_of_day(char *text, size_t size, uint32_t unix_seconds);

void trim_right(char *text);
// Removes leading and trailing white space in place.
void trim(char *text);

}  // namespace identification
