/*
 * Case-insensitive search and trimming over string views, all built on one plain search. Before
 * comparing, the search folds each character to lower case, and in the loose form it also maps '-'
 * to '_' on both sides. equals_nocase reuses the search by requiring equal lengths and a match at
 * position 0.
 */
#include "util/text_match.h"

#include <cctype>

namespace {

char fold(char c, bool dash_is_underscore)
{
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Both sides are folded, so with dash_is_underscore set "usb-serial" equals "USB_Serial".
    return dash_is_underscore && lower == '-' ? '_' : lower;
}

size_t find_folded(std::string_view haystack, std::string_view needle, bool dash_is_underscore)
{
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    // Each start is tried in turn, up to haystack × needle comparisons. An empty needle matches at
    // 0.
    for (size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
        size_t i = 0;
        while (i < needle.size() && fold(haystack[start + i], dash_is_underscore) == fold(needle[i], dash_is_underscore))
            ++i;
        if (i == needle.size())
            return start;
    }
    return std::string_view::npos;
}

bool is_space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

size_t find_nocase(std::string_view haystack, std::string_view needle)
{
    return find_folded(haystack, needle, false);
}

bool contains_nocase(std::string_view haystack, std::string_view needle)
{
    return find_folded(haystack, needle, false) != std::string_view::npos;
}

bool equals_nocase(std::string_view a, std::string_view b)
{
    // With equal sizes, a match can only start at 0.
    return a.size() == b.size() && find_folded(a, b, false) == 0;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equals_nocase(text.substr(0, prefix.size()), prefix);
}

bool contains_loosely(std::string_view text, std::string_view part)
{
    return find_folded(text, part, true) != std::string_view::npos;
}

std::string cut_text(std::string_view text, size_t length)
{
    // substr clamps, so a length beyond the text returns it whole.
    return std::string(text.substr(0, length));
}

void trim_right(std::string &text)
{
    while (!text.empty() && is_space(text.back()))
        text.pop_back();
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}
