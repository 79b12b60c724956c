/*
 * Converts KVAL values between their text and their bound variables. Each setter formats its value
 * in the C locale and passes the text to set_text, which keeps the text and stores it into the
 * variable through store_to_variable. format_variable works the other way and forms the text from
 * the variable. The readers parse booleans, doubles and colours for both paths. Colours lose their
 * alpha on both paths.
 */
#include "util/kval.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "util/c_locale.h"
#include "util/kvstore.h"

namespace {

// The fallback is returned when no number can be read, as happens with empty text.
double scan_double(const std::string &text, double fallback)
{
    double value = 0;
    return c_sscanf(text.c_str(), "%lf", &value) == 1 ? value : fallback;
}

// The alpha byte is dropped: 0x80102030 gives RGB(16,32,48).
std::string color_text(uint32_t argb)
{
    char buffer[48];
    c_snprintf(buffer, sizeof buffer, "RGB(%d,%d,%d)", static_cast<int>((argb >> 16) & 0xFF),
               static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF));
    return buffer;
}

}  // namespace

bool read_bool_text(const char *text)
{
    // Null text, empty text and anything that does not start with '0', 'f' or 'F' all read as
    // true, so "no" is true and "False" is false.
    if (text == nullptr)
        return true;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return !(*text == '0' || *text == 'f' || *text == 'F');
}

double read_double_text(const char *text)
{
    std::string compact;
    // Only plain spaces are removed, so "1 / 4" is read the same as 1/4.
    for (const char *p = text ? text : ""; *p != 0; ++p)
        if (*p != ' ')
            compact += *p;
    // A slash is looked for before a star. "3/4" gives 0.75 and "2*1.5" gives 3. A missing divisor
    // counts as 1, so "5/" gives 5.
    size_t slash = compact.find('/');
    if (slash != std::string::npos) {
        double divisor = scan_double(compact.substr(slash + 1), 1);
        // A divisor within 1e-30 of zero makes the whole value 0, and no division takes place.
        if (std::fabs(divisor) < 1e-30)
            return 0.0;
        return scan_double(compact.substr(0, slash), 0) / divisor;
    }
    size_t star = compact.find('*');
    if (star != std::string::npos)
        return scan_double(compact.substr(0, star), 0) * scan_double(compact.substr(star + 1), 0);
    return scan_double(compact, 0.0);
}

uint32_t read_color_text(const char *text)
{
    // Any field the text lacks keeps its default here, so empty or unreadable text gives
    // 0xFFFFFF00. Each field keeps only its low byte, so 300 becomes 44.
    int alpha = 255, red = 255, green = 255, blue = 0;
    text = text ? text : "";
    if (std::toupper(static_cast<unsigned char>(text[0])) == 'A')
        c_sscanf(text, "ARGB(%d,%d,%d,%d)", &alpha, &red, &green, &blue);
    else
        c_sscanf(text, "RGB(%d,%d,%d)", &red, &green, &blue);
    // The alpha of an ARGB text is read and dropped: stored colours are always opaque.
    return 0xFF000000u | (static_cast<uint32_t>(red & 0xFF) << 16) |
           (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
}

KVSTORE<KVAL> *KVAL::child() const
{
    return kind_ == KV_CHILD ? static_cast<KVSTORE<KVAL> *>(variable_) : nullptr;
}

bool KVAL::set_text(const char *text)
{
    // If the assignment fails, the old text and the variable are left unchanged.
    try {
        text_ = text ? text : "";
    } catch (const std::bad_alloc &) {
        return false;
    }
    has_text_ = true;
    store_to_variable();
    return true;
}

bool KVAL::set_bool(bool value)
{
    return set_text(value ? "True" : "False");
}

bool KVAL::set_color(uint32_t argb)
{
    return set_text(color_text(argb).c_str());
}

bool KVAL::set_double(double value)
{
    char buffer[64];
    // Writes up to 16 significant digits in fixed or exponent form, whichever %G picks: 1e20 is
    // written 1E+20 and 0.5 stays 0.5.
    c_snprintf(buffer, sizeof buffer, "%.16G", value);
    return set_text(buffer);
}

bool KVAL::set_num(int32_t value)
{
    char buffer[16];
    c_snprintf(buffer, sizeof buffer, "%d", value);
    return set_text(buffer);
}

bool KVAL::set_hex(uint32_t value)
{
    char buffer[16];
    c_snprintf(buffer, sizeof buffer, "0x%X", value);
    return set_text(buffer);
}

bool KVAL::set_int64(int64_t value)
{
    char buffer[32];
    c_snprintf(buffer, sizeof buffer, "%" PRId64, value);
    return set_text(buffer);
}

void KVAL::store_to_variable()
{
    // An entry that never got any text leaves its variable untouched.
    if (variable_ == nullptr || !has_text_)
        return;
    const char *text = text_.c_str();
    switch (kind_) {
    case KV_CHILD:
        break;
    case KV_STRING:
        // The copy stops at capacity - 1 bytes and always ends with a terminator: a 4-byte buffer
        // given "COM10" holds "COM".
        if (capacity_ > 0) {
            size_t length = std::min(text_.size(), capacity_ - 1);
            std::memmove(variable_, text, length);
            static_cast<char *>(variable_)[length] = 0;
        }
        break;
    // Each numeric kind zeroes its variable first. Text that sscanf cannot read, such as "abc",
    // therefore leaves 0 rather than the old value.
    case KV_NUM:
        *static_cast<int32_t *>(variable_) = 0;
        c_sscanf(text, "%d", static_cast<int32_t *>(variable_));
        break;
    // The text must start with 0x: "0xff" gives 255, while "ff" gives 0.
    case KV_HEX:
        *static_cast<uint32_t *>(variable_) = 0;
        c_sscanf(text, "0x%X", static_cast<uint32_t *>(variable_));
        break;
    case KV_DBL:
        *static_cast<double *>(variable_) = read_double_text(text);
        break;
    case KV_INT64:
        *static_cast<int64_t *>(variable_) = 0;
        c_sscanf(text, "%" SCNd64, static_cast<int64_t *>(variable_));
        break;
    case KV_BOOL:
        *static_cast<bool *>(variable_) = read_bool_text(text);
        break;
    case KV_COLOR:
        *static_cast<uint32_t *>(variable_) = read_color_text(text);
        break;
    }
}

bool KVAL::format_variable(std::string &out) const
{
    if (variable_ == nullptr || kind_ == KV_CHILD)
        return false;
    char buffer[64];
    try {
        switch (kind_) {
        case KV_CHILD:
            return false;
        case KV_STRING: {
            const char *value = static_cast<const char *>(variable_);
            // strnlen limits the length to the capacity, so a buffer with no terminator is never
            // read past its end.
            out.assign(value, capacity_ > 0 ? strnlen(value, capacity_) : 0);
            return true;
        }
        case KV_NUM:
            c_snprintf(buffer, sizeof buffer, "%d", *static_cast<const int32_t *>(variable_));
            break;
        case KV_HEX:
            c_snprintf(buffer, sizeof buffer, "0x%X", *static_cast<const uint32_t *>(variable_));
            break;
        case KV_DBL:
            c_snprintf(buffer, sizeof buffer, "%.16G", *static_cast<const double *>(variable_));
            break;
        case KV_INT64:
            c_snprintf(buffer, sizeof buffer, "%" PRId64, *static_cast<const int64_t *>(variable_));
            break;
        case KV_BOOL:
            out = *static_cast<const bool *>(variable_) ? "True" : "False";
            return true;
        case KV_COLOR:
            out = color_text(*static_cast<const uint32_t *>(variable_));
            return true;
        }
        // Only the numeric kinds reach this copy; strings, booleans and colours have already
        // returned.
        out = buffer;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
