/*
 * A typeface with a fixed array of cached concrete fonts. select clamps the size and looks for an
 * entry of exactly that style and size. On a miss it builds the font in a free or least recently
 * used entry and looks again. A hit copies the entry's metrics into the FONT and stamps the entry
 * with the next use count. A new face releases every entry, since all of them belong to the old
 * face.
 */
#include "window/font.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace BV {

FONT::FONT(const char *name, int style, double size)
{
    set_face(name);
    select(style, size);
}

FONT::~FONT()
{
    release_all();
}

void FONT::release_all()
{
    for (FONT_SIZE &entry : cache_)
        entry.release();
    font_ = nullptr;
}

void FONT::set_face(const char *name)
{
    if (name == nullptr || strcasecmp(name, face_.data()) == 0)
        return;
    release_all();
    // Names longer than 259 characters are truncated.
    std::snprintf(face_.data(), face_.size(), "%s", name);
}

bool FONT::select_cached(int style, double &size)
{
    size = std::clamp(size, minimum_size_, maximum_size_);
    for (FONT_SIZE &entry : cache_) {
        // Sizes are compared exactly after clamping, so 12.0 and 12.0001 occupy two entries.
        if (entry.font() == nullptr || entry.style() != style || entry.size() != size)
            continue;
        font_ = entry.font();
        em_height_ = entry.em_height();
        descent_ = entry.descent();
        nominal_size_ = entry.nominal_size();
        style_ = style;
        size_ = size;
        entry.set_last_use(use_counter_++);
        return true;
    }
    return false;
}

FONT_SIZE *FONT::free_entry()
{
    for (FONT_SIZE &entry : cache_)
        if (entry.font() == nullptr)
            return &entry;
    FONT_SIZE *oldest = &cache_[0];
    for (FONT_SIZE &entry : cache_)
        if (entry.last_use() < oldest->last_use())
            oldest = &entry;
    // Evicting the selected font clears font_ so that it never points at a deleted font.
    if (oldest->font() == font_)
        font_ = nullptr;
    oldest->release();
    return oldest;
}

bool FONT::select(int style, double size)
{
    // -1 is mapped before the lookup, so cached entries store bold as 1.
    if (style == -1)
        style = BOLD;
    if (select_cached(style, size))
        return true;
    // The first lookup has already clamped size, so the new entry matches on the second lookup.
    free_entry()->create(face_.data(), style, size);
    return select_cached(style, size);
}

bool FONT::set_style(int style)
{
    return select(style, size_);
}

bool FONT::set_size(double size)
{
    return select(style_, size);
}

bool FONT::set(const char *name, int style, double size)
{
    set_face(name);
    return select(style, size);
}

void FONT::set_limits(double minimum, double maximum)
{
    minimum_size_ = minimum;
    maximum_size_ = maximum;
}

}  // namespace BV
