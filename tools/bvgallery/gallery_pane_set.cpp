// The pane set section: three columns of two rows with one cell switched off; the borders move
// with the mouse and respect a minimum size.
#include <cstdio>
#include <memory>

#include "framework/BV_controls.h"
#include "tools/bvgallery/gallery_section.h"
#include "window/draw.h"

namespace {

constexpr uint32_t CELL_COLOURS[3][2] = {
    {0xFFDCE8FA, 0xFFC8DAF5}, {0xFFE2F2DC, 0xFFE2F2DC}, {0xFFF8E6D2, 0xFFF2D6BE}};
constexpr uint32_t CELL_BORDER = 0xFF8C9AB8;
constexpr uint32_t TEXT_COLOUR = 0xFF30406A;

class PANE_SET_SECTION : public GALLERY_SECTION {
public:
    PANE_SET_SECTION() {
        panes_.parse("h0=0.45000 v0=0.30000 h0=0.50000 v1=0.65000 h0=0.60000");
        for (int c = 0; c < 3; ++c) {
            // Every column gets the same minimum width and each of its two rows the same minimum
            // height, each given as a fraction and a pixel count.
            panes_.set_min_width(c, 0.12, 40);
            for (int r = 0; r < 2; ++r) {
                panes_.set_min_height(c, r, 0.2, 20);
            }
        }
    }

    const char *title() const override { return "Pane set: drag the borders between the cells"; }
    int order() const override { return 70; }

    void draw(PANE *cell) override {
        // Set up again every frame from the current cell, so the columns follow the cell's size.
        panes_.init(cell, 8);
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 2; ++r) {
                panes_.set_cell(c, r, !(c == 1 && r == 1));  // column 1 is one tall cell
            }
        }
        // This order lets hover and drag move the borders before place computes the panes drawn
        // below.
        panes_.apply_all(true, false);
        panes_.hover();
        panes_.drag();
        panes_.place();
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 2; ++r) {
                PANE *pane = panes_.cell(c, r);
                // The switched-off cell (1,1) has no window and is skipped.
                if (pane->window == nullptr) {
                    continue;
                }
                fill(pane, CELL_COLOURS[c][r]);
                outline_colour(pane, CELL_BORDER);
                char text[64];
                // The text shows the pane's size now, so a drag visibly changes it.
                std::snprintf(text, sizeof text, "%d,%d: %d x %d", c, r, pane->width, pane->height);
                draw_text(pane, 6, 4, font_, text, TEXT_COLOUR);
            }
        }
    }

private:
    BV::FONT font_{"Arial", BV::FONT::BOLD, 8};
    BV::PANE_SET panes_{3, 2};
};

GALLERY_SECTION::REGISTRAR registrar([] { return std::make_unique<PANE_SET_SECTION>(); });

}  // namespace
