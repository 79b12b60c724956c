// The scroll bar section: a text view scrolled by its bar (wheel, keys, arrows, thumb), and a
// second bar in other colours, shown active.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "framework/BV_controls.h"
#include "tools/bvgallery/gallery_section.h"
#include "window/draw.h"

namespace {

// The number of lines in the text view and the range given to the text bar.
constexpr int TOTAL = 200;
constexpr uint32_t TEXT_COLOUR = 0xFF202020;
constexpr uint32_t VIEW_BACKGROUND = 0xFFF4F4F4;

class VSCROLL_SECTION : public GALLERY_SECTION {
public:
    // Flags and colours are set once here; draw passes only geometry, page, range and position.
    VSCROLL_SECTION() {
        text_bar_.set_flags(BV::VS_WHEEL_ALWAYS);
        text_bar_.set_track_colour(0xFF8090B0);
        text_bar_.set_track_background(0xFFE8ECF4);
        text_bar_.set_normal_colour(0xFF5A6E96);
        text_bar_.set_hover_colour(0xFF2E64D2);
        other_bar_.set_flags(BV::VS_MANUAL | BV::VS_ACTIVE);
        other_bar_.set_track_colour(0xFF5A6478);
        other_bar_.set_track_background(0xFF20242E);
        other_bar_.set_normal_colour(0xFF7080A0);
        other_bar_.set_hover_colour(0xFFF0A000);
    }

    const char *title() const override { return "Scroll bar: wheel, keys, arrows, track and thumb"; }
    int order() const override { return 60; }

    // The bars remain members of this section; the parent receives only their addresses.
    void attach(BV::CONTROL &parent) override {
        parent.add_child(&text_bar_);
        parent.add_child(&other_bar_);
    }

    // Layout example for a cell 400 wide: view_right = 400 - 32 - 40 = 328, the text bar spans x
    // 330..345, and the other bar spans x 364..379.
    void draw(PANE *cell) override {
        const int bar_width = 16;
        const int bottom = cell->height - 8;
        const int view_right = cell->width - 2 * bar_width - 40;
        const int row = font_.em_height() + 2;
        // A cell too short for one row still gets a page of 1.
        const int page = std::max((bottom - 8) / row, 1);
        fill_rect(cell, 10, 8, view_right, bottom, VIEW_BACKGROUND);
        const int first = std::max(TOTAL - position_ - page, 0);
        for (int line = 0; line < page && first + line < TOTAL; ++line) {
            char text[64];
            std::snprintf(text, sizeof text, "Line %d of %d", first + line + 1, TOTAL);
            draw_text(cell, 16, 8 + line * row + 1, font_, text, TEXT_COLOUR);
        }
        text_bar_.draw(cell, view_right + 2, 8, view_right + 1 + bar_width, bottom, page, TOTAL, position_);
        const int x = cell->width - bar_width - 20;
        // The second bar is drawn with fixed numbers: a page of 10 in a range of 40, at
        // other_position_.
        other_bar_.draw(cell, x, 8, x + bar_width - 1, bottom, 10, 40, other_position_);
    }

private:
    BV::FONT font_{"Arial", BV::FONT::REGULAR, 9};
    BV::VSCROLL text_bar_;
    BV::VSCROLL other_bar_;
    int position_ = 0;
    int other_position_ = 12;
};

// The section's factory is registered during static initialisation.
GALLERY_SECTION::REGISTRAR registrar([] { return std::make_unique<VSCROLL_SECTION>(); });

}  // namespace
