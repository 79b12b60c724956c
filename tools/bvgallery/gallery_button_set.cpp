// The button set section: a set of two rows with a radio group, one-shot and toggle buttons.
#include <cstdio>
#include <memory>

#include "framework/BV_controls.h"
#include "tools/bvgallery/gallery_section.h"
#include "window/draw.h"

namespace {

constexpr uint32_t TEXT_COLOUR = 0xFF202020;
// The ids double as indices into captions; COUNT sizes that array.
enum UID : int { SERIAL, TCP, USB, CONNECT, LOG, CLEAR, COUNT };

class BUTTON_SET_SECTION : public GALLERY_SECTION {
public:
    BUTTON_SET_SECTION() {
        const char *captions[COUNT] = {"Serial", "TCP", "USB", "Connect", "Log&Logging", "Clear"};
        for (int uid = 0; uid < COUNT; ++uid) {
            set_.add(uid, captions[uid]);
            set_.set_font(uid, &font_);
            set_.set_help(uid, captions[uid]);
        }
        for (int uid : {SERIAL, TCP, USB}) {
            set_.set_flags(uid, BV::bf_group(1));
        }
        // Repeats the group bit beside BF_ROW_END, so USB stays in group 1 and ends the first row;
        // Connect, Log and Clear form the second row.
        set_.set_flags(USB, BV::bf_group(1) | BV::BF_ROW_END);
        set_.set_flags(CONNECT, BV::BF_ONESHOT);
        set_.set_scheme(CONNECT, 1);
        set_.set_scheme(CLEAR, 0);
        // TCP starts selected, so the first frame reads "Group 1: TCP".
        set_.select(TCP);
    }

    const char *title() const override { return "Button set: a radio group, a one-shot and toggles"; }
    int order() const override { return 40; }

    void attach(BV::CONTROL &parent) override { parent.add_child(&set_); }

    void draw(PANE *cell) override {
        int width = 0;
        int height = 0;
        // A layout with no pane only measures; the measured height sizes the area used in the
        // second call.
        set_.layout(nullptr, &width, &height);
        PANE area{};
        // The buttons take the left two thirds of the cell, and the status texts sit to their
        // right.
        derive_pane(&area, cell, 14, 10, cell->width * 2 / 3, 10 + height - 1);
        set_.layout(&area, nullptr, nullptr);
        set_.draw_all();
        if (set_.poll_oneshot(CONNECT)) {
            ++connects_;
        }
        char text[128];
        // A negative result means no button of the group is selected, which is shown as "none".
        const int selected = set_.group_selection(1);
        std::snprintf(text, sizeof text, "Group 1: %s", selected >= 0 ? set_.find(selected)->caption() : "none");
        const int x = cell->width * 2 / 3 + 16;
        draw_text(cell, x, 14, font_, text, TEXT_COLOUR);
        std::snprintf(text, sizeof text, "Connect pressed %d times", connects_);
        draw_text(cell, x, 14 + font_.em_height() * 2, font_, text, TEXT_COLOUR);
        std::snprintf(text, sizeof text, "Logging %s", set_.state(LOG) ? "on" : "off");
        draw_text(cell, x, 14 + font_.em_height() * 4, font_, text, TEXT_COLOUR);
    }

private:
    BV::FONT font_{"Arial", BV::FONT::BOLD, 9};
    BV::BUTTON_SET set_;
    int connects_ = 0;
};

GALLERY_SECTION::REGISTRAR registrar([] { return std::make_unique<BUTTON_SET_SECTION>(); });

}  // namespace
