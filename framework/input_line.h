// BV::INPUT_LINE: the framework's one-line text field of a fixed number of character cells,
// with an optional label and units text, typing filters, a ring of earlier entries recalled by
// Up and Down, undo to the text it had when it got the focus, the clipboard, and an optional
// drop-down choice list. Keyboard input arrives through on_char/on_vk while it has the focus;
// mouse input is queued and consumed by draw(). The owner polls poll_enter and poll_changed.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/control.h"
#include "window/font.h"
#include "window/pane.h"

namespace BV {

enum INPUT_FLAGS : uint32_t {
    IF_DISABLED = 0x1,
    IF_FOCUSED = 0x2,
    IF_CENTRE_H = 0x4,
    IF_CENTRE_V = 0x8,
    IF_CHOICE_ONLY = 0x10,
    IF_DISPLAY = 0x20,
    IF_SHOW_FOCUS = 0x40,
    IF_PROPORTIONAL = 0x100,
    IF_WHOLE_PANE = 0x200,
    IF_BACKGROUND = 0x400,
    IF_FIELD_BACKGROUND = 0x800,
    IF_BORDER = 0x1000,
    IF_INTEGER = 0x100000,
    IF_REAL = 0x200000,
    IF_UNSIGNED = 0x400000,
    IF_MINUS_FIX = 0x10000000,
    IF_UPPER = 0x20000000,
};

class INPUT_LINE : public CONTROL {
public:
    static constexpr int MAX_CHOICES = 64;
    static constexpr int TEXT_SIZE = 256;  // help, label and units
    static constexpr int DEFAULT_SCHEME = 2;

    // Each colour comes in four: index 2 x focused + hovered.
    struct COLOURS {
        std::array<uint32_t, 4> text{};
        std::array<uint32_t, 4> background{};
        std::array<uint32_t, 4> hint{};
        std::array<uint32_t, 4> cursor{};  // also label and units
        std::array<uint32_t, 4> border{};
        std::array<uint32_t, 4> arrow{};
        uint32_t list = 0;
    };

    INPUT_LINE();

    // --- CONTROL hooks ---
    const char *text() override;
    bool on_char(MSG &msg) override;
    bool on_vk(MSG &msg) override;
    // Takes the keys as soon as it gets the focus, not only from its next frame on.
    void on_focus_changed(MSG &msg, CONTROL *old_focus, CONTROL *new_focus) override;
    bool on_l_click(MSG &msg) override;
    bool on_l_click_at(MSG &msg, int x, int y) override;
    bool on_l_release_at(MSG &msg, int x, int y) override;
    bool on_wheel_at(MSG &msg, int x, int y) override;

    virtual void free_choices();
    // Discards text, snapshot and history when either changes. Returns the previous size.
    virtual int set_capacity(int size, int depth);
    virtual uint32_t flags() const { return flags_; }
    virtual uint32_t set_flags(uint32_t flags);
    virtual void set_spacing(int cell_gap, int label_gap, int text_offset, int label_offset, int units_gap);
    // Null texts clear; a null units font means the label font.
    virtual void set_label(const char *label, const char *units, FONT *label_font, FONT *units_font);
    virtual void set_help(const char *text);
    virtual void set_text(const char *text);
    virtual const char *text_buffer() const { return text_.c_str(); }
    virtual void set_choices(const char *const *labels, const char *const *helps, int count);
    virtual void set_choices_coloured(const char *const *labels, const char *const *helps, const uint32_t *colours,
                                      int count);
    virtual int choice_index(int default_index) const;
    virtual void select_choice_text(const char *text, int index);
    virtual void select_choice(int index);
    virtual void clear_selection();
    // Ordered and inclusive; false with choices or without a selection inside the text.
    virtual bool selection(int &start, int &end) const;
    virtual void delete_selection();
    virtual bool add_history(const char *text);
    // 0: the text; n >= 1: the n-th newest entry, or null.
    virtual const char *history(int n) const;
    virtual void clear();
    virtual bool poll_enter();
    virtual void set_scheme(int scheme);
    virtual uint32_t set_base_colour(uint32_t colour);
    virtual void set_font(FONT *font);
    virtual bool is_enabled() const { return (flags_ & IF_DISABLED) == 0; }
    virtual bool is_disabled() const { return (flags_ & IF_DISABLED) != 0; }
    virtual void enable_now() { flags_ &= ~IF_DISABLED; }
    virtual void disable_now();
    virtual bool poll_changed(bool clear);
    virtual bool set_changed(bool value);
    virtual void place(PANE *pane, int x, int y, int right, int bottom);
    virtual void type_char(int ch);
    virtual int preferred_width() const;
    virtual int preferred_height() const;
    virtual void redraw();
    virtual void draw(PANE *pane, int x, int y, int right, int bottom);

    // --- read access ---
    int scheme() const { return scheme_; }
    const COLOURS &colours() const { return colours_; }
    int cursor() const { return cursor_; }
    bool overwrite() const { return overwrite_ != 0; }
    bool list_open() const { return list_open_ != 0; }
    int choice_count() const { return static_cast<int>(choice_labels_.size()); }
    const char *choice(int index) const { return choice_labels_[index].c_str(); }
    int size() const { return size_; }
    // Whether the cursor was drawn in the last frame.
    bool cursor_shown() const { return cursor_shown_; }

private:
    struct GEOMETRY;

    bool accepts(int ch) const;
    bool handle_control_key(int key);
    void copy_out(bool cut);
    void walk_history(int step);
    void step_choice(int step);
    void pull_cursor_back();
    int history_count() const;
    void apply_scheme();
    int label_part(const FONT *font, const char *text) const;
    int label_width() const;
    int units_width() const;
    GEOMETRY geometry(PANE *pane, int x, int y, int right, int bottom) const;
    void update_focus();
    void consume_input(const GEOMETRY &g);
    void draw_label_and_units(PANE *pane, const GEOMETRY &g, int index);
    void draw_choices(PANE *pane, const GEOMETRY &g, int index);
    void draw_text_cells(PANE *pane, const GEOMETRY &g, int index);
    void follow_mouse(const GEOMETRY &g);
    void draw_cursor(PANE *pane, const GEOMETRY &g, int index);
    void record_panes(PANE *pane, const GEOMETRY &g);
    int64_t now_us() const;
    static uint32_t half(uint32_t colour);

    int scheme_ = DEFAULT_SCHEME;
    COLOURS colours_;
    uint32_t base_colour_ = 0xFFFFFFFF;
    std::string help_;
    std::vector<std::string> choice_labels_;
    std::vector<std::string> choice_helps_;
    bool coloured_choices_ = false;
    std::array<uint32_t, MAX_CHOICES> choice_colours_{};
    int fixed_choice_ = -1;
    uint8_t list_open_ = 0;
    uint8_t list_click_ = 0;
    int drag_anchor_ = -1;
    int selection_start_ = -1;
    int selection_end_ = -1;
    std::string label_;
    std::string units_;
    FONT *label_font_ = nullptr;
    FONT *units_font_ = nullptr;
    uint32_t flags_ = 0;
    int cell_gap_ = -2;
    int label_gap_ = 0;
    int text_offset_ = 0;
    int label_offset_ = 0;
    int units_gap_ = 4;
    FONT *text_font_ = nullptr;
    std::string text_;
    std::string snapshot_;
    std::vector<std::string> history_;  // the ring; the entry at head_ is always empty
    int head_ = 0;
    int tail_ = 0;
    int browse_ = 0;
    int size_ = 0;
    int depth_ = 0;
    int cursor_ = 0;
    int64_t focus_time_us_ = 0;
    uint8_t overwrite_ = 0;
    uint8_t entered_ = 0;
    uint8_t changed_ = 0;
    int last_cursor_ = 0;
    bool cursor_shown_ = false;
    int place_right_ = 0;  // the placement's x and y are CONTROL's placement values
    int place_bottom_ = 0;
};

}  // namespace BV
