// The program's shared fonts, constructed empty before the entry point runs and given their
// face and size by it once the window layer is up (fonts need the toolkit). The connection
// panel and the application draw with them. Main thread only.
#pragma once

#include "window/font.h"

struct SHARED_FONTS {
    BV::FONT label;   // Arial 12: the entry field's prompt and the connection panel's texts
    BV::FONT hint;    // Arial 12: hover hints inside the connection panel
    BV::FONT button;  // Arial 10: every button caption
    BV::FONT console; // Courier New 11: console text and the entry field's text
    // Sized like the others at start-up but drawn with by no window of this program.
    BV::FONT small;
    BV::FONT tiny;
    BV::FONT minute;
    BV::FONT large;

    // Face, bold style and size of every font, in the start-up order.
    void size_all();
    // Frees the toolkit fonts while the toolkit still exists.
    void release_all();
};

SHARED_FONTS &shared_fonts();
