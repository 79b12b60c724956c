/*
 * Formats printf-style text in two passes: it measures the text first, then writes it into a
 * string of exactly that length.
 */
#include "util/format_text.h"

#include <cstdio>

std::string format_text(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformat_text(format, arguments);
    va_end(arguments);
    return text;
}

std::string vformat_text(const char *format, va_list arguments)
{
    va_list measuring;
    // The measuring pass walks its own copy, because a va_list can be walked only once.
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    // The size passed is one more than the length so that the terminator fits into the string's
    // extra byte and no character is cut.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}
