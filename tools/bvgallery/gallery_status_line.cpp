// The status line section: keys that drive every kind of status-line text, and what each text
// holds right now.
#include <cstdio>
#include <iterator>

#include "framework/BV_core.h"
#include "framework/BV_utils.h"
#include "tools/bvgallery/gallery_section.h"
#include "util/settings.h"
#include "window/draw.h"

namespace {

constexpr uint32_t TEXT_COLOUR = 0xFF202020;
constexpr uint32_t KEY_COLOUR = 0xFF2050A0;

class STATUS_LINE_SECTION : public GALLERY_SECTION {
public:
    const char *title() const override { return "Status line"; }
    int order() const override { return 10; }

    void draw(PANE *cell) override
    {
        BV::CORE *core = BV::global_core;
        BV::STATUS_LINE &line = core->status_line();
        int row = font_.em_height() + 4;
        int y = 8;
        // Each key listed here has a case in on_char; the second text is its legend.
        static const char *const keys[][2] = {
            {"s", "status text"}, {"w", "status text with \"Warning:\""}, {"a", "alert (sound, 10 s)"},
            {"q", "quiet alert"},  {"h", "hint (1 s)"},                    {"n", "notice (3 s)"},
            {"f", "frame rate on/off"},
        };
        // Two columns of keys, then what each text holds.
        int column_x = cell->width / 2;
        for (size_t index = 0; index < std::size(keys); ++index) {
            // Keys 0 to 3 fill the left column, and keys 4 to 6 the first three rows of the right
            // one (index % 4).
            int x = index < 4 ? 12 : column_x;
            int key_y = y + static_cast<int>(index % 4) * row;
            draw_text(cell, x, key_y, font_, keys[index][0], KEY_COLOUR);
            draw_text(cell, x + 20, key_y, font_, keys[index][1], TEXT_COLOUR);
        }
        // Moves below the four key rows, plus half a row of space.
        y += 4 * row + row / 2;
        // Read from the status line every frame, so the texts follow the latest key.
        const std::string texts[][2] = {
            {"status", line.status_text()}, {"alert", line.alert_text()},
            {"hint", line.hint_text()},     {"notice", line.notice_text()},
        };
        for (const auto &text : texts) {
            // Labels are right-aligned to end at x 70 at the row's middle, and values start at x
            // 80.
            BV::draw_text_aligned(cell, font_, KEY_COLOUR, BV::NOT_GIVEN, 70, y + row / 2, "%s:", text[0].c_str());
            draw_text(cell, 80, y, font_, text[1].c_str(), TEXT_COLOUR);
            y += row;
        }
    }

    bool on_char(int key) override
    {
        BV::CORE *core = BV::global_core;
        switch (key) {
        // One counter is shared by every kind, so each message carries a new number.
        case 's': core->show_status("Status text number %d", ++count_); return true;
        case 'w': core->show_status("Warning: status text number %d", ++count_); return true;
        case 'a': core->show_alert("Alert number %d", ++count_); return true;
        case 'q': core->show_alert_quiet("Quiet alert number %d", ++count_); return true;
        case 'h': core->show_hint("Hint number %d", ++count_); return true;
        case 'n': core->show_notice("Notice %d", ++count_); return true;
        case 'f':
            global_settings().show_FPS = !global_settings().show_FPS;
            core->show_notice("%s", "");
            return true;
        // Other keys return false so the gallery offers them to the next section.
        default: return false;
        }
    }

private:
    BV::FONT font_{"Arial", BV::FONT::REGULAR, 10};
    int count_ = 0;
};

GALLERY_SECTION::REGISTRAR registrar([] { return std::make_unique<STATUS_LINE_SECTION>(); });

}  // namespace
