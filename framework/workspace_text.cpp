/*
 * Formats text through the global core's workspace vprintf and vappend. When there is no core or
 * no workspace, both functions return one shared static empty string, so callers never get null.
 */
#include "framework/workspace_text.h"

#include <cstdarg>

#include "framework/core.h"

namespace BV {

// Every caller without a workspace shares this one-byte buffer, so anything written into it would
// change the text all later callers see.
static char empty_text[1] = "";

char *workspace_printf(const char *format, ...)
{
    if (global_core == nullptr || global_core->workspace() == nullptr)
        return empty_text;
    va_list arguments;
    va_start(arguments, format);
    char *text = global_core->workspace()->vprintf(format, arguments);
    va_end(arguments);
    return text;
}

char *workspace_append(const char *text, const char *format, ...)
{
    if (global_core == nullptr || global_core->workspace() == nullptr)
        return empty_text;
    va_list arguments;
    va_start(arguments, format);
    char *result = global_core->workspace()->vappend(text, format, arguments);
    va_end(arguments);
    return result;
}

}  // namespace BV
