// BRUSH: a fill pattern for fill_brush_rect(). Anchored at the filled rectangle's top-left
// corner, so a pattern stays put relative to the control that draws it.
#pragma once

#include <cstdint>

struct BRUSH {
    enum class STYLE : int {
        SOLID,     // foreground only
        HATCH_20,  // 8 x 8 tile with about 20 % of its pixels in the foreground colour
    };
    STYLE style = STYLE::SOLID;
    uint32_t foreground = 0xFF000000;  // 0xAARRGGBB
    uint32_t background = 0x00000000;
};
