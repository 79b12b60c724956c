// printf/scanf in the C locale. The toolkit switches the process to the user's locale, where a
// decimal comma would change the settings file and the numbers read from it; every text form
// of a value goes through these instead.
#pragma once

#include <cstddef>

int c_snprintf(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int c_sscanf(const char *text, const char *format, ...) __attribute__((format(scanf, 2, 3)));
