// The aligned text section: the three alignments against guide lines, plain and boxed.
#include "framework/BV_utils.h"
#include "tools/bvgallery/gallery_section.h"
#include "window/draw.h"

namespace {

constexpr uint32_t GUIDE_COLOUR = 0xFFE08080;
constexpr uint32_t TEXT_COLOUR = 0xFF202020;
constexpr uint32_t BOX_TEXT_COLOUR = 0xFFFFFFFF;
constexpr uint32_t BOX_COLOUR = 0xFF3C64B4;

class ALIGNED_TEXT_SECTION : public GALLERY_SECTION {
public:
    const char *title() const override { return "Aligned text"; }
    int order() const override { return 20; }

    void draw(PANE *cell) override
    {
        int left = 20;
        int right = cell->width - 20;
        line(cell, left, 0, left, cell->height - 1, GUIDE_COLOUR);
        line(cell, right, 0, right, cell->height - 1, GUIDE_COLOUR);
        int row = font_.em_height() + 7;
        // y is the middle of the row: half a row, plus 4 pixels from the top.
        int y = row / 2 + 4;
        struct ROW {
            int32_t x, right;
            const char *label;
        };
        // Which bound is BV::NOT_GIVEN picks the alignment: right missing aligns left, x missing
        // aligns right, both given centres.
        const ROW rows[] = {
            {left, BV::NOT_GIVEN, "left-aligned at x"},
            {left, right, "centred between x and right"},
            {BV::NOT_GIVEN, right, "right-aligned before right"},
        };
        for (const ROW &r : rows) {
            // The horizontal guide is the guide colour at alpha 0x40, so the text reads over it.
            line(cell, left, y, right, y, 0x40E08080);
            BV::draw_text_aligned(cell, font_, TEXT_COLOUR, r.x, r.right, y, "%s", r.label);
            y += row;
        }
        // The boxed rows keep counting y on from the three plain rows.
        for (const ROW &r : rows) {
            BV::draw_text_boxed(cell, font_, BOX_TEXT_COLOUR, BOX_COLOUR, r.x, r.right, y, " boxed, %s ", r.label);
            y += row;
        }
    }

private:
    BV::FONT font_{"Arial", BV::FONT::BOLD, 10};
};

GALLERY_SECTION::REGISTRAR registrar([] { return std::make_unique<ALIGNED_TEXT_SECTION>(); });

}  // namespace
