#include "mathkit/mathkit.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <random>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a number starts at p: a digit, or '.' and a digit, after an optional sign.
bool starts_number(const char *p)
{
    if (*p == '+' || *p == '-')
        ++p;
    return is_digit(p[0]) || (p[0] == '.' && is_digit(p[1]));
}

// Reads the number at p (starts_number(p) holds) into value; returns the end of the number.
// Decimal only: a "0x" prefix is read as the number 0 followed by other text.
const char *read_number(const char *p, double &value)
{
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // The C library knows whether the text overflows (infinity) or underflows (0).
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        value = c_locale ? strtod_l(std::string(p, result.ptr).c_str(), nullptr, c_locale) : 0;
    }
    if (negative)
        value = -value;
    return result.ptr;
}

std::mt19937_64 &generator()
{
    static std::mt19937_64 engine{0x6d6174686b6974ULL};
    return engine;
}

}  // namespace

extern "C" {

bool DSP_startup(void)
{
    generator().seed(std::random_device{}());
    return true;
}

void DSP_shutdown(void) {}

bool nth_numeric_substring(const char **text, int n, double *value)
{
    if (text == nullptr || *text == nullptr || value == nullptr || n < 1)
        return false;
    const char *p = *text;
    while (*p != 0) {
        if (!starts_number(p)) {
            ++p;
            continue;
        }
        double number = 0;
        const char *end = read_number(p, number);
        if (--n == 0) {
            *value = number;
            *text = end;
            return true;
        }
        p = end;
    }
    *text = p;
    return false;
}

char *fix_minus_sign(char *text, int capacity, int flags)
{
    static const char MINUS[] = "\xE2\x88\x92";  // U+2212 in UTF-8
    if (text == nullptr || capacity < 1 || flags != 0)
        return text;
    size_t length = strnlen(text, static_cast<size_t>(capacity));
    if (length >= static_cast<size_t>(capacity))
        return text;  // not terminated inside its buffer: leave it as it is
    for (size_t i = 0; i < length; ++i) {
        bool leading = i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1]));
        if (text[i] != '-' || !leading || !starts_number(text + i))
            continue;
        if (length + 2 >= static_cast<size_t>(capacity))
            break;
        std::memmove(text + i + 3, text + i + 1, length - i);  // with the terminating zero
        std::memcpy(text + i, MINUS, 3);
        length += 2;
        i += 2;
    }
    return text;
}

double dblrand(void)
{
    // (-1, 1): a uniform value in [0, 1) mirrored by a sign bit, excluding -0 as -1's twin.
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    double magnitude = fraction(generator());
    return (generator()() & 1) ? -magnitude : magnitude;
}
}
