// The drawing primitives. Coordinates are integers relative to the pane's top-left corner,
// rectangles inclusive; each primitive clips to the pane's clip pane (or the pane), blends by
// alpha and anti-aliases shapes. Colours are 0xAARRGGBB. Texts are UTF-8; a text needing 2047
// or more UTF-16 units is not drawn. Main thread only.
#pragma once

#include <cstdint>

#include "window/brush.h"
#include "window/font.h"
#include "window/pane.h"
#include "window/pen.h"

// A solid fill. Over the whole of a pane without clip pane an opaque colour replaces the
// pixels instead of blending (the fast clear).
void fill_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
void fill(PANE *pane, uint32_t colour);
void fill_brush_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const BRUSH &brush);
// A vertical gradient from the top edge to the bottom edge; equal colours fill solidly.
void fill_gradient_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t top_colour,
                        uint32_t bottom_colour);
void fill_gradient(PANE *pane, uint32_t top_colour, uint32_t bottom_colour);
// Corners are quarter circles inscribed in corner x corner squares; corner <= 1 is a plain
// gradient rectangle.
void fill_rounded_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t corner,
                       uint32_t top_colour, uint32_t bottom_colour);
void draw_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PEN &pen);
void outline(PANE *pane, const PEN &pen);
void outline_colour(PANE *pane, uint32_t colour);
// Both ends included.
void draw_line(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PEN &pen);
void line(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

// y addresses the top of the line box; the text is laid out two pixels higher, its baseline
// at y - 2 + ascent.
void draw_text(PANE *pane, int32_t x, int32_t y, const GFX_FONT *font, const char *text, uint32_t colour);
void draw_text(PANE *pane, int32_t x, int32_t y, const BV::FONT &font, const char *text, uint32_t colour);
// Each character separately, the i-th (from 0) at x + i x advance.
void draw_text_fixed(PANE *pane, int32_t x, int32_t y, int32_t advance, const GFX_FONT *font, const char *text,
                     uint32_t colour);
void draw_text_fixed(PANE *pane, int32_t x, int32_t y, int32_t advance, const BV::FONT &font, const char *text,
                     uint32_t colour);
// character is a Unicode code point.
void draw_char(PANE *pane, int32_t x, int32_t y, const GFX_FONT *font, uint32_t character, uint32_t colour);
void draw_char(PANE *pane, int32_t x, int32_t y, const BV::FONT &font, uint32_t character, uint32_t colour);

// The 16 x 16 size grip with its top-left corner at (x, y) in the pane.
void draw_size_grip(PANE *pane, int32_t x, int32_t y);
