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

// FNV-1a over the upper-cased bytes, then a final mix so that names differing only in their
// last characters (MODEL-0001, MODEL-0002 ...) still spread over the low bits that pick a bucket.
uint32_t hash_name(const char *name)
{
    const auto *text = reinterpret_cast<const unsigned char *>(name);
    if (text[0] == 0)
        return 0;
    uint32_t hash = 2166136261u;
    for (; *text != 0; ++text)
        hash = (hash ^ upper(*text)) * 16777619u;
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}
