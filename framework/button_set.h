// BV::BUTTON_SET: up to 128 buttons addressed by the caller's UIDs (a UID is the slot it lands
// in), laid out in rows inside one pane, drawn together, with radio groups resolved by change
// stamp: in a group the button pressed or selected last stays on. Every button operation is
// mirrored here with the UID first. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/button.h"

namespace BV {

class BUTTON_SET : public CONTROL {
public:
    static constexpr int MAX_SET_CONTROLS = 128;
    static constexpr int GROUP_COUNT = 8;  // groups 1 to 7; 0 means none
    static constexpr int32_t NO_UID = -2147483647;  // -LONG_MAX
    static constexpr uint32_t GROUP_BACKGROUND = 0xFFFFFF00;

    BUTTON_SET();
    ~BUTTON_SET() override;

    virtual void remove_all();
    // The UID must be the first free slot's index (0, 1, 2 ... in order of adding).
    virtual CONTROL *add(int32_t uid, const char *caption);
    // Measures every button; with a pane also places them. Either output may be null.
    virtual void layout(PANE *pane, int *width, int *height);
    virtual bool is_enabled(int32_t uid);
    virtual bool is_disabled(int32_t uid);
    virtual void enable_now(int32_t uid);
    virtual void disable_now(int32_t uid);
    virtual void set_scheme(int32_t uid, int scheme);
    virtual void set_style(int32_t style) { style_ = style; }
    virtual void set_font(int32_t uid, FONT *font);
    virtual void set_caption(int32_t uid, const char *text);
    virtual uint32_t set_flags_and_value(int32_t uid, uint32_t flags, int64_t value);
    virtual uint32_t set_flags(int32_t uid, uint32_t flags);
    virtual int64_t set_value(int32_t uid, int64_t value);
    virtual int64_t value(int32_t uid);
    virtual void set_help(int32_t uid, const char *text);
    // Gaps around the button in units of its font's nominal size (left, right) and em height
    // (top, bottom).
    virtual void set_spacing(int32_t uid, double left, double right, double top, double bottom);
    virtual void spacing(int32_t uid, int &left, int &right, int &top, int &bottom);
    virtual int group(int32_t uid);
    virtual bool draw_all();
    virtual int32_t poll_oneshot_any();
    virtual bool poll_oneshot(int32_t uid);
    virtual int changed_state(int32_t uid);
    virtual bool unchanged_or_off(int32_t uid);
    virtual int32_t poll_change_any(int *state_out);
    virtual int32_t group_selection(int group) const { return group_selection_[group]; }
    virtual int32_t select(int32_t uid);
    virtual int set_state(int32_t uid, int value);
    virtual int state(int32_t uid);
    virtual int *bind_state(int32_t uid, int *state);
    virtual void click(int32_t uid);

    // The button and its slot, or null and -1.
    BUTTON *find(int32_t uid, int *slot = nullptr) const;
    void remove(int32_t uid);
    void remove(BUTTON *button);
    void remove_at(int index);
    int32_t style() const { return style_; }

private:
    struct MEASURE {
        int width = 0, height = 0;  // preferred size
        int margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
        int shadow_dx = 0, shadow_dy = 0;
        int gap_left = 0, gap_right = 0, gap_top = 0, gap_bottom = 0;
    };
    struct ROW {
        int first = 0, last = 0;  // slots
        int count = 0;
        int used = 0;  // cell widths without the preferred widths
        int cell_max = 0;
        int top = 0, bottom = 0;
    };

    BUTTON &at(int32_t uid) const;
    MEASURE measure(int slot) const;
    void place_row(PANE *pane, const ROW &row, bool single_row) const;
    void draw_group_backgrounds();
    void resolve_radio_groups();

    std::array<std::unique_ptr<BUTTON>, MAX_SET_CONTROLS> buttons_;
    std::array<int32_t, MAX_SET_CONTROLS> uids_{};
    std::array<int, MAX_SET_CONTROLS> states_{};
    std::array<double, MAX_SET_CONTROLS> spacing_left_{};
    std::array<double, MAX_SET_CONTROLS> spacing_right_{};
    std::array<double, MAX_SET_CONTROLS> spacing_top_{};
    std::array<double, MAX_SET_CONTROLS> spacing_bottom_{};
    PANE last_pane_{};
    std::array<int32_t, GROUP_COUNT> group_selection_;
    int32_t style_ = 2;
};

}  // namespace BV
