/*
 * Runs vsnprintf and vsscanf with the calling thread switched to the C locale for the length of
 * the call. A scope object installs that locale when it is built and puts the previous one back
 * when it is destroyed.
 */
#include "util/c_locale.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace {

// Switches the calling thread to the C locale for its lifetime.
class C_LOCALE_SCOPE {
public:
    C_LOCALE_SCOPE()
    {
        // This locale is made once, on first use, and every later scope shares it; it is never
        // freed.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (c_locale != static_cast<locale_t>(0))
            previous_ = uselocale(c_locale);
    }
    ~C_LOCALE_SCOPE()
    {
        // A zero previous_ means the switch never happened, so there is nothing to restore.
        if (previous_ != static_cast<locale_t>(0))
            uselocale(previous_);
    }
    C_LOCALE_SCOPE(const C_LOCALE_SCOPE &) = delete;
    C_LOCALE_SCOPE &operator=(const C_LOCALE_SCOPE &) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

int c_snprintf(char *buffer, size_t size, const char *format, ...)
{
    C_LOCALE_SCOPE scope;
    va_list arguments;
    va_start(arguments, format);
    int result = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

int c_sscanf(const char *text, const char *format, ...)
{
    C_LOCALE_SCOPE scope;
    va_list arguments;
    va_start(arguments, format);
    int result = std::vsscanf(text, format, arguments);
    va_end(arguments);
    return result;
}
