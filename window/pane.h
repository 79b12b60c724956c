// PANE: a rectangle of a surface with its own origin and an optional clip pane. Every drawing
// primitive (draw.h) takes a pane and coordinates relative to its top-left corner and clips to
// the pane's clip pane, or to the pane itself when it has none. Rectangles are inclusive on
// all four sides, in surface coordinates. Panes are plain records so that controls can derive
// them again every frame.
#pragma once

#include <cstdint>

#include "window/osw.h"
#include "window/window.h"

struct PANE {
    WINDOW *window = nullptr;  // null for an empty pane
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t width = 0, height = 0;  // always x2 - x1 + 1 and y2 - y1 + 1
    PANE *clip = nullptr;
    uint8_t owns_window = 0;        // the pane frees its surface with itself
};

// With a null surface a surface of the pane's size is created and owned by the pane.
PANE *new_pane(WINDOW *window, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A (0, 0, width - 1, height - 1) pane on a new surface it owns; null unless both are positive.
PANE *new_window_pane(int32_t width, int32_t height);
// A new pane on the parent's surface, the rectangle relative to the parent's top-left corner
// and clamped into the parent; no clip pane.
PANE *sub_pane(const PANE *parent, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Makes target a copy of parent (surface, clip pane and ownership included) with the
// rectangle relative to the parent and clamped into it. target is the caller's record.
void derive_pane(PANE *target, const PANE *parent, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void set_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t set_width(PANE *pane, int32_t width);    // returns the previous width
int32_t set_height(PANE *pane, int32_t height);  // returns the previous height
void free_pane(PANE *pane);

// Copies the surface from the pane's top-left corner to the surface's right and bottom edges
// onto the main window's client area at the same position. Called by the handler of WM_PAINT
// (or at any time to show a finished frame at once).
void present(const PANE *pane, OSW::WINDOW_HANDLE window);
