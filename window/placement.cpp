/*
 * Reads and writes the one-line placement text with the shared FORMAT, and moves a saved normal
 * rectangle back onto an available screen. parse fills a scratch record and copies it over this
 * one only when the text is complete and valid, so a failed parse leaves the object unchanged.
 * bring_into chooses a screen first by shared area, then by distance, and clamps the rectangle
 * into that screen.
 */
#include "window/placement.h"

#include <algorithm>
#include <cstdio>
#include <limits>

bool PLACEMENT::parse(const char *text)
{
    if (text == nullptr)
        return false;
    PLACEMENT read;
    unsigned int read_flags = 0;
    // %X needs an unsigned int, so the flags go through read_flags; all ten conversions must
    // succeed, as they do for DEFAULT_TEXT.
    int fields = std::sscanf(text, FORMAT, &read_flags, &read.show, &read.min_x, &read.min_y, &read.max_x,
                             &read.max_y, &read.left, &read.top, &read.right, &read.bottom);
    if (fields != 10)
        return false;
    switch (read.show) {
    case SHOW_NORMAL:
    case SHOW_MAXIMIZED:
    case SHOW_NOACTIVATE:
    case SHOW:
    case SHOW_NA:
    case RESTORE:
        break;
    // Any other show value, SHOW_MINIMIZED included, rejects the whole text.
    default:
        return false;
    }
    read.flags = read_flags;
    *this = read;
    return true;
}

void PLACEMENT::format(char *text, int size) const
{
    if (text == nullptr || size <= 0)
        return;
    // snprintf cuts the text to size - 1 characters and always terminates it.
    std::snprintf(text, static_cast<size_t>(size), FORMAT, flags, show, min_x, min_y, max_x, max_y, left, top,
                  right, bottom);
}

namespace {

long overlap(long start_a, long end_a, long start_b, long end_b)
{
    // The shared length of two ranges with exclusive ends: [0, 10) and [5, 20) share 5; ranges
    // that only touch share 0.
    return std::max(0L, std::min(end_a, end_b) - std::max(start_a, start_b));
}

// How far apart two ranges are along one axis (0 when they touch or overlap).
long gap(long start_a, long end_a, long start_b, long end_b)
{
    return std::max(0L, std::max(start_a, start_b) - std::min(end_a, end_b));
}

}  // namespace

bool PLACEMENT::bring_into(const std::vector<OSW::AREA> &screens)
{
    const OSW::AREA *best = nullptr;
    // Starting below zero lets the first usable screen win even when nothing overlaps it.
    long best_overlap = -1;
    long best_gap = std::numeric_limits<long>::max();
    for (const OSW::AREA &screen : screens) {
        if (screen.width <= 0 || screen.height <= 0)
            continue;
        const long screen_right = screen.left + screen.width;
        const long screen_bottom = screen.top + screen.height;
        const long shared = overlap(left, right, screen.left, screen_right) *
                            overlap(top, bottom, screen.top, screen_bottom);
        const long apart = gap(left, right, screen.left, screen_right) + gap(top, bottom, screen.top, screen_bottom);
        // Any overlap beats none; among screens with no overlap the nearest wins; on equal overlap
        // the earlier screen stays chosen.
        if (shared > best_overlap || (shared == 0 && best_overlap == 0 && apart < best_gap)) {
            best = &screen;
            best_overlap = shared;
            best_gap = apart;
        }
    }
    if (best == nullptr)
        return false;
    // The default rectangle 345..1167 is 822 wide; on a screen at left 0 and 1920 wide it keeps
    // width 822 and left stays clamp(345, 0, 1098) = 345.
    const long width = std::min(right - left, static_cast<long>(best->width));
    const long height = std::min(bottom - top, static_cast<long>(best->height));
    // Because width is at most the screen's width, the upper bound is never below the lower one,
    // as std::clamp requires.
    const long new_left = std::clamp(left, static_cast<long>(best->left), best->left + best->width - width);
    const long new_top = std::clamp(top, static_cast<long>(best->top), best->top + best->height - height);
    const bool changed = new_left != left || new_top != top || width != right - left || height != bottom - top;
    left = new_left;
    top = new_top;
    right = new_left + width;
    bottom = new_top + height;
    return changed;
}
