/*
 * Builds the gallery from every registered section factory, sorted by order(), and attaches each
 * section's controls once at construction. on_layout rebuilds cells_ from the instrument pane's
 * size, and on_draw pairs cells_ with sections_ by index: it paints the background, then each
 * cell's frame and caption, then lets the section draw beneath the caption. Until on_layout has
 * produced cells, on_draw paints only the background. on_instrument_idle drains the core's queue,
 * closing on Esc and offering other characters to the sections in order until one uses them.
 */
#include "tools/bvgallery/gallery.h"

#include <algorithm>
#include <cmath>

#include "window/draw.h"

static constexpr uint32_t BACKGROUND_TOP = 0xFFF4F6FB;
static constexpr uint32_t BACKGROUND_BOTTOM = 0xFFDCE2F0;
static constexpr uint32_t CELL_BACKGROUND = 0xFFFFFFFF;
static constexpr uint32_t CELL_BORDER = 0xFFB4BCD0;
static constexpr uint32_t CAPTION_COLOUR = 0xFF30406A;
static constexpr int MARGIN = 12;

std::vector<GALLERY_SECTION::FACTORY> &GALLERY_SECTION::factories()
{
    // A function-local static exists before its first use, so REGISTRAR objects in other files can
    // push into it during static initialisation.
    static std::vector<FACTORY> list;
    return list;
}

GALLERY::GALLERY() : CONTROL("Gallery"), caption_font_("Arial", BV::FONT::BOLD, 11)
{
    for (const GALLERY_SECTION::FACTORY &factory : GALLERY_SECTION::factories())
        sections_.push_back(factory());
    // stable_sort keeps registration order among sections with equal order() values.
    std::stable_sort(sections_.begin(), sections_.end(),
                     [](const auto &a, const auto &b) { return a->order() < b->order(); });
    for (auto &section : sections_)
        section->attach(*this);
}

// Cells fill rows of at most two columns; each cell keeps a caption strip at its top.
void GALLERY::on_layout()
{
    cells_.clear();
    int count = section_count();
    if (count == 0 || instrument_pane.window == nullptr)
        return;
    int columns = count > 1 ? 2 : 1;
    // Rounds up: five sections in two columns need three rows.
    int rows = (count + columns - 1) / columns;
    // Example: an 800-pixel-wide pane with two columns gives (800 - 36) / 2 = 382 per cell; pixels
    // left over by the division stay empty at the right.
    int cell_width = (instrument_pane.width - MARGIN * (columns + 1)) / columns;
    int cell_height = (instrument_pane.height - MARGIN * (rows + 1)) / rows;
    for (int index = 0; index < count; ++index) {
        int x = MARGIN + (index % columns) * (cell_width + MARGIN);
        int y = MARGIN + (index / columns) * (cell_height + MARGIN);
        PANE cell{};
        derive_pane(&cell, &instrument_pane, x, y, x + cell_width - 1, y + cell_height - 1);
        cells_.push_back(cell);
    }
}

void GALLERY::on_draw()
{
    fill_gradient(&instrument_pane, BACKGROUND_TOP, BACKGROUND_BOTTOM);
    int caption_height = caption_font_.em_height() + 8;
    for (size_t index = 0; index < cells_.size() && index < sections_.size(); ++index) {
        PANE &cell = cells_[index];
        fill(&cell, CELL_BACKGROUND);
        outline_colour(&cell, CELL_BORDER);
        draw_text(&cell, 8, 6, caption_font_, sections_[index]->title(), CAPTION_COLOUR);
        PANE body{};
        // The body sits one pixel inside the border and starts below the caption strip, which is
        // the font's em height plus 8.
        derive_pane(&body, &cell, 1, caption_height, cell.width - 2, cell.height - 2);
        sections_[index]->draw(&body);
    }
}

// Keys nobody else took: Esc closes; the rest go to the sections.
void GALLERY::on_instrument_idle()
{
    BV::CORE *core = BV::global_core;
    MSG msg;
    while (core->queue().pop(msg)) {
        // Esc (27) closes, and continue keeps it from reaching any section.
        if (msg.is_char(27)) {
            core->request_close(false);
            continue;
        }
        if (msg.kind != MSG_CHAR)
            continue;
        for (auto &section : sections_)
            if (section->on_char(msg.key))
                break;
    }
}
