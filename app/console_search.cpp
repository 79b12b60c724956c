/*
 * Searches console lines for the needle. set_text stores it and turns on case matching when it
 * holds any upper case letter. find walks the ring line by line from a position, and for each line
 * find_from or find_before scans its plain text. A case-insensitive scan jumps between memchr hits
 * of the first character in either case and compares the rest folded to lower case.
 */
#include "app/console_search.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "app/console_plain_text.h"

namespace {

// lower holds no capitals, because a capital in the needle turns on case matching. The caller
// makes sure text has at least lower.size() characters left.
bool equal_folded(const char *text, std::string_view lower)
{
    for (size_t i = 0; i < lower.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i])
            return false;
    return true;
}

} // namespace

void CONSOLE_SEARCH::set_text(std::string_view text)
{
    needle_.assign(text);
    match_case_ = std::any_of(needle_.begin(), needle_.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
}

// Without case, the candidates are the places of the first character in either case, each
// found with memchr: the lower case one first, the upper case one only up to there.
int CONSOLE_SEARCH::find_from(std::string_view text, size_t start) const
{
    if (needle_.empty() || start >= text.size())
        return -1;
    if (match_case_) {
        size_t found = text.find(needle_, start);
        return found == std::string_view::npos ? -1 : static_cast<int>(found);
    }
    const char lower = needle_[0];
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(lower)));
    const char *begin = text.data();
    const char *end = begin + text.size();
    const size_t length = needle_.size();
    std::string_view rest = std::string_view(needle_).substr(1);
    for (const char *p = begin + start; p < end;) {
        auto *candidate = static_cast<const char *>(std::memchr(p, lower, static_cast<size_t>(end - p)));
        // For a non-letter first character both forms are equal, and one memchr suffices.
        if (upper != lower) {
            const char *limit = candidate != nullptr ? candidate : end;
            // The upper case form is searched for only before the lower case hit, so the earlier
            // of the two wins. In "xAa" searching for "a", the lower hit is 2 and the upper hit at
            // 1 is taken.
            if (auto *other = static_cast<const char *>(std::memchr(p, upper, static_cast<size_t>(limit - p))))
                candidate = other;
        }
        // A candidate too near the end leaves no room for the needle, and any later candidate
        // would be nearer still.
        if (candidate == nullptr || static_cast<size_t>(end - candidate) < length)
            return -1;
        if (equal_folded(candidate + 1, rest))
            return static_cast<int>(candidate - begin);
        p = candidate + 1;
    }
    return -1;
}

int CONSOLE_SEARCH::find_before(std::string_view text, int limit) const
{
    int last = -1;
    // The scan restarts one past each match, so overlapping matches count. "aaa" searched for "aa"
    // with limit 2 finds 0 and then 1, and returns 1.
    for (int found = find_from(text, 0); found >= 0 && found < limit;
         found = find_from(text, static_cast<size_t>(found) + 1))
        last = found;
    return last;
}

CONSOLE_MATCH CONSOLE_SEARCH::find(const LINE_RING &lines, CONSOLE_POSITION from, DIRECTION direction)
{
    CONSOLE_MATCH match;
    int count = lines.count();
    if (needle_.empty() || count == 0)
        return match;
    int64_t oldest = lines.number(0);
    int64_t newest = oldest + count - 1;
    if (direction == DIRECTION::OLDER) {
        // A from beyond the newest line (the view passes INT64_MAX) starts at the newest line with
        // no column limit.
        if (from.line > newest)
            from = {newest, INT_MAX};
        for (int64_t line = std::min(from.line, newest); line >= oldest; --line) {
            // Only the starting line is limited, to matches that begin before from's column, so
            // the match shown is not found again.
            int limit = line == from.line ? from.column : INT_MAX;
            int column = find_before(console_plain_text(lines.oldest(static_cast<int>(line - oldest)), buffer_), limit);
            if (column >= 0)
                return {line, column, static_cast<int>(needle_.size())};
        }
        return match;
    }
    for (int64_t line = std::max(from.line, oldest); line <= newest; ++line) {
        // NEWER starts one column past from on its own line and at column 0 on every later line.
        size_t start = line == from.line ? static_cast<size_t>(from.column) + 1 : 0;
        int column = find_from(console_plain_text(lines.oldest(static_cast<int>(line - oldest)), buffer_), start);
        if (column >= 0)
            return {line, column, static_cast<int>(needle_.size())};
    }
    return match;
}
