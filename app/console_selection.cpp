/*
 * Keeps a selection as two ranges: the anchor from the press and the head from the latest drag
 * point, each widened to its unit around its point. first and last take the outer ends of both, so
 * dragging back past a double-clicked word keeps that word whole. keep_from trims ends that left
 * the ring, columns_in clips the range to one line for drawing, and text joins the selected
 * pieces.
 */
#include "app/console_selection.h"

#include <algorithm>
#include <cstring>

#include "app/console_plain_text.h"

namespace {

// Numbers, SCPI headers and units stay whole; blanks and separators end a word.
bool word_character(char c)
{
    return c != ' ' && std::strchr(",;\"'()[]{}<>=", c) == nullptr;
}

} // namespace

void CONSOLE_SELECTION::unit_bounds(CONSOLE_POSITION at, std::string_view plain, CONSOLE_POSITION &from,
                                    CONSOLE_POSITION &to) const
{
    int length = static_cast<int>(plain.size());
    from = to = at;
    if (unit_ == UNIT::LINE) {
        from.column = 0;
        to.column = length;
        return;
    }
    // A character unit, or a point at or past the line's end, gives an empty range at the point.
    if (unit_ != UNIT::WORD || at.column >= length)
        return;
    auto index = static_cast<size_t>(at.column);
    // A separator under the point selects just that one character.
    if (!word_character(plain[index])) {
        to.column = at.column + 1;
        return;
    }
    // Example: a double click on '5' in "v=1.5e3 V" walks back to column 2 and forward to the
    // blank at 7, selecting "1.5e3".
    size_t begin = index;
    while (begin > 0 && word_character(plain[begin - 1]))
        --begin;
    size_t end = index;
    while (end < plain.size() && word_character(plain[end]))
        ++end;
    from.column = static_cast<int>(begin);
    to.column = static_cast<int>(end);
}

void CONSOLE_SELECTION::start(CONSOLE_POSITION at, UNIT unit, std::string_view plain)
{
    unit_ = unit;
    active_ = true;
    unit_bounds(at, plain, anchor_first_, anchor_last_);
    head_first_ = anchor_first_;
    head_last_ = anchor_last_;
}

void CONSOLE_SELECTION::extend(CONSOLE_POSITION to, std::string_view plain)
{
    if (active_)
        unit_bounds(to, plain, head_first_, head_last_);
}

void CONSOLE_SELECTION::keep_from(int64_t first_kept)
{
    if (!active_)
        return;
    if (last().line < first_kept) {
        active_ = false;
        return;
    }
    // Ends that left the ring move to the start of the first kept line, so the rest of the
    // selection stays.
    for (CONSOLE_POSITION *end : {&anchor_first_, &anchor_last_, &head_first_, &head_last_})
        if (end->line < first_kept)
            *end = {first_kept, 0};
}

bool CONSOLE_SELECTION::columns_in(int64_t line, int length, int &start, int &end) const
{
    if (empty() || line < first().line || line > last().line)
        return false;
    // Columns are clamped to length because an end may lie past a line's plain text.
    start = line == first().line ? std::min(first().column, length) : 0;
    end = line == last().line ? std::min(last().column, length) : length;
    return start < end;
}

std::string CONSOLE_SELECTION::text(const LINE_RING &lines) const
{
    std::string text;
    if (empty())
        return text;
    int64_t oldest = lines.number(0);
    std::string buffer;
    // The loop begins at the oldest kept line and stops at the ring's newest line even if last
    // lies beyond it.
    for (int64_t line = std::max(first().line, oldest); line <= last().line && line - oldest < lines.count(); ++line) {
        std::string_view plain = console_plain_text(lines.oldest(static_cast<int>(line - oldest)), buffer);
        int start = 0;
        int end = 0;
        if (columns_in(line, static_cast<int>(plain.size()), start, end))
            text.append(plain, static_cast<size_t>(start), static_cast<size_t>(end - start));
        if (line != last().line)
            text += '\n';
    }
    return text;
}
