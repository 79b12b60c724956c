// The buttons section: one button in each state and glyph, and the colour schemes.
#include <array>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "framework/BV_controls.h"
#include "tools/bvgallery/gallery_section.h"
#include "window/draw.h"

namespace {

constexpr uint32_t LABEL_COLOUR = 0xFF30406A;
constexpr int SCHEMES = 19;  // the 18 of the table and the fallback

class BUTTONS_SECTION : public GALLERY_SECTION {
public:
    BUTTONS_SECTION() {
        const char *captions[] = {"Off", "On", "Hovered", "Disabled", "Run&Stop", "One-shot"};
        for (const char *caption : captions) {
            states_.push_back(make(caption, 0));
        }
        // The indices follow captions: 1 "On", 3 "Disabled", 4 "Run&Stop", 5 "One-shot".
        states_[1]->set_state(1);
        states_[3]->disable_now();
        states_[3]->set_help("Enabled~Not available now");
        states_[4]->set_state(1);
        states_[5]->set_flags(BV::BF_ONESHOT);
        const uint32_t glyphs[] = {BV::BF_CROSS_BOX, BV::BF_CROSS_BOX, BV::BF_ARROW_H, BV::BF_ARROW_H_DIR,
                                   BV::BF_ARROW_V, BV::BF_ARROW_V_DIR};
        for (uint32_t flags : glyphs) {
            glyphs_.push_back(make("", flags));
        }
        // The second cross box repeats the first glyph in the on state.
        glyphs_[1]->set_state(1);
        for (int i = 0; i < 3; ++i) {
            tiles_.push_back(make(i == 2 ? "Tile" : "", BV::BF_FLAT));
            // Only the third tile has a caption; the tiles use schemes 10, 1 and 14.
            tiles_.back()->set_scheme(i == 0 ? 10 : i == 1 ? 1 : 14);
        }
        for (int scheme = 0; scheme < SCHEMES; ++scheme) {
            char caption[16];
            // Schemes 0 to 17 show their number, and the nineteenth button (scheme 18) shows "?".
            std::snprintf(caption, sizeof caption, scheme < 18 ? "%d" : "?", scheme);
            schemes_.push_back(make(caption, 0));
            schemes_.back()->set_scheme(scheme);
        }
    }

    const char *title() const override { return "Buttons: states, glyphs, flat tiles and the 18 schemes"; }
    int order() const override { return 30; }

    void attach(BV::CONTROL &parent) override {
        // A single pass over all four lists, so every button joins the tree exactly once.
        for (auto *list : {&states_, &glyphs_, &tiles_, &schemes_}) {
            for (auto &button : *list) {
                parent.add_child(button.get());
            }
        }
    }

    void draw(PANE *cell) override {
        const int row = font_.em_height() * 3;
        int y = 6;
        int x = 10;
        // Forced before every frame's drawing so the "Hovered" button always shows that state.
        states_[2]->force_hover();
        for (auto &button : states_) {
            // place returns the x where the next button starts; INT_MAX sets no limit on size.
            x = button->place(cell, x, y, INT_MAX, INT_MAX);
            button->redraw();
        }
        y += row;
        // Glyph buttons are square: with a 12-pixel em, side = 21.
        const int side = static_cast<int>(font_.em_height() * 1.83);
        x = 10;
        for (auto &button : glyphs_) {
            button->draw(cell, x, y, x + side - 1, y + side - 1);
            x += side + font_.nominal_size();
        }
        tiles_[1]->force_hover();
        for (auto &tile : tiles_) {
            // A tile with a caption is twice as wide as a bare one.
            const int width = tile->caption()[0] != 0 ? side * 2 : side;
            tile->draw(cell, x, y, x + width - 1, y + side - 1);
            x += width + font_.nominal_size() / 2;
        }
        y += row;
        x = 10;
        // Example: a 400-pixel cell gives 380 / 19 = 20 per button, each drawn 17 wide (x to x +
        // 16), leaving a 3-pixel gap.
        const int width = (cell->width - 20) / SCHEMES;
        for (auto &button : schemes_) {
            button->draw(cell, x, y, x + width - 4, y + side - 1);
            x += width;
        }
        draw_text(cell, 10, y + side + 6, label_font_, "schemes 0 to 17 and an unknown number", LABEL_COLOUR);
    }

private:
    // Buttons keep the address of font_, which is declared before the button lists and so is
    // destroyed after them.
    std::unique_ptr<BV::BUTTON> make(const char *caption, uint32_t flags) {
        auto button = std::make_unique<BV::BUTTON>();
        button->set_flags(flags);
        button->set_font(&font_);
        button->set_caption(caption);
        return button;
    }

    BV::FONT font_{"Arial", BV::FONT::BOLD, 9};
    BV::FONT label_font_{"Arial", BV::FONT::REGULAR, 8};
    std::vector<std::unique_ptr<BV::BUTTON>> states_;
    std::vector<std::unique_ptr<BV::BUTTON>> glyphs_;
    std::vector<std::unique_ptr<BV::BUTTON>> tiles_;
    std::vector<std::unique_ptr<BV::BUTTON>> schemes_;
};

GALLERY_SECTION::REGISTRAR registrar([] { return std::make_unique<BUTTONS_SECTION>(); });

}  // namespace
