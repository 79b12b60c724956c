/*
 * Keeps the editing, clipboard, history, choice and colour logic of INPUT_LINE. Keys arrive
 * through on_char and on_vk, which check flags and focus, then go to type_char, the Ctrl shortcut
 * table, or the cursor, history and choice steps. Every edit raises changed_ and Enter raises
 * entered_, which the owner reads with poll_changed and poll_enter. The text holds at most size_ -
 * 1 characters; history is a ring of depth_ strings indexed by head_, tail_ and browse_. With
 * choices set, the text is matched against the labels ignoring case and selections are off;
 * positioned mouse messages are only queued for draw.
 */
#include "framework/input_line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "framework/core.h"
#include "util/apphelp.h"
#include "util/fatal.h"
#include "window/osw_messages.h"

namespace BV {

namespace {

constexpr int ENTER = 13;
constexpr int BACKSPACE = 8;
constexpr int ESCAPE = 27;

// A null text reads as empty, and longer texts are truncated, e.g. a 300-character label cut to
// 255 keeps its first 255.
std::string cut(const char *text, size_t length) {
    std::string result(text != nullptr ? text : "");
    if (result.size() > length) {
        result.resize(length);
    }
    return result;
}

// An opaque colour with only the green byte set, e.g. green(120) is 0xFF007800; level is not
// masked, so it must be within 0..255.
uint32_t green(int level) { return 0xFF000000u | (static_cast<uint32_t>(level) << 8); }

uint32_t rgb(int red, int green_level, int blue) {
    return 0xFF000000u | (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green_level) << 8) |
           static_cast<uint32_t>(blue);
}

// Lengths are compared first so a prefix never matches; bytes go through unsigned char so values
// above 127 are valid tolower arguments.
bool equal_ignoring_case(const std::string &a, const char *b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The colour table is built at construction from the default scheme, so it is valid before any
// set_scheme call.
INPUT_LINE::INPUT_LINE() : CONTROL("Input") { apply_scheme(); }

const char *INPUT_LINE::text() { return choice_labels_.empty() ? label_.c_str() : text_.c_str(); }

// --- keyboard ---

bool INPUT_LINE::on_char(MSG &msg) {
    // Typing is refused when the field is disabled, choice-only or display-only, unfocused, the
    // key is an Alt combination, outside 7-bit ASCII or Escape, or when size_ <= 1 leaves room for
    // no character.
    if ((flags_ & (IF_DISABLED | IF_CHOICE_ONLY | IF_DISPLAY)) || !(flags_ & IF_FOCUSED) || msg.alt ||
        msg.key >= 128 || msg.key == ESCAPE || size_ <= 1) {
        return false;
    }
    // Ctrl combinations arrive from translate_input as upper-case letters and go to the shortcut
    // table.
    if (!msg.ctrl) {
        type_char(msg.key);
        return true;
    }
    return handle_control_key(msg.key);
}

void INPUT_LINE::on_focus_changed(MSG &, CONTROL *, CONTROL *) {
    update_focus();
}

bool INPUT_LINE::handle_control_key(int key) {
    switch (key) {
    case 'A':
        // The selection runs from 0 to size - 1 inclusive; on an empty text the end is -1, which
        // selection() rejects.
        selection_start_ = 0;
        selection_end_ = static_cast<int>(text_.size()) - 1;
        return true;
    case 'C':
        copy_out(false);
        return true;
    case 'X':
        copy_out(true);
        return true;
    case 'V':
        // The pasted text is typed character by character, so each one passes the filters, the
        // capacity check and overwrite mode like a keystroke.
        if (std::unique_ptr<char[]> pasted = paste_from_clipboard(size_)) {
            for (const char *p = pasted.get(); *p != 0; ++p) {
                type_char(static_cast<unsigned char>(*p));
            }
        }
        return true;
    case 'Z':
        // Undo swaps the text with snapshot_, so a second Ctrl+Z redoes; the cursor is pulled back
        // in case the restored text is shorter.
        std::swap(text_, snapshot_);
        pull_cursor_back();
        clear_selection();
        changed_ = 1;
        return true;
    default:
        return false;
    }
}

// Ctrl+C and Ctrl+X: the selection, or the whole text, goes to the clipboard.
void INPUT_LINE::copy_out(bool cut_it) {
    // An empty field shows an alert and leaves the clipboard alone; alerts and status messages are
    // skipped while global_core is null.
    if (text_.empty()) {
        if (global_core != nullptr) {
            global_core->show_alert_quiet(cut_it ? "Field is empty -- no text to cut" : "Field is empty -- no text to copy");
        }
        return;
    }
    if (global_core != nullptr) {
        global_core->show_status(cut_it ? "Text cut to clipboard" : "Text copied to clipboard");
    }
    int start = 0;
    int end = 0;
    const bool selected = selection(start, end);
    // The inclusive end needs the +1: a selection of 2..4 copies three characters.
    copy_to_clipboard(selected ? text_.substr(start, end - start + 1).c_str() : text_.c_str());
    if (!cut_it) {
        return;
    }
    // Cutting removes just the selection, or empties the whole field when nothing was selected.
    if (selected) {
        delete_selection();
    } else {
        clear();
    }
}

bool INPUT_LINE::on_vk(MSG &msg) {
    // Keys with Ctrl or Alt held are left to other controls.
    if ((flags_ & (IF_DISABLED | IF_DISPLAY)) || !(flags_ & IF_FOCUSED) || msg.ctrl || msg.alt) {
        return false;
    }
    // With choices, Up and Down step through the list even in a choice-only field, and mark the
    // list as clicked.
    if (!choice_labels_.empty() && (msg.key == OSW::VK_UP || msg.key == OSW::VK_DOWN)) {
        step_choice(msg.key == OSW::VK_UP ? -1 : 1);
        list_click_ = 1;
        return true;
    }
    // Editing keys need room for at least one character and a field that is not choice-only.
    if (size_ < 2 || (flags_ & IF_CHOICE_ONLY)) {
        return false;
    }
    const int length = static_cast<int>(text_.size());
    switch (msg.key) {
    case OSW::VK_HOME:
        cursor_ = 0;
        return true;
    case OSW::VK_END:
        cursor_ = length;
        return true;
    case OSW::VK_LEFT:
        // The cursor stays within 0..length; it may sit just past the last character.
        cursor_ = std::max(cursor_ - 1, 0);
        return true;
    case OSW::VK_RIGHT:
        cursor_ = std::min(cursor_ + 1, length);
        return true;
    case OSW::VK_UP:
    case OSW::VK_DOWN:
        walk_history(msg.key == OSW::VK_UP ? -1 : 1);
        return true;
    case OSW::VK_INSERT:
        overwrite_ = !overwrite_;
        return true;
    case OSW::VK_DELETE:
        // Delete removes the selection when both ends are set, otherwise the character under the
        // cursor; at the end of the text it does nothing.
        if (selection_start_ >= 0 && selection_end_ >= 0) {
            delete_selection();
        } else if (cursor_ < length) {
            text_.erase(cursor_, 1);
            changed_ = 1;
        }
        return true;
    default:
        return false;
    }
}

void INPUT_LINE::step_choice(int step) {
    const int count = static_cast<int>(choice_labels_.size());
    // An unmatched text counts as index -1, so Down picks the first choice and Up stays at 0; the
    // list clamps at both ends rather than wrapping.
    const int index = std::clamp(choice_index(-1) + step, 0, count - 1);
    select_choice(index);
}

// Up steps back towards the oldest entry and stays there; Down steps forward, and past the
// newest entry reaches the always empty head entry.
void INPUT_LINE::walk_history(int step) {
    clear_selection();
    if (history_count() > 0) {
        // With depth 4, tail_ 0 and head_ 3, Up from browse_ 3 goes to 2, 1, 0 and stays there;
        // Down walks back to 3, the empty head slot. Adding depth_ before the modulo keeps the
        // index non-negative.
        if (step < 0 && browse_ != tail_) {
            browse_ = (browse_ - 1 + depth_) % depth_;
            set_text(history_[browse_].c_str());
        } else if (step > 0 && browse_ != head_) {
            browse_ = (browse_ + 1) % depth_;
            set_text(history_[browse_].c_str());
        }
    }
    // The cursor always ends after the recalled text.
    cursor_ = static_cast<int>(text_.size());
}

// The filters of the flags, in the order upper case, real, integer, unsigned.
bool INPUT_LINE::accepts(int ch) const {
    // Every active filter must accept the character; e.g. IF_REAL with IF_UNSIGNED accepts digits,
    // '.', 'E' and 'e' but rejects both signs.
    const bool digit = ch >= '0' && ch <= '9';
    const bool sign = ch == '+' || ch == '-';
    if ((flags_ & IF_REAL) && !(digit || sign || ch == '.' || ch == 'E' || ch == 'e')) {
        return false;
    }
    if ((flags_ & IF_INTEGER) && !(digit || sign)) {
        return false;
    }
    return !((flags_ & IF_UNSIGNED) && sign);
}

void INPUT_LINE::type_char(int ch) {
    // Enter edits nothing; it ends any selection and raises entered_ and changed_ for the owner's
    // polls.
    if (ch == ENTER) {
        clear_selection();
        entered_ = 1;
        changed_ = 1;
        return;
    }
    if (ch == BACKSPACE) {
        if (selection_start_ >= 0 && selection_end_ >= 0) {
            delete_selection();
        } else if (cursor_ > 0) {
            --cursor_;
            // In overwrite mode, and always in a one-character field (size_ 2), Backspace blanks
            // the cell with a space instead of shortening the text.
            if (overwrite_ || size_ == 2) {
                text_[cursor_] = ' ';
            } else {
                text_.erase(cursor_, 1);
            }
        }
        // changed_ rises even when nothing was deleted, e.g. Backspace at position 0.
        changed_ = 1;
        return;
    }
    // Only printable ASCII is typed, and only while the cursor is before the last cell: with size_
    // 10 the cursor must be below 9.
    if (ch < 32 || ch > 126 || cursor_ >= size_ - 1) {
        return;
    }
    if ((flags_ & IF_UPPER) && ch >= 'a' && ch <= 'z') {
        ch = ch - 'a' + 'A';
    }
    if (!accepts(ch)) {
        return;
    }
    int start = 0;
    int end = 0;
    // Typing over a selection replaces it: the selection is deleted and the character goes where
    // it began.
    if (selection(start, end)) {
        delete_selection();
        cursor_ = start;
    }
    const int length = static_cast<int>(text_.size());
    // Overwrite replaces the character under the cursor or appends at the end; insert mode needs
    // room for one more, so a full field drops the keystroke without moving the cursor.
    if (overwrite_ || size_ == 2) {
        if (cursor_ < length) {
            text_[cursor_] = static_cast<char>(ch);
        } else {
            text_.push_back(static_cast<char>(ch));
        }
    } else if (length < size_ - 1) {
        text_.insert(text_.begin() + cursor_, static_cast<char>(ch));
    } else {
        return;
    }
    ++cursor_;
    changed_ = 1;
}

// --- mouse: queued for the next draw ---

bool INPUT_LINE::on_l_click(MSG &) {
    // Only marks the list for the next draw and does not claim the click.
    list_click_ = 1;
    return false;
}

bool INPUT_LINE::on_l_click_at(MSG &msg, int, int) {
    // Positioned clicks are queued so draw can map them onto cells or choices with the current
    // geometry.
    queue.push(msg);
    return true;
}

bool INPUT_LINE::on_l_release_at(MSG &msg, int, int) {
    queue.push(msg);
    return true;
}

bool INPUT_LINE::on_wheel_at(MSG &msg, int, int) {
    list_click_ = 1;
    queue.push(msg);
    return true;
}

// --- contents ---

void INPUT_LINE::free_choices() {
    // Labels, helps, colouring and the fixed choice are reset; choice_colours_ keeps its old
    // values, unused while coloured_choices_ is false.
    choice_labels_.clear();
    choice_helps_.clear();
    coloured_choices_ = false;
    fixed_choice_ = -1;
}

int INPUT_LINE::set_capacity(int size, int depth) {
    const int previous = size_;
    // The same size and depth keep everything; any change resets the text, snapshot, history ring,
    // cursor and changed_, with negative values raised to 0.
    if (size == size_ && depth == depth_) {
        return previous;
    }
    size_ = std::max(size, 0);
    depth_ = std::max(depth, 0);
    text_.clear();
    snapshot_.clear();
    // The ring has depth_ slots but holds at most depth_ - 1 entries, since the slot at head_
    // stays empty.
    history_.assign(depth_, std::string());
    head_ = tail_ = browse_ = 0;
    cursor_ = 0;
    clear_selection();
    changed_ = 0;
    return previous;
}

uint32_t INPUT_LINE::set_flags(uint32_t flags) {
    const uint32_t previous = flags_;
    flags_ = flags;
    return previous;
}

void INPUT_LINE::set_spacing(int cell_gap, int label_gap, int text_offset, int label_offset, int units_gap) {
    cell_gap_ = cell_gap;
    label_gap_ = label_gap;
    text_offset_ = text_offset;
    label_offset_ = label_offset;
    units_gap_ = units_gap;
}

void INPUT_LINE::set_label(const char *label, const char *units, FONT *label_font, FONT *units_font) {
    // Label and units are cut to 255 characters.
    label_ = cut(label, TEXT_SIZE - 1);
    units_ = cut(units, TEXT_SIZE - 1);
    label_font_ = label_font;
    units_font_ = units_font != nullptr ? units_font : label_font;
}

void INPUT_LINE::set_help(const char *text) { help_ = cut(text, TEXT_SIZE - 1); }

void INPUT_LINE::set_text(const char *text) {
    // The text is cut to size_ - 1 characters; setting the same text again leaves the selection,
    // cursor and changed_ untouched.
    const std::string fitted = cut(text, static_cast<size_t>(std::max(size_ - 1, 0)));
    if (fitted == text_) {
        return;
    }
    clear_selection();
    text_ = fitted;
    pull_cursor_back();
    changed_ = 1;
}

void INPUT_LINE::pull_cursor_back() { cursor_ = std::min(cursor_, static_cast<int>(text_.size())); }

void INPUT_LINE::set_choices(const char *const *labels, const char *const *helps, int count) {
    free_choices();
    clear_selection();
    // At most MAX_CHOICES labels are kept, matching the size of choice_colours_; null labels and
    // helps become empty strings, and helps may be null as a whole.
    const int kept = std::clamp(count, 0, MAX_CHOICES);
    for (int i = 0; i < kept; ++i) {
        choice_labels_.emplace_back(labels[i] != nullptr ? labels[i] : "");
        choice_helps_.emplace_back(helps != nullptr && helps[i] != nullptr ? helps[i] : "");
    }
}

void INPUT_LINE::set_choices_coloured(const char *const *labels, const char *const *helps, const uint32_t *colours,
                                      int count) {
    set_choices(labels, helps, count);
    coloured_choices_ = colours != nullptr;
    // colours must hold at least as many entries as labels were kept.
    for (int i = 0; coloured_choices_ && i < choice_count(); ++i) {
        choice_colours_[i] = colours[i];
    }
}

int INPUT_LINE::choice_index(int default_index) const {
    // A fixed choice overrides text matching; otherwise the first label equal to the text ignoring
    // case wins, else default_index.
    if (fixed_choice_ != -1) {
        return fixed_choice_;
    }
    for (int i = 0; i < choice_count(); ++i) {
        if (equal_ignoring_case(choice_labels_[i], text_.c_str())) {
            return i;
        }
    }
    return default_index;
}

void INPUT_LINE::select_choice_text(const char *text, int index) {
    // A matching label is selected by its own index; a null or unknown text falls back to index,
    // and an out-of-range index changes nothing.
    for (int i = 0; i < choice_count(); ++i) {
        if (text != nullptr && equal_ignoring_case(choice_labels_[i], text)) {
            select_choice(i);
            return;
        }
    }
    select_choice(index);
}

void INPUT_LINE::select_choice(int index) {
    if (index >= 0 && index < choice_count()) {
        set_text(choice_labels_[index].c_str());
    }
}

void INPUT_LINE::clear_selection() { selection_start_ = selection_end_ = -1; }

bool INPUT_LINE::selection(int &start, int &end) const {
    const int length = static_cast<int>(text_.size());
    // Selections are ignored while choices exist, and both ends must lie inside the current text,
    // so an edit that shortened the text voids a selection beyond it.
    if (!choice_labels_.empty() || selection_start_ < 0 || selection_end_ < 0 || selection_start_ >= length ||
        selection_end_ >= length) {
        return false;
    }
    start = std::min(selection_start_, selection_end_);
    end = std::max(selection_start_, selection_end_);
    return true;
}

void INPUT_LINE::delete_selection() {
    int start = 0;
    int end = 0;
    if (selection(start, end)) {
        text_.erase(start, end - start + 1);
        // Deleting 2..4 moves a cursor at 6 to 3 and a cursor at 3 to 2; a cursor at or before 2
        // stays.
        if (cursor_ > end) {
            cursor_ -= end - start + 1;
        } else if (cursor_ > start) {
            cursor_ = start;
        }
        pull_cursor_back();
    }
    clear_selection();
    // changed_ rises even when there was no valid selection to delete.
    changed_ = 1;
}

// Counts the entries from tail_ to head_ around the ring: head_ 1, tail_ 3 and depth_ 4 give 2.
int INPUT_LINE::history_count() const { return depth_ > 0 ? (head_ - tail_ + depth_) % depth_ : 0; }

bool INPUT_LINE::add_history(const char *text) {
    if (depth_ == 0) {
        return false;
    }
    const std::string entry = cut(text, static_cast<size_t>(std::max(size_ - 1, 0)));
    // The same text as the newest entry is refused, so repeated Enter does not fill the ring with
    // copies.
    if (history_count() > 0 && history_[(head_ - 1 + depth_) % depth_] == entry) {
        return false;
    }
    history_[head_] = entry;
    head_ = (head_ + 1) % depth_;
    // When the ring is full, moving tail_ forward drops the oldest entry.
    if (head_ == tail_) {
        tail_ = (tail_ + 1) % depth_;
    }
    // The new head slot is emptied and browsing restarts there, so Down after recalling reaches a
    // blank line.
    history_[head_].clear();
    browse_ = head_;
    return true;
}

const char *INPUT_LINE::history(int n) const {
    if (n == 0) {
        return text_.c_str();
    }
    if (n < 0 || n > history_count()) {
        return nullptr;
    }
    // n = 1 is the slot just before head_, the newest entry.
    return history_[(head_ - n + depth_) % depth_].c_str();
}

void INPUT_LINE::clear() {
    // changed_ rises only if there was text; a pending Enter is also dropped.
    if (!text_.empty()) {
        changed_ = 1;
    }
    text_.clear();
    clear_selection();
    entered_ = 0;
    cursor_ = 0;
}

bool INPUT_LINE::poll_enter() {
    // Reading resets the flag, so each Enter is reported once.
    const bool entered = entered_ != 0;
    entered_ = 0;
    return entered;
}

void INPUT_LINE::set_scheme(int scheme) {
    // The scheme must be 0, 1 or 2; the colour table is rebuilt at once.
    KORVEX_ASSERT_TEXT(scheme >= 0 && scheme <= 2, "0");
    scheme_ = scheme;
    apply_scheme();
}

// Schemes 0 and 2 are fixed tables; scheme 1 is the base colour on greens. Disabled fields
// show every colour at half intensity.
void INPUT_LINE::apply_scheme() {
    COLOURS &c = colours_;
    // The table gives no border, arrow and list colours for schemes 0 and 2; these match them.
    c.border = {0xFF3C5A82, 0xFF5A87C3, 0xFF78B4FF, 0xFF78B4FF};
    c.arrow = {0xFFC8C8C8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    c.list = 0xFF00254F;
    if (scheme_ == 0) {
        c.text = {0xFF646464, 0xFF969696, 0xFFFFFFFF, 0xFFFFFFFF};
        c.background = {0xFF640000, 0xFF960000, 0xFF960000, 0xFF960000};
        c.hint = {0xFF930054, 0xFF6B0054, 0xFFDB0207, 0xFFDB0207};
        c.cursor.fill(0xFFFFFFFF);
    } else if (scheme_ == 2) {
        c.text.fill(0xFFFFFFFF);
        c.background = {0xFF001A3C, 0xFF0052A4, 0xFF0071E1, 0xFF0071E1};
        c.hint.fill(0xFF2F00B8);
        c.cursor.fill(0xFFFFFFFF);
    } else {
        // set_base_colour only stores the colour; it reaches this table when apply_scheme runs, as
        // set_scheme does.
        c.text.fill(base_colour_);
        c.background = {green(110), green(120), green(120), green(140)};
        c.hint = {rgb(0, 147, 84), rgb(0, 107, 84), rgb(7, 229, 2), rgb(7, 229, 2)};
        c.cursor.fill(0xFFFFFFFF);
        c.border = {green(155), green(175), green(220), green(250)};
        c.arrow.fill(0xFF000000);
        c.list = green(90);
    }
    // The halving follows the flags as they are when apply_scheme runs.
    if (flags_ & IF_DISABLED) {
        for (auto *set : {&c.text, &c.background, &c.hint, &c.cursor, &c.border, &c.arrow}) {
            for (uint32_t &colour : *set) {
                colour = half(colour);
            }
        }
        c.list = half(c.list);
    }
}

// Alpha is kept and each channel halved, dropping the bit that would shift into the next channel:
// 0xFF78B4FF becomes 0xFF3C5A7F.
uint32_t INPUT_LINE::half(uint32_t colour) { return (colour & 0xFF000000u) | ((colour >> 1) & 0x007F7F7Fu); }

uint32_t INPUT_LINE::set_base_colour(uint32_t colour) {
    const uint32_t previous = base_colour_;
    base_colour_ = colour;
    return previous;
}

void INPUT_LINE::set_font(FONT *font) { text_font_ = font; }

void INPUT_LINE::disable_now() {
    clear_selection();
    // Disabling also drops the focus flag, so keystrokes stop reaching the field at once.
    flags_ |= IF_DISABLED;
    flags_ &= ~IF_FOCUSED;
}

bool INPUT_LINE::poll_changed(bool clear_it) {
    // Passing false lets a caller peek without consuming the change.
    const bool changed = changed_ != 0;
    if (clear_it) {
        changed_ = 0;
    }
    return changed;
}

bool INPUT_LINE::set_changed(bool value) {
    const bool previous = changed_ != 0;
    changed_ = value ? 1 : 0;
    return previous;
}

}  // namespace BV
