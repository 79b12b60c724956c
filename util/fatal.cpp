/*
 * Reports a failed assertion on standard error after flushing standard output, then aborts.
 */
#include "util/fatal.h"

#include <cstdio>
#include <cstdlib>

void fatal_assertion(const char *expression, const char *file, int line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    std::abort();
}
