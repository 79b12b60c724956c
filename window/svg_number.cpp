/*
 * Scans SVG number syntax one character at a time with its own digit test, so the result does not
 * depend on the C locale. Every reader takes a pointer into a NUL-terminated string and returns
 * the position just after what it consumed, or null when nothing matched, so callers can chain
 * skip and read calls along an attribute value.
 */
#include "window/svg_number.h"

#include <cmath>

namespace svg_number {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

const char *skip_spaces(const char *text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    return text;
}

const char *skip_separators(const char *text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == ',')
        ++text;
    return text;
}

const char *read(const char *text, double &value)
{
    const char *p = text;
    double sign = 1.0;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1.0 : 1.0;
        ++p;
    }
    double mantissa = 0.0;
    bool digits = false;
    while (is_digit(*p)) {
        mantissa = mantissa * 10.0 + (*p - '0');
        digits = true;
        ++p;
    }
    if (*p == '.') {
        ++p;
        double scale = 0.1;
        while (is_digit(*p)) {
            mantissa += (*p - '0') * scale;
            scale *= 0.1;
            digits = true;
            ++p;
        }
    }
    if (!digits)
        return nullptr;
    // An 'e' counts as an exponent only when a digit follows, after an optional sign, so "2em"
    // reads as 2 and stops at the 'e'.
    if ((*p == 'e' || *p == 'E') && (is_digit(p[1]) || ((p[1] == '-' || p[1] == '+') && is_digit(p[2])))) {
        ++p;
        int exponent_sign = 1;
        if (*p == '-' || *p == '+') {
            exponent_sign = *p == '-' ? -1 : 1;
            ++p;
        }
        int exponent = 0;
        while (is_digit(*p)) {
            // Digits past 10000 are still consumed but no longer added, so the int cannot
            // overflow; pow then gives infinity or zero.
            if (exponent < 10000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        mantissa *= std::pow(10.0, exponent_sign * exponent);
    }
    value = sign * mantissa;
    // An overflowing result such as 1e400 becomes 0 rather than infinity.
    if (!std::isfinite(value))
        value = 0.0;
    return p;
}

const char *read_flag(const char *text, bool &flag)
{
    if (*text != '0' && *text != '1')
        return nullptr;
    flag = *text == '1';
    return text + 1;
}

}  // namespace svg_number
