/*
 * Formats text into a fixed buffer, measures it and draws it at the left edge that aligned_left
 * picks. Both public drawers go through draw_aligned. It paints the optional box first so that the
 * text lands on top of it.
 */
#include "framework/aligned_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "window/draw.h"

namespace BV {

static constexpr int TEXT_SIZE = 1024;

int32_t aligned_left(int32_t x, int32_t right, int32_t width)
{
    if (x == NOT_GIVEN)
        return right - width;
    // Example: x 10, right 109 and width 40 give 10 + (109 - 40 - 10 + 1) / 2 = 40, which leaves
    // 30 pixels on each side of the 100-pixel span.
    if (right != NOT_GIVEN)
        return x + (right - width - x + 1) / 2;  // C++ division truncates towards zero
    return x;
}

static void draw_aligned(PANE *pane, const FONT &font, uint32_t text_colour, const uint32_t *box_colour, int32_t x,
                         int32_t right, int32_t y, const char *format, va_list arguments)
{
    char text[TEXT_SIZE];
    std::vsnprintf(text, sizeof text, format, arguments);
    // The width is rounded to whole pixels. An empty text measures 0, so no box is painted for it.
    int32_t width = static_cast<int32_t>(std::lround(measure_text(font, text)));
    int32_t left = aligned_left(x, right, width);
    // The box and the text start half an em above y, so y is the centre of the line.
    int32_t half = font.em_height() / 2;
    int32_t top = y - half;
    if (box_colour != nullptr && width > 0)
        fill_rect(pane, left, top, left + width - 1, y + half, *box_colour);
    draw_text(pane, left, top, font, text, text_colour);
}

void draw_text_aligned(PANE *pane, const FONT &font, uint32_t colour, int32_t x, int32_t right, int32_t y,
                       const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    draw_aligned(pane, font, colour, nullptr, x, right, y, format, arguments);
    va_end(arguments);
}

void draw_text_boxed(PANE *pane, const FONT &font, uint32_t text_colour, uint32_t box_colour, int32_t x,
                     int32_t right, int32_t y, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    draw_aligned(pane, font, text_colour, &box_colour, x, right, y, format, arguments);
    va_end(arguments);
}

}  // namespace BV
