/*
 * Implements BUTTON: colour schemes, caption and help parsing, state binding and the per-frame
 * draw. The CONTROL hooks only queue clicks and releases, and draw consumes them in a fixed order.
 * It first reapplies the scheme and settles hover, then resets a one-shot that is unhovered or
 * disabled, consumes input, paints background, face and glyph, and last records the input and hit
 * panes. Toggle and radio changes take a stamp from the process-wide counter and set
 * pending_change_, which poll_change hands out once. One-shot releases set a fired mark that
 * poll_oneshot hands out once.
 */
#include "framework/button.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/core.h"
#include "mathkit/mathkit.h"
#include "util/fatal.h"
#include "window/draw.h"

namespace BV {

namespace {

constexpr uint32_t KEEP = 0;  // a scheme leaves this colour as it was
constexpr int SCHEME_COUNT = 18;
constexpr int SCHEME_COLOURS = 12;
constexpr uint32_t SHADOW_COLOUR = 0x19000000;
constexpr uint32_t TEXT_SHADOW_COLOUR = 0x64000000;

using SCHEME = std::array<uint32_t, SCHEME_COLOURS>;

// Face top (off, off hovered, on, on hovered), face bottom (same), flat fill (normal,
// hovered), bottom-band end (off, on).
constexpr std::array<SCHEME, SCHEME_COUNT> SCHEMES = {{
    {0xFFDE3A23, 0xFFD23014, 0xFF621B00, 0xFF621B00, 0xFF832818, 0xFF5F1C10, 0xFF28140D, 0xFF28140D, KEEP, KEEP, 0xFF271626, 0xFF000000},
    {0xFF3AC174, 0xFF3AC174, 0xFF004F00, 0xFF004F00, 0xFF1D6B3E, 0xFF125029, 0xFF0D261C, 0xFF0D261C, 0xFF028215, 0xFF028215, 0xFF071D11, 0xFF000000},
    {0xFF0180FE, 0xFF0180F5, 0xFF0A32A0, 0xFF0A32A0, 0xFF153ECA, 0xFF012C9A, 0xFF142B49, 0xFF142B49, KEEP, KEEP, 0xFF263446, 0xFF000000},
    {0xFFC1C1C1, 0xFFC1C1C1, 0xFF5A5A5A, 0xFF5A5A5A, 0xFFBABABA, 0xFF646464, 0xFF3C3C3C, 0xFF3C3C3C, KEEP, KEEP, 0xFF646464, 0xFF000000},
    {0xFF13C1C1, 0xFF13C1C1, 0xFF095A5A, 0xFF095A5A, 0xFF12BABA, 0xFF0A8282, 0xFF063C3C, 0xFF063C3C, KEEP, KEEP, 0xFF0A6464, 0xFF000000},
    {0xFFC17B13, 0xFFC17B13, 0xFF5A2809, 0xFF5A2809, 0xFFBA7412, 0xFF823C0A, 0xFF3C1E06, 0xFF3C1E06, KEEP, KEEP, 0xFF64000A, 0xFF000000},
    {0xFFAD5D13, 0xFFAD5D13, 0xFF5A1409, 0xFF5A1409, 0xFF9C5612, 0xFF78320A, 0xFF461406, 0xFF461406, KEEP, KEEP, 0xFF64000A, 0xFF000000},
    {0xFF3DB3F1, 0xFF339FDC, 0xFF004497, 0xFF004497, 0xFF317CD0, 0xFF2670C7, 0xFF0C2252, 0xFF0C2252, KEEP, KEEP, 0xFF132948, 0xFF000000},
    {0xFFC15DC1, 0xFFC15DC1, 0xFF5A095A, 0xFF5A095A, 0xFFBA56BA, 0xFFA032A0, 0xFF5A065A, 0xFF5A065A, KEEP, KEEP, 0xFF640064, 0xFF000000},
    {0xFF16DCDC, 0xFF16DCDC, 0xFF095A5A, 0xFF095A5A, 0xFF0D7D7D, 0xFF075F5F, 0xFF063C3C, 0xFF063C3C, KEEP, KEEP, 0xFF053636, 0xFF000000},
    {0xFFEDFB44, 0xFFE9F361, 0xFF74691D, 0xFF74691D, 0xFF9B9628, 0xFF817314, 0xFF31290B, 0xFF31290B, 0xFF928E0C, 0xFF928E0C, 0xFF281E0A, 0xFF000000},
    {0xFFE9D901, 0xFFE9D901, 0xFF615F01, 0xFF615F01, 0xFF706B1D, 0xFF59540D, 0xFF31290B, 0xFF31290B, 0xFF928E0C, 0xFF928E0C, 0xFF281E0A, 0xFF000000},
    {0xFF7685A9, 0xFF7685A9, 0xFF403851, 0xFF403851, 0xFF303354, 0xFF1E2037, 0xFF1E1E3C, 0xFF1E1E3C, KEEP, KEEP, 0xFF1E1E1E, 0xFF000000},
    {0xFF446FDF, 0xFF416DD5, 0xFF07315F, 0xFF07315F, 0xFF344598, 0xFF2F3994, 0xFF041566, 0xFF041566, KEEP, KEEP, 0xFF281E0A, 0xFF000000},
    {0xFF1E4F2E, 0xFF1E4F2E, 0xFF17300E, 0xFF17300E, 0xFF20461C, 0xFF0B280B, 0xFF16271D, 0xFF16271D, 0xFF004000, 0xFF004000, 0xFF14280A, 0xFF000000},
    {0xFFC1C1C1, 0xFFC1C1C1, 0xFF5A5A5A, 0xFF5A5A5A, 0xFFBABABA, 0xFF646464, 0xFF3C3C3C, 0xFF3C3C3C, KEEP, KEEP, 0xFF646464, 0xFF000000},
    {0xFFF88318, 0xFFE4780E, 0xFF7D3F06, 0xFF7D3F06, 0xFFDE600C, 0xFFD45605, 0xFF300505, 0xFF300505, KEEP, KEEP, 0xFF271626, 0xFF000000},
    {0xFF817AFA, 0xFF817AFA, 0xFF420677, 0xFF420677, 0xFF4E0DF7, 0xFF4509B7, 0xFF2D0E87, 0xFF2D0E87, 0xFF928E0C, 0xFF928E0C, 0xFF281E0A, 0xFF000000},
}};
// Any scheme number outside the table: loud red, so the mistake shows.
constexpr SCHEME FALLBACK_SCHEME = {0xFFFF0000, 0xFFFF0000, 0xFF320000, 0xFF320000, 0xFFFF0000, 0xFFFF0000,
                                    0xFF320000, 0xFF320000, 0xFFFFFFFF, 0xFF000000, 0xFF323232, 0xFF000000};

// Shared by all buttons: next_change_stamp returns the incremented value, so stamps start at 1,
// distinct from the 0 a fresh button holds.
std::atomic<uint64_t> change_counter{0};

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_half_away(double value) { return static_cast<int>(std::lround(value)); }

// Null becomes an empty string, and longer texts are cut to length bytes.
std::string cut(const char *text, size_t length) {
    std::string result(text != nullptr ? text : "");
    if (result.size() > length) {
        result.resize(length);
    }
    return result;
}

// (a + b) / 3 channel by channel, opaque: the face of a disabled button.
uint32_t disabled_face(uint32_t a, uint32_t b) {
    // Loops over the three low bytes (shifts 0, 8 and 16) and forces the top byte fully set.
    // Example: channel bytes 0x90 and 0x30 sum to 0xC0, giving 0x40.
    uint32_t result = 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        result |= (sum / 3) << shift;
    }
    return result;
}

}  // namespace

uint64_t next_change_stamp() { return change_counter.fetch_add(1) + 1; }

BUTTON::BUTTON() : CONTROL("Button") {
    // Slots 12 to 14 lie past the scheme's 12 colours, so set_scheme never overwrites them: slot
    // 12 is the background and slots 13 and 14 are the glyph colours that set_glyph_colours takes.
    colours_.fill(0xFF000000);
    colours_[12] = 0xFFFF00FF;
    colours_[13] = 0xFFFFFFFF;
    colours_[14] = 0xFF858A8F;
    set_scheme(DEFAULT_SCHEME);
}

// Clicks are only queued here. consume_input in the next draw decides whether they hit, judged
// against the area drawn in that frame.
bool BUTTON::on_l_click_at(MSG &msg, int, int) {
    queue.push(msg);
    return true;
}

bool BUTTON::on_l_release_at(MSG &msg, int, int) {
    queue.push(msg);
    return true;
}

// A radio is on when the bound state equals the low 32 bits of value_. Otherwise any nonzero state
// is on, flipped by BF_INVERT, so an inverted button with state 0 is on.
bool BUTTON::is_on() const {
    if (flags_ & BF_RADIO) {
        return *state_ == static_cast<int32_t>(value_ & 0xFFFFFFFF);
    }
    return (*state_ != 0) != ((flags_ & BF_INVERT) != 0);
}

// Reports a one-shot release once. Clearing both the mark and the state makes later calls return
// false until another release lands inside.
bool BUTTON::poll_oneshot() {
    if (!(flags_ & BF_ONESHOT) || !oneshot_fired_) {
        return false;
    }
    oneshot_fired_ = 0;
    *state_ = 0;
    return true;
}

// Only toggles and radios report here, and each pending change is returned once. set_state clears
// the pending change, so states written by code are not reported.
bool BUTTON::poll_change(int *state_out) {
    if ((flags_ & BF_ONESHOT) || pending_change_ == 0) {
        return false;
    }
    if (state_out != nullptr) {
        *state_out = *state_;
    }
    pending_change_ = 0;
    return true;
}

void BUTTON::set_caption(const char *text) {
    std::string fixed(text != nullptr ? text : "");
    if (flags_ & (1u << BF_GROUP_SHIFT)) {
        // Room for every '-' to become the three bytes of U+2212.
        std::vector<char> buffer(fixed.size() * 3 + 1);
        fixed.copy(buffer.data(), fixed.size());
        fixed = fix_minus_sign(buffer.data(), static_cast<int>(buffer.size()), 0);
    }
    // Text after the first '&' is the caption shown while on. Example: "Run&Stop" shows Run when
    // off and Stop when on. Without '&', on_caption_ is empty and shown_caption falls back to
    // caption_.
    const size_t split = fixed.find('&');
    caption_ = cut(fixed.substr(0, split).c_str(), CAPTION_SIZE - 1);
    on_caption_ = split == std::string::npos ? std::string() : cut(fixed.c_str() + split + 1, CAPTION_SIZE - 1);
}

// Null rebinds to the button's own state, and the previous pointer is returned so the caller can
// restore it. Every read and write goes through state_, so a bound int must outlive its binding.
int *BUTTON::bind_state(int *state) {
    int *previous = state_;
    state_ = state != nullptr ? state : &own_state_;
    return previous;
}

int64_t BUTTON::set_value(int64_t value) {
    const int64_t previous = value_;
    value_ = value;
    return previous;
}

// Returns the previous flags, not the previous value.
uint32_t BUTTON::set_flags_and_value(uint32_t flags, int64_t value) {
    value_ = value;
    return set_flags(flags);
}

uint32_t BUTTON::set_flags(uint32_t flags) {
    const uint32_t previous = flags_;
    flags_ = flags;
    return previous;
}

// The text before the first separator is the normal help, and each separator picks the slot for
// the text after it: '&' on, '~' disabled, '`' alternate. Example: "Start&Stop~Offline" fills the
// normal, on and disabled slots. A repeated separator overwrites its slot, and slots not named
// stay empty.
void BUTTON::set_help(const char *text) {
    static constexpr char SEPARATORS[] = "&~`";
    for (std::string &help : help_) {
        help.clear();
    }
    const char *p = text != nullptr ? text : "";
    HELP target = HELP_NORMAL;
    while (true) {
        const size_t length = std::strcspn(p, SEPARATORS);
        help_[target] = cut(std::string(p, length).c_str(), HELP_SIZE - 1);
        if (p[length] == 0) {
            return;
        }
        target = p[length] == '&' ? HELP_ON : p[length] == '~' ? HELP_DISABLED : HELP_ALTERNATE;
        p += length + 1;
    }
}

void BUTTON::set_scheme(int scheme) {
    scheme_ = scheme;
    // Numbers outside 0 to 17 take FALLBACK_SCHEME, while scheme_ keeps the number given. Only
    // entries other than KEEP are copied, so a KEEP slot holds whatever was there before.
    const SCHEME &colours = scheme >= 0 && scheme < SCHEME_COUNT ? SCHEMES[scheme] : FALLBACK_SCHEME;
    for (int i = 0; i < SCHEME_COLOURS; ++i) {
        if (colours[i] != KEEP) {
            colours_[i] = colours[i];
        }
    }
}

uint32_t BUTTON::set_background(uint32_t colour) {
    const uint32_t previous = colours_[12];
    colours_[12] = colour;
    return previous;
}

void BUTTON::set_glyph_colours(uint32_t off, uint32_t on) {
    colours_[13] = off;
    colours_[14] = on;
}

// The second font follows the first only while it is unset. After set_second_font(nullptr), the
// next set_font fills it again.
void BUTTON::set_font(FONT *font) {
    font_ = font;
    if (second_font_ == nullptr) {
        second_font_ = font;
    }
}

void BUTTON::set_second_font(FONT *font) { second_font_ = font; }

void BUTTON::enable(bool on) {
    if (on) {
        enable_now();
    } else {
        disable_now();
    }
}

int BUTTON::toggle() {
    KORVEX_ASSERT_TEXT(!(flags_ & BF_RADIO), "!(flags & BF_RADIO)");
    // Flips 0 to 1 and any nonzero value to 0, then stamps the change so poll_change and stamp
    // comparisons see it.
    const uint64_t stamp = next_change_stamp();
    *state_ = *state_ == 0 ? 1 : 0;
    change_stamp_ = pending_change_ = stamp;
    changed_mark_ = 1;
    return *state_;
}

void BUTTON::press() {
    KORVEX_ASSERT_TEXT(!(flags_ & BF_RADIO), "!(flags & BF_RADIO)");
    // Only one-shots react here: the fired mark follows the current state. click on a one-shot at
    // state 0 therefore sets state 1 and fires.
    if (flags_ & BF_ONESHOT) {
        changed_mark_ = 1;
        change_stamp_ = next_change_stamp();
        oneshot_fired_ = *state_ != 0 ? 1 : 0;
    }
}

void BUTTON::click() {
    toggle();
    press();
}

int BUTTON::set_state(int value) {
    const int previous = *state_;
    *state_ = value;
    pending_change_ = 0;
    return previous;
}

void BUTTON::draw_caption(PANE *pane, int x, int y, const char *text, uint32_t colour) {
    if (font_ == nullptr) {
        return;
    }
    // Without a '^' or a second font, the whole text uses the first font. Otherwise the second
    // part starts one pixel after the first part's measured width. With a null font_, nothing is
    // drawn.
    const char *split = std::strchr(text, '^');
    if (split == nullptr || second_font_ == nullptr) {
        draw_text(pane, x, y, *font_, text, colour);
        return;
    }
    const std::string first(text, split);
    draw_text(pane, x, y, *font_, first.c_str(), colour);
    draw_text(pane, x + round_half_away(measure_text(*font_, first.c_str())) + 1, y, *second_font_, split + 1, colour);
}

double BUTTON::text_width(const FONT *font, const char *text) const {
    if (font == nullptr) {
        return 0.0;
    }
    // Example: at nominal size 14, "12:30" subtracts 7 from the measured width. For odd sizes the
    // integer halving drops the half pixel.
    const auto colons = std::count(text, text + std::strlen(text), ':');
    return measure_text(*font, text) - static_cast<double>(colons * (font->nominal_size() / 2));
}

int BUTTON::caption_width(const char *text) const {
    const char *split = std::strchr(text, '^');
    if (split == nullptr || second_font_ == nullptr) {
        return round_half_away(text_width(font_, text));
    }
    const std::string first(text, split);
    // Both parts are summed before rounding.
    return round_half_away(text_width(font_, first.c_str()) + text_width(second_font_, split + 1));
}

int BUTTON::widest_caption() const {
    // Both the off and on captions count, so the button's width does not depend on its state. An
    // empty caption_ gives 0 even when an on caption exists.
    if (caption_.empty()) {
        return 0;
    }
    return std::max(caption_width(caption_.c_str()), caption_width(on_caption_.c_str()));
}

void BUTTON::preferred_size(int &width, int &height) const {
    const int nominal = font_ != nullptr ? font_->nominal_size() : 0;
    const int em = font_ != nullptr ? font_->em_height() : 0;
    // Example: a 60-pixel caption with nominal size 14 gives width 81, and em height 16 gives
    // height 48.
    width = round_half_away(widest_caption() + nominal * 1.5);
    height = round_half_away(em * 3.0);
}

void BUTTON::margins(int &left, int &right, int &top, int &bottom) const {
    const int nominal = font_ != nullptr ? font_->nominal_size() : 0;
    const int em = font_ != nullptr ? font_->em_height() : 0;
    // Example: nominal size 14 gives side margins of 4, and em height 16 gives top and bottom
    // margins of 8.
    left = right = round_half_away(nominal * 2.0 / 7.0);
    top = bottom = round_half_away(em * 0.5);
}

void BUTTON::shadow_offset(int &dx, int &dy) const {
    // Example: em height 18 gives a = 4, so dy is 4 and dx is round(3.2) = 3.
    const double a = (font_ != nullptr ? font_->em_height() : 0) * 2.0 / 9.0;
    dx = round_half_away(a * 0.8);
    dy = round_half_away(a);
}

int BUTTON::place(PANE *pane, int x, int y, int right, int bottom) {
    const int nominal = font_ != nullptr ? font_->nominal_size() : 0;
    const int em = font_ != nullptr ? font_->em_height() : 0;
    // Example: x 10, caption 60 and nominal size 14 give right 98 and a return of 112, leaving one
    // nominal size of gap before the next button.
    if (right == INT_MAX) {
        right = x + widest_caption() + nominal * 2;
    }
    if (bottom == INT_MAX) {
        bottom = y + round_half_away(em * 1.83);
    }
    // The pane is stored by value, so redraw repeats the last placement from these copies.
    place_pane_ = pane != nullptr ? *pane : PANE{};
    place_x_ = x;
    place_y_ = y;
    place_right_ = right;
    place_bottom_ = bottom;
    return right + nominal;
}

bool BUTTON::redraw() { return draw(&place_pane_, place_x_, place_y_, place_right_, place_bottom_); }

const char *BUTTON::shown_caption(bool on) const {
    return on && !on_caption_.empty() ? on_caption_.c_str() : caption_.c_str();
}

const char *BUTTON::hint_text(bool on) const {
    // Disabled help beats on help, and a non-empty alternate text under BF_ALT_HELP beats both.
    // Any empty slot falls back to the normal text.
    const char *text = help_[HELP_NORMAL].c_str();
    if (is_disabled() && !help_[HELP_DISABLED].empty()) {
        text = help_[HELP_DISABLED].c_str();
    } else if (on && !help_[HELP_ON].empty()) {
        text = help_[HELP_ON].c_str();
    }
    if ((flags_ & BF_ALT_HELP) && !help_[HELP_ALTERNATE].empty()) {
        text = help_[HELP_ALTERNATE].c_str();
    }
    return text;
}

// Takes exactly the clicks and releases queued before this draw. (left, top) is the area's
// top-left corner in surface coordinates.
//
// frame:                 click inside   release inside   (not hovered)   poll_oneshot()
// state (toggle)           flips          -                -               -
// state (radio, off)       := value       -                -               -
// state (one-shot)         1              1                0               0
// one-shot fired mark      -              := on            cleared         true once, cleared
bool BUTTON::consume_input(const AREA &area, int left, int top) {
    MSG record;
    bool any = false;
    while (queue.pop(record)) {
        // The loop empties the queue, so presses outside the area are discarded, not kept for a
        // later frame.
        const bool inside = record.x >= left && record.x < left + area.width && record.y >= top &&
                            record.y < top + area.height;
        if (!inside) {
            continue;
        }
        if (record.kind == MSG_L_CLICK) {
            any = true;
            if (!(flags_ & BF_RADIO)) {
                toggle();
            } else if (!is_on()) {
                *state_ = static_cast<int32_t>(value_ & 0xFFFFFFFF);
                change_stamp_ = pending_change_ = next_change_stamp();
                changed_mark_ = 1;
            }
        } else if (record.kind == MSG_L_RELEASE && (flags_ & BF_ONESHOT)) {
            // The fired mark follows is_on() at release time. Releases on buttons without
            // BF_ONESHOT are dropped.
            oneshot_fired_ = is_on() ? 1 : 0;
        }
    }
    // True for any click inside, even one that changed nothing.
    return any;
}

void BUTTON::draw_face(PANE *pane, const AREA &area, bool was_on, bool on, int highlight) {
    const int x = area.x;
    const int y = area.y;
    const int w = area.width;
    const int h = area.height;
    // Flat buttons are filled with slot 8 or 9 depending on highlight, with no shadow or band.
    if (flags_ & BF_FLAT) {
        fill_rect(pane, x, y, x + w - 1, y + h - 1, colours_[8 + highlight]);
        return;
    }
    int dx = 0;
    int dy = 0;
    shadow_offset(dx, dy);
    const int o = on ? 1 : 0;
    // The shadow is skipped only when the button was already on before this frame's input. A
    // button turned on in this frame keeps its shadow until the next frame.
    if (!was_on) {
        fill_rounded_rect(pane, x + dx, y + dy, x + w - 1 + dx, y + h - 1 + dy, 14, SHADOW_COLOUR, SHADOW_COLOUR);
    }
    // A disabled face is one flat colour mixed from the hovered off and on top colours.
    uint32_t top = disabled_face(colours_[1], colours_[3]);
    uint32_t bottom = top;
    if (is_enabled()) {
        // The band is 4 shadow rows tall, but the face drawn next stops dy rows above the bottom,
        // so only dy rows of the band show below it.
        fill_rounded_rect(pane, x, y + h - 1 - 4 * dy, x + w - 1, y + h - 1, 14, colours_[4 + 2 * o + hover_],
                          colours_[10 + o]);
        top = colours_[0 + 2 * o + highlight];
        bottom = colours_[4 + 2 * o + highlight];
    }
    fill_rounded_rect(pane, x, y, x + w - 1, y + h - 1 - dy, 10, top, bottom);
}

// A triangle of one-pixel lines across the button's middle: the lines grow from nothing at the
// tip to half the button at the base. direction false points left (or up).
void BUTTON::draw_arrow(PANE *pane, const AREA &area, bool vertical, bool direction, uint32_t colour) {
    const double a = (vertical ? area.height : area.width) / 2;
    const double b = a * 2.0 / 9.0;
    // Example: width 27 with direction false gives a = 13 (integer halving) and columns 9 to 16,
    // with line lengths growing from 0 at column 9 to 13 at column 16.
    const int first = round_half_away(a - b) - (direction ? 0 : 1);
    const int last = round_half_away(a + b) + (direction ? 1 : 0);
    // Centred across the other axis, so arrows on oblong buttons stay in the middle.
    const double centre = (vertical ? area.width : area.height) / 2;
    for (int i = first; i <= last; ++i) {
        const double t = last > first ? static_cast<double>(i - first) / (last - first) : 1.0;
        const double length = a * (direction ? 1.0 - t : t);
        const int from = round_half_away(centre - length / 2);
        const int to = round_half_away(centre + length / 2);
        if (vertical) {
            line(pane, area.x + from, area.y + i, area.x + to, area.y + i, colour);
        } else {
            line(pane, area.x + i, area.y + from, area.x + i, area.y + to, colour);
        }
    }
}

void BUTTON::draw_raised_caption(PANE *pane, const AREA &area, bool on) {
    if (font_ == nullptr) {
        return;
    }
    // Centred on the widest caption, so the text does not shift when the on caption is shorter. An
    // on button sits one pixel lower, and the shadow copy lands 1 right of and 2 below the text.
    const int x = area.x + (area.width - widest_caption()) / 2;
    const int y = area.y + (on ? 1 : 0) + (area.height - 1) / 2 - font_->em_height() / 2;
    const char *text = shown_caption(on);
    draw_caption(pane, x + 1, y + 1, text, TEXT_SHADOW_COLOUR);
    const uint32_t colour = is_disabled() ? DISABLED_CAPTION_COLOUR : on ? colours_[14] : colours_[13];
    draw_caption(pane, x, y - 1, text, colour);
}

void BUTTON::draw_glyph(PANE *pane, const AREA &area, bool on, uint32_t glyph) {
    const int x = area.x;
    const int y = area.y;
    // Checked in this order, so a cross box wins over the arrow flags and any arrow wins over
    // BF_FLAT. Either flag of an axis selects that arrow, and its _DIR flag also sets the
    // direction.
    if (flags_ & BF_CROSS_BOX) {
        const PEN pen{glyph, 2.0f};
        draw_rect(pane, x + 3, y + 3, x + area.width - 3, y + area.height - 3, pen);
        if (on) {
            draw_line(pane, x + 3, y + 3, x + area.width - 3, y + area.height - 3, pen);
            draw_line(pane, x + area.width - 3, y + 3, x + 3, y + area.height - 3, pen);
        }
    } else if (flags_ & (BF_ARROW_H | BF_ARROW_H_DIR)) {
        draw_arrow(pane, area, false, (flags_ & BF_ARROW_H_DIR) != 0, glyph);
    } else if (flags_ & (BF_ARROW_V | BF_ARROW_V_DIR)) {
        draw_arrow(pane, area, true, (flags_ & BF_ARROW_V_DIR) != 0, glyph);
    } else if (flags_ & BF_FLAT) {
        if (font_ != nullptr) {
            // Centred on the full em height, one pixel right of and below the exact centre.
            const int cx = x + round_half_away((area.width - widest_caption()) / 2.0) + 1;
            const int cy = y + round_half_away((area.height - font_->em_height()) / 2.0) + 1;
            draw_caption(pane, cx, cy, shown_caption(on), glyph);
        }
    } else {
        draw_raised_caption(pane, area, on);
    }
}

bool BUTTON::draw(PANE *pane, int x, int y, int right, int bottom) {
    if (pane == nullptr || pane->window == nullptr) {
        return false;
    }
    set_scheme(scheme_);
    const bool radio = (flags_ & BF_RADIO) != 0;
    const bool invert = (flags_ & BF_INVERT) != 0;
    const bool invis = (flags_ & BF_HIDDEN) != 0;
    const bool is_oneshot = (flags_ & BF_ONESHOT) != 0;
    KORVEX_ASSERT_TEXT(!((invert || invis || is_oneshot) && radio), "!((invert || invis || is_oneshot) && radio)");
    const int state_before = *state_;
    const bool was_on = is_on();
    // A hidden button gives up its input and hit panes, drops queued clicks and the fired mark,
    // and rests at its off state. It returns false even when that reset changed the state.
    if (invis) {
        input.window = nullptr;
        hit.window = nullptr;
        queue.clear();
        oneshot_fired_ = 0;
        *state_ = off_state();
        return false;
    }
    // Reversed edges collapse to one pixel: x 10 with right 5 gives width 1.
    right = std::max(right, x);
    bottom = std::max(bottom, y);
    const AREA area{x, y, right - x + 1, bottom - y + 1};
    PANE area_pane{};
    derive_pane(&area_pane, pane, x, y, right, bottom);
    area_pane.owns_window = 0;
    int mouse_x = 0;
    int mouse_y = 0;
    // force_hover_ lasts one draw, since it is cleared right after being read.
    hover_ = force_hover_ || (global_core != nullptr && global_core->mouse_in(&area_pane, mouse_x, mouse_y));
    force_hover_ = 0;

    // A one-shot stays down only while the pointer stays on it. Leaving or disabling it drops the
    // state to off, and an enabled one also loses a fired mark that was not polled.
    if (is_oneshot && (is_disabled() || !hover_)) {
        if (is_enabled()) {
            oneshot_fired_ = 0;
        }
        *state_ = off_state();
    }
    if (is_enabled()) {
        consume_input(area, pane->x1 + x, pane->y1 + y);
    }
    const bool on = is_on();
    int dx = 0;
    int dy = 0;
    shadow_offset(dx, dy);
    if (flags_ & BF_BACKGROUND) {
        // The background reaches one pixel left of and above the area, and past it by the shadow
        // offset, so the shadow is drawn on it.
        fill_rect(pane, x - 1, y - 1, right + dx, bottom + dy, colours_[12]);
    }
    if (hover_ && global_core != nullptr) {
        global_core->show_hint("%s", hint_text(on));
    }
    const int highlight = hover_ && !(flags_ & BF_NO_HOVER) ? 1 : 0;
    draw_face(pane, area, was_on, on, highlight);
    const bool swap = (flags_ & BF_HOVER_SWAP) != 0;
    // BF_HOVER_SWAP inverts which glyph colour hover picks.
    const uint32_t glyph = (highlight == 1) != swap ? colours_[14] : colours_[13];
    draw_glyph(pane, area, on, glyph);
    input = area_pane;
    if (!(flags_ & BF_NO_FOCUS)) {
        hit = area_pane;
    }
    // True when this frame's input or one-shot reset changed the bound state.
    return *state_ != state_before;
}

}  // namespace BV
