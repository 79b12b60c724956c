// The input line section: the three schemes, a label with units, a disabled field and a
// drop-down choice list shown open.
#include <climits>
#include <memory>

#include "framework/BV_controls.h"
#include "framework/BV_core.h"
#include "tools/bvgallery/gallery_section.h"

namespace {

// Every field gets a background and a border; setup adds each field's own flags.
constexpr uint32_t FIELD_FLAGS = BV::IF_BACKGROUND | BV::IF_BORDER;

class INPUT_LINE_SECTION : public GALLERY_SECTION {
public:
    INPUT_LINE_SECTION() {
        // Scheme 2, capacity 16 and depth 8; "*RST" is put in the history and "*IDN?" shown as the
        // text.
        setup(command_, 2, 16, 8, FIELD_FLAGS | BV::IF_SHOW_FOCUS, "Command", nullptr);
        command_.add_history("*RST");
        command_.set_text("*IDN?");
        setup(rate_, 1, 8, 0, FIELD_FLAGS | BV::IF_REAL | BV::IF_MINUS_FIX, "Offset", "mV");
        rate_.set_base_colour(0xFFFFFFFF);
        rate_.set_text("-12.5");
        setup(disabled_, 0, 12, 0, FIELD_FLAGS | BV::IF_DISABLED, "Disabled", nullptr);
        disabled_.set_text("read only");
        setup(history_, 2, 14, 4, FIELD_FLAGS, "History", nullptr);
        history_.add_history("MEAS:VOLT?");
        static const char *const rates[] = {"9600", "19200", "38400", "115200"};
        static const char *const helps[] = {"Slow and safe", "Common", "Faster", "Fastest"};
        setup(baud_, 2, 8, 0, FIELD_FLAGS | BV::IF_CHOICE_ONLY, "Baud", nullptr);
        // helps pairs with rates by index, and 4 is the length of both; index 3 shows "115200".
        baud_.set_choices(rates, helps, 4);
        baud_.select_choice(3);
    }

    const char *title() const override { return "Input line: schemes, label and units, history, choices"; }
    int order() const override { return 50; }

    void attach(BV::CONTROL &parent) override {
        // All five fields join the tree, baud_ included, although draw places it apart from the
        // others.
        for (BV::INPUT_LINE *line : {&command_, &rate_, &disabled_, &history_, &baud_}) {
            parent.add_child(line);
        }
    }

    // The choice list is opened the way a user opens it: the field gets the focus and a click
    // on its arrow is queued for its next draw.
    void draw(PANE *cell) override {
        const int row = font_.em_height() + 10;
        const int column = cell->width * 3 / 5;
        int y = 8;
        for (BV::INPUT_LINE *line : {&command_, &rate_, &disabled_, &history_}) {
            // Each field is as wide as it prefers and em height + 4 tall.
            line->draw(cell, 10, y, 10 + line->preferred_width() - 1, y + font_.em_height() + 3);
            y += row;
        }
        // Frame 0 only draws, frame 1 gives the focus and frame 2 queues the click; later frames
        // only draw, so the list's state is then the field's own.
        if (frames_ == 1) {
            BV::global_core->set_focus(&baud_);
        } else if (frames_ == 2) {
            MSG click(MSG_L_CLICK);
            // Two pixels inside the field's right edge, halfway down, where the click lands on the
            // arrow.
            click.x = baud_.input.x2 - 2;
            click.y = (baud_.input.y1 + baud_.input.y2) / 2;
            baud_.queue.push(click);
        }
        ++frames_;
        // Leaves em height + 4 beyond the preferred width for the drop-down arrow.
        baud_.draw(cell, column, 8, column + baud_.preferred_width() + font_.em_height() + 3,
                   8 + font_.em_height() + 3);
    }

private:
    void setup(BV::INPUT_LINE &line, int scheme, int size, int depth, uint32_t flags, const char *label,
               const char *units) {
        line.set_capacity(size, depth);
        line.set_font(&font_);
        line.set_scheme(scheme);
        line.set_flags(flags);
        line.set_label(label, units, &label_font_, &units_font_);
        line.set_spacing(-1, 6, 1, 0, 4);
    }

    BV::FONT font_{"Courier New", BV::FONT::BOLD, 10};
    BV::FONT label_font_{"Arial", BV::FONT::BOLD, 9};
    BV::FONT units_font_{"Arial", BV::FONT::BOLD, 7};
    BV::INPUT_LINE command_;
    BV::INPUT_LINE rate_;
    BV::INPUT_LINE disabled_;
    BV::INPUT_LINE history_;
    BV::INPUT_LINE baud_;
    int frames_ = 0;
};

GALLERY_SECTION::REGISTRAR registrar([] { return std::make_unique<INPUT_LINE_SECTION>(); });

}  // namespace
