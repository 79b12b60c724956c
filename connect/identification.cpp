#include "connect/identification.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace identification {

namespace {

bool kept_punctuation(char c)
{
    return c != 0 && std::strchr(" \"$&'()-.:\\_~", c) != nullptr;
}

// Letter case folded, '-' read as '_'.
char fold(char c)
{
    if (c == '-')
        return '_';
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

template <typename FOLD>
const char *find_folded(const char *text, const char *needle, FOLD folded)
{
    size_t length = std::strlen(needle);
    if (length == 0)
        return nullptr;
    for (const char *start = text; *start != 0; ++start) {
        size_t i = 0;
        while (i < length && start[i] != 0 && folded(start[i]) == folded(needle[i]))
            ++i;
        if (i == length)
            return start;
    }
    return nullptr;
}

}  // namespace

void printable(const char *answer, char *out, size_t size)
{
    if (size == 0)
        return;
    size_t written = 0;
    bool started = false;
    for (size_t i = 0; i < static_cast<size_t>(SHOWN_LENGTH) && answer[i] != 0 && written + 1 < size; ++i) {
        char c = answer[i];
        if (static_cast<unsigned char>(c) >= 128)
            c = ' ';
        if (c == ' ' && !started)
            continue;
        if (std::isalnum(static_cast<unsigned char>(c)) || kept_punctuation(c)) {
            out[written++] = c;
            started = true;
        }
    }
    out[written] = 0;
}

bool matches_device(const char *answer, const char *name_contains)
{
    return find_folded(answer, name_contains, fold) != nullptr;
}

bool contains_nocase(const char *text, const char *needle)
{
    return find_folded(text, needle, lower) != nullptr;
}

void remove_prompt(char *text)
{
    static constexpr char PROMPT[] = "scpi >";
    constexpr size_t length = sizeof PROMPT - 1;
    while (char *found = const_cast<char *>(find_folded(text, PROMPT, lower)))
        std::memmove(found, found + length, std::strlen(found + length) + 1);
}

void substitute_time_of_day(char *text, size_t size, uint32_t unix_seconds)
{
    char *found = const_cast<char *>(find_folded(text, "$TOD", lower));
    if (found == nullptr)
        return;
    size_t offset = static_cast<size_t>(found - text);
    std::snprintf(found, size - offset, "%u", unix_seconds);
}

void trim_right(char *text)
{
    size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
        text[--length] = 0;
}

void trim(char *text)
{
    trim_right(text);
    size_t start = 0;
    while (text[start] != 0 && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    if (start > 0)
        std::memmove(text, text + start, std::strlen(text + start) + 1);
}

}  // namespace identification
