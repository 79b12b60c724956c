/*
 * Creates, reshapes and frees PANE records and shows one on the main canvas. Every change to the
 * corners ends in keep_order, which restores the width and height invariant of the record. A pane
 * made with a null surface creates one of its own size and owns it, so free_pane frees it too;
 * sub_pane and derive_pane instead share the parent's surface and clamp their rectangles into the
 * parent's.
 */
#include "window/pane.h"

#include <algorithm>

#include "window/canvas.h"

namespace {

// Raises x2 and y2 to at least x1 and y1, so a pane is never less than one pixel wide or high;
// set_rect(pane, 10, 0, 5, 0) gives x2 = 10 and width 1.
void keep_order(PANE *pane)
{
    pane->x2 = std::max(pane->x2, pane->x1);
    pane->y2 = std::max(pane->y2, pane->y1);
    pane->width = pane->x2 - pane->x1 + 1;
    pane->height = pane->y2 - pane->y1 + 1;
}

}  // namespace

PANE *new_pane(WINDOW *window, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    auto *pane = new PANE;
    set_rect(pane, x1, y1, x2, y2);
    if (window == nullptr) {
        // Sized from the pane after set_rect has clamped it, so even a reversed rectangle gets a
        // surface of at least 1 by 1.
        window = new_window(pane->width, pane->height);
        if (window == nullptr) {
            // The half-built pane is freed so a failed surface leaks nothing and the caller sees
            // only null.
            delete pane;
            return nullptr;
        }
        create_buffers(window);
        pane->owns_window = 1;
    }
    pane->window = window;
    return pane;
}

PANE *new_window_pane(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return new_pane(nullptr, 0, 0, width - 1, height - 1);
}

PANE *sub_pane(const PANE *parent, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    auto *pane = new PANE;
    pane->window = parent->window;
    // A negative offset counts as 0 and the start never passes the parent's far edge: with the
    // parent at x 100..199, x1 = -5 gives 100 and x1 = 150 gives 199.
    pane->x1 = std::min(parent->x1 + std::max(x1, 0), parent->x2);
    pane->y1 = std::min(parent->y1 + std::max(y1, 0), parent->y2);
    // The end is capped at the parent's far edge and kept at or after its near edge; with the
    // parent at 100..199, x2 = 300 gives 199.
    pane->x2 = std::max(std::min(parent->x2, parent->x1 + x2), parent->x1);
    pane->y2 = std::max(std::min(parent->y2, parent->y1 + y2), parent->y1);
    keep_order(pane);
    return pane;
}

void derive_pane(PANE *target, const PANE *parent, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    *target = *parent;
    target->x1 = std::min(parent->x2, parent->x1 + std::max(x1, 0));
    target->y1 = std::min(parent->y2, parent->y1 + std::max(y1, 0));
    // Unlike sub_pane, the end offset is first raised to the start offset, so a reversed pair
    // yields a one-pixel pane at the start.
    target->x2 = std::max(parent->x1, std::min(parent->x2, parent->x1 + std::max(x2, x1)));
    target->y2 = std::max(parent->y1, std::min(parent->y2, parent->y1 + std::max(y2, y1)));
    keep_order(target);
}

void set_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    pane->x1 = x1;
    pane->y1 = y1;
    pane->x2 = x2;
    pane->y2 = y2;
    keep_order(pane);
}

int32_t set_width(PANE *pane, int32_t width)
{
    const int32_t previous = pane->width;
    // A width of 0 or less puts x2 before x1; keep_order then makes the width 1.
    pane->x2 = pane->x1 + width - 1;
    keep_order(pane);
    return previous;
}

int32_t set_height(PANE *pane, int32_t height)
{
    const int32_t previous = pane->height;
    pane->y2 = pane->y1 + height - 1;
    keep_order(pane);
    return previous;
}

void free_pane(PANE *pane)
{
    if (pane == nullptr)
        return;
    // Only a pane that created its surface frees it; panes sharing a surface leave it alive.
    if (pane->owns_window != 0)
        free_window(pane->window);
    delete pane;
}

void present(const PANE *pane, OSW::WINDOW_HANDLE)
{
    if (pane == nullptr || pane->window == nullptr)
        return;
    // Without a main canvas there is nowhere to show the pane, so nothing happens; the window
    // handle is not used.
    if (OSW::CANVAS *canvas = OSW::main_canvas())
        canvas->present(pane->window, pane->x1, pane->y1);
}
