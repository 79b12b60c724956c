#include "util/hashlist.h"

namespace {

// Upper case of the C locale, so that names compare the same whatever the user's locale.
unsigned char upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

int compare_names(const char *a, const char *b)
{
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    while (*x != 0 && upper(*x) == upper(*y)) {
        ++x;
        ++y;
    }
    return static_cast<int>(upper(*x)) - static_cast<int>(upper(*y));
}

uint32_t hash_name(const char *name)
{
    const auto *text = reinterpret_cast<const unsigned char *>(name);
    if (text[0] == 0)
        return 0;
    return static_cast<uint32_t>(upper(text[1]) ^ upper(text[0])) % 31;
}
