// BV::BUTTON: the framework's push button: toggles, radio buttons, one-shot (momentary)
// buttons, check boxes drawn as a crossed box, arrow buttons and flat colour tiles. The owner
// draws it every frame; clicks queued on it since the last frame are consumed by that draw,
// which reports whether the state changed. Buttons send no messages: the owner polls them.
// Main thread only, except next_change_stamp().
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "framework/control.h"
#include "window/font.h"
#include "window/pane.h"

namespace BV {

enum BUTTON_FLAGS : uint32_t {
    BF_RADIO = 0x1,
    BF_ONESHOT = 0x2,
    BF_ROW_END = 0x8,
    BF_DISABLED = 0x10,
    BF_HIDDEN = 0x20,
    BF_NO_HOVER = 0x40,
    BF_HOVER_SWAP = 0x80,
    BF_INVERT = 0x100,
    BF_NO_FOCUS = 0x200,
    BF_BACKGROUND = 0x400,
    BF_CROSS_BOX = 0x800,
    BF_ARROW_H = 0x1000,
    BF_ARROW_H_DIR = 0x2000,
    BF_ARROW_V = 0x4000,
    BF_ARROW_V_DIR = 0x8000,
    BF_ALT_HELP = 0x10000,
    BF_FLAT = 0x1000000,
    BF_GROUP = 0x70000000,  // radio group 1 to 7 of a BUTTON_SET (0: none)
};
constexpr int BF_GROUP_SHIFT = 28;
constexpr uint32_t bf_group(int group) { return static_cast<uint32_t>(group) << BF_GROUP_SHIFT; }

// The process-wide change sequence: every toggle, press and radio selection takes the next
// number, so stamps tell which of two buttons changed last. Atomic; any thread.
uint64_t next_change_stamp();

class BUTTON : public CONTROL {
public:
    static constexpr int CAPTION_SIZE = 512;
    static constexpr int HELP_SIZE = 256;
    static constexpr int COLOUR_COUNT = 15;
    static constexpr int DEFAULT_SCHEME = 2;
    static constexpr uint32_t DISABLED_CAPTION_COLOUR = 0xFF646464;

    enum HELP : int { HELP_NORMAL, HELP_ON, HELP_DISABLED, HELP_ALTERNATE };

    BUTTON();

    // --- CONTROL hooks: clicks and releases wait for the next draw ---
    const char *text() override { return caption_.c_str(); }
    bool on_l_click_at(MSG &msg, int x, int y) override;
    bool on_l_release_at(MSG &msg, int x, int y) override;

    virtual bool poll_oneshot();
    virtual bool poll_change(int *state_out);
    virtual void set_caption(const char *text);
    virtual int *bind_state(int *state);
    virtual int64_t set_value(int64_t value);
    virtual int64_t value() const { return value_; }
    virtual uint32_t set_flags_and_value(uint32_t flags, int64_t value);
    virtual uint32_t set_flags(uint32_t flags);
    virtual void set_help(const char *text);
    virtual void set_scheme(int scheme);
    virtual uint32_t set_background(uint32_t colour);
    virtual void set_glyph_colours(uint32_t off, uint32_t on);
    virtual void set_font(FONT *font);
    virtual void set_second_font(FONT *font);
    virtual int scheme() const { return scheme_; }
    virtual bool alt_help_clear() const { return (flags_ & BF_ALT_HELP) == 0; }
    virtual bool alt_help_set() const { return (flags_ & BF_ALT_HELP) != 0; }
    virtual bool is_enabled() const { return (flags_ & BF_DISABLED) == 0; }
    virtual bool is_disabled() const { return (flags_ & BF_DISABLED) != 0; }
    virtual void enable(bool on);
    virtual void enable_now() { flags_ &= ~BF_DISABLED; }
    virtual void disable_now() { flags_ |= BF_DISABLED; }
    virtual int toggle();
    virtual void press();
    virtual void click();
    virtual int state() const { return *state_; }
    virtual int set_state(int value);
    // Text up to '^' in the font, the rest in the second font.
    virtual void draw_caption(PANE *pane, int x, int y, const char *text, uint32_t colour);
    virtual int group() const { return static_cast<int>((flags_ & BF_GROUP) >> BF_GROUP_SHIFT); }
    // Width minus half the nominal size for every ':' (clock texts keep their place).
    virtual double text_width(const FONT *font, const char *text) const;
    virtual int caption_width(const char *text) const;
    virtual int widest_caption() const;
    virtual void preferred_size(int &width, int &height) const;
    virtual void margins(int &left, int &right, int &top, int &bottom) const;
    virtual void shadow_offset(int &dx, int &dy) const;
    // right or bottom INT_MAX: as wide as the caption needs, or the standard height.
    // Returns where the next button of a row starts.
    virtual int place(PANE *pane, int x, int y, int right, int bottom);
    virtual bool redraw();
    virtual bool draw(PANE *pane, int x, int y, int right, int bottom);

    // --- read access ---
    uint32_t flags() const { return flags_; }
    bool is_on() const;
    uint32_t colour(int index) const { return colours_[index]; }
    const char *caption() const { return caption_.c_str(); }
    const char *on_caption() const { return on_caption_.c_str(); }
    const char *help(HELP which) const { return help_[which].c_str(); }
    uint64_t change_stamp() const { return change_stamp_; }
    void set_change_stamp(uint64_t stamp) { change_stamp_ = stamp; }
    // Writes the state without touching the pending change (radio resolution of a set).
    void store_state(int value) { *state_ = value; }
    bool hovered() const { return hover_ != 0; }
    void force_hover() { force_hover_ = 1; }
    FONT *font() const { return font_; }
    const PANE &placed_pane() const { return place_pane_; }
    int placed_x() const { return place_x_; }
    int placed_y() const { return place_y_; }
    int placed_right() const { return place_right_; }
    int placed_bottom() const { return place_bottom_; }

private:
    struct AREA {
        int x, y, width, height;
    };

    int off_state() const { return (flags_ & BF_INVERT) ? 1 : 0; }
    const char *shown_caption(bool on) const;
    const char *hint_text(bool on) const;
    bool consume_input(const AREA &area, int left, int top);
    void draw_face(PANE *pane, const AREA &area, bool was_on, bool on, int highlight);
    void draw_glyph(PANE *pane, const AREA &area, bool on, uint32_t glyph);
    void draw_arrow(PANE *pane, const AREA &area, bool vertical, bool direction, uint32_t colour);
    void draw_raised_caption(PANE *pane, const AREA &area, bool on);

    int scheme_ = DEFAULT_SCHEME;
    std::array<uint32_t, COLOUR_COUNT> colours_{};
    uint8_t changed_mark_ = 0;
    uint8_t oneshot_fired_ = 0;
    std::array<std::string, 4> help_;
    std::string caption_;
    std::string on_caption_;
    uint32_t flags_ = 0;
    int64_t value_ = 0;
    int *state_ = &own_state_;
    int own_state_ = 0;
    uint64_t change_stamp_ = 0;
    uint64_t pending_change_ = 0;
    FONT *font_ = nullptr;
    FONT *second_font_ = nullptr;
    PANE place_pane_{};
    int place_x_ = 0;
    int place_y_ = 0;
    int place_right_ = 0;
    int place_bottom_ = 0;
    uint8_t hover_ = 0;
    uint8_t force_hover_ = 0;
};

}  // namespace BV
