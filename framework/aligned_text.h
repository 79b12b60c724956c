// Text aligned against a right edge or centred between two edges, vertically centred on a
// line; the boxed variant paints a background box behind the text. Main thread only.
#pragma once

#include <cstdint>

#include "window/font.h"
#include "window/pane.h"

namespace BV {

// The x or right argument that is not given.
constexpr int32_t NOT_GIVEN = -2147483647 - 1;

// x == NOT_GIVEN: the text ends just before right. x and right given: centred between them.
// right == NOT_GIVEN: the text starts at x. y is the vertical centre of the text line. The
// formatted text is cut to 1023 characters.
void draw_text_aligned(PANE *pane, const FONT &font, uint32_t colour, int32_t x, int32_t right, int32_t y,
                       const char *format, ...) __attribute__((format(printf, 7, 8)));
void draw_text_boxed(PANE *pane, const FONT &font, uint32_t text_colour, uint32_t box_colour, int32_t x,
                     int32_t right, int32_t y, const char *format, ...) __attribute__((format(printf, 8, 9)));

// Where draw_text_aligned puts the left edge of a text w pixels wide.
int32_t aligned_left(int32_t x, int32_t right, int32_t width);

}  // namespace BV
