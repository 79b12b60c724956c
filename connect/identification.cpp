/*
 * Text rules for instrument answers and connect strings, each depending only on its arguments.
 * printable and visible copy at most SHOWN_LENGTH bytes of an answer into a caller's buffer of
 * size bytes, zero-terminated whenever size is nonzero. The match helpers wrap shared loose and
 * case-blind searches so that an empty needle never matches. The remaining functions edit the
 * caller's zero-terminated text in place.
 */
#include "connect/identification.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "util/text_match.h"

namespace identification {

namespace {

bool kept_punctuation(char c)
{
    // The c != 0 test is needed because strchr also finds the set's own terminator, so a zero byte
    // would otherwise count as kept.
    return c != 0 && std::strchr(" \"$&'()-.:\\_~", c) != nullptr;
}

}  // namespace

void printable(const char *answer, char *out, size_t size)
{
    if (size == 0)
        return;
    size_t written = 0;
    bool started = false;
    // The loop stops at SHOWN_LENGTH input bytes, at the answer's terminator, or once size - 1
    // bytes are written, whichever comes first. Example: size 4 and answer "  ab#cd" give "abc".
    // The two leading blanks are skipped, '#' is dropped without using room, and the loop stops
    // after 'c'.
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

void visible(const char *answer, char *out, size_t size)
{
    if (size == 0)
        return;
    size_t length = 0;
    for (; length < static_cast<size_t>(SHOWN_LENGTH) && answer[length] != 0 && length + 1 < size; ++length) {
        unsigned char c = static_cast<unsigned char>(answer[length]);
        out[length] = c < 32 || c >= 127 ? '.' : static_cast<char>(c);
    }
    out[length] = 0;
    trim_right(out);
}

bool matches_device(const char *answer, const char *name_contains)
{
    // An empty model text would match every answer; the device file never means that.
    return name_contains[0] != 0 && ::contains_loosely(answer, name_contains);
}

bool looks_like_idn(const char *answer)
{
    std::string_view text(answer);
    if (std::count(text.begin(), text.end(), ',') != 3)
        return false;
    size_t first = text.find(',');
    std::string_view model = text.substr(first + 1, text.find(',', first + 1) - first - 1);
    return !::trim(model).empty();
}

bool contains_nocase(const char *text, const char *needle)
{
    return needle[0] != 0 && ::contains_nocase(text, needle);
}

void remove_prompt(char *text)
{
    static constexpr std::string_view PROMPT = "scpi >";
    // The search restarts from the start after each removal, so a prompt formed by joining the
    // text around a removed one also goes. The + 1 moves the terminator along with the tail.
    for (size_t at = find_nocase(text, PROMPT); at != std::string_view::npos; at = find_nocase(text, PROMPT))
        std::memmove(text + at, text + at + PROMPT.size(), std::strlen(text + at + PROMPT.size()) + 1);
}

void substitute_time_of_day(char *text, size_t size, uint32_t unix_seconds)
{
    size_t at = find_nocase(text, "$TOD");
    if (at != std::string_view::npos)
        std::snprintf(text + at, size - at, "%u", unix_seconds);
}

void trim_right(char *text)
{
    size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
        text[--length] = 0;
}

void trim(char *text)
{
    std::string_view kept = ::trim(text);
    // kept may point inside text, so memmove is used for the overlapping shift to the front.
    std::memmove(text, kept.data(), kept.size());
    text[kept.size()] = 0;
}

}  // namespace identification
