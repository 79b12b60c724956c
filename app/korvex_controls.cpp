// KORVEX's buttons, user actions and command entry row: their layout at every re-layout and
// their polling once per frame.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "app/button_rows.h"
#include "app/command_rules.h"
#include "app/firmware_requests.h"
#include "app/korvex.h"
#include "app/shared_fonts.h"
#include "util/apphelp.h"
#include "util/settings.h"

namespace {

// Applied to every button set up through set_up_button. Their clicks are read with poll_oneshot.
constexpr uint32_t BUTTON_FLAGS = BV::BF_ONESHOT | BV::BF_NO_FOCUS;
constexpr int DEVICE_SCHEME = 16;
constexpr int PLAIN_SCHEME = 0;
constexpr int DEFAULT_ACTION_THEME = 13;
constexpr uint32_t ENTRY_BACKGROUND = 0xFF7D0000;
// The fgets buffer holds this many characters plus the terminator. A longer file line is read in
// pieces, and each piece is played as its own line.
constexpr int PLAYED_LINE_LENGTH = 510;

BV::CORE &core()
{
    return *BV::global_core;
}

void set_up_button(BV::BUTTON &button, const char *caption, const char *help, int scheme)
{
    button.set_caption(caption);
    button.set_scheme(scheme);
    button.set_font(&shared_fonts().button);
    button.set_help(help);
    button.set_flags(BUTTON_FLAGS);
}

void sleep_ms(int milliseconds)
{
    // Zero or negative waits return at once.
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Raises the command nesting counter and shows the wait cursor for one played file or action,
// which a close waits for.
class PLAYING {
public:
    PLAYING(CONNECTION_PANEL &panel, const char *what) : panel_(panel), work_(what)
    {
        // Setting the arrow first makes the saved cursor an arrow, so the destructor restores an
        // arrow and not a wait cursor left by an earlier step.
        core().set_cursor(OSW::CURSOR::ARROW);
        previous_ = core().set_cursor(OSW::CURSOR::WAIT);
        ++panel_.command_nesting;
    }
    ~PLAYING()
    {
        --panel_.command_nesting;
        core().set_cursor(previous_);
    }

private:
    CONNECTION_PANEL &panel_;
    BV::WORK_SCOPE work_;
    OSW::CURSOR previous_ = OSW::CURSOR::ARROW;
};

} // namespace

void KORVEX::detach_controls()
{
    // Removes only the controls this instance currently parents. That makes it safe to run twice
    // in a row, as on_layout does through release_layout and then create_controls.
    for (BV::CONTROL *control : std::initializer_list<BV::CONTROL *>{
             &clear_button_, &copy_button_, &send_file_button_, &update_button_, &verify_button_, &help_button_,
             &send_button_, &entry_, &console_view_.scroll_bar(), &console_view_, &console_view_.search_field()})
        if (control->parent() == this)
            remove_child(control);
    for (BV::BUTTON &button : action_buttons_)
        if (button.parent() == this)
            remove_child(&button);
    // The console's panes and the button bar are freed only after the controls placed on them have
    // been removed.
    console_view_.free_panes();
    if (button_bar_ != nullptr) {
        free_pane(button_bar_);
        button_bar_ = nullptr;
    }
    // With action_count_ at 0, poll_buttons touches no action button until the next layout.
    action_count_ = 0;
    help_shown_ = false;
}

// Layout in the view pane (w x h): B is the button height, S the button font's nominal size.
void KORVEX::create_controls()
{
    PANE *view = pane_set_.cell(0, 0);
    // Without a placed view cell, nothing is created.
    if (view == nullptr || view->window == nullptr)
        return;
    detach_controls();
    update_shown_ = false;
    verify_shown_ = false;
    BV::FONT &font = shared_fonts().button;
    int H = font.em_height();
    int S = font.nominal_size();
    // Button height comes from the font: an em height of 13 gives 13 * 100 / 43 = 30 pixels.
    int B = H * 100 / 43;
    int w = view->width;
    int h = view->height;

    // The console fills the space between the button bar and the entry row.
    console_view_.create_panes(view, 0, B + 6, w - 1, h - B - 17, 8);
    console_view_.set_entry(&entry_);
    // First among the controls: its keys (copy of a selection, search, Esc) come before the
    // entry field's.
    add_child(&console_view_);
    button_bar_ = sub_pane(view, 8, 7, w - 9, B + 5);
    // create_buttons may grow the bar and lower the console's top to make room for extra rows of
    // actions.
    create_buttons(button_bar_->width, S, B, H);

    entry_.set_scheme(0);
    entry_.set_font(&shared_fonts().console);
    entry_.set_help("Enter desired SCPI command or query, then press 'Send SCPI' button or Enter key");
    entry_.set_flags(BV::IF_BACKGROUND | BV::IF_CENTRE_V);
    entry_.set_label(">", nullptr, &shared_fonts().label, nullptr);
    entry_.set_spacing(-2, 0, 0, 0, 0);
    // Seeds the history with the last sent line, which draw_entry_row also resends on an empty
    // Enter.
    entry_.add_history(global_settings().term_last_input_line);
    int entry_right = w - 109;
    if (console_view_.searching()) {
        // The search field takes the right part of the entry row.
        int split = std::max(8 + (entry_right - 8) * 3 / 5, entry_right - 60 * S);
        BV::INPUT_LINE &search = console_view_.search_field();
        search.set_font(&shared_fonts().console);
        search.set_label("Find", nullptr, &shared_fonts().label, nullptr);
        search.set_spacing(-2, S / 3, 0, 0, 4);
        search.place(view, split, h - B - 8, entry_right, h - 9);
        entry_right = split - 8;
    }
    entry_.place(view, 8, h - B - 8, entry_right, h - 9);
    add_child(&entry_);
    if (console_view_.searching())
        add_child(&console_view_.search_field());

    set_up_button(send_button_, "Send SCPI", "Issue the SCPI command in the field at left", PLAIN_SCHEME);
    send_button_.set_background(ENTRY_BACKGROUND);
    // The Send SCPI button spans 9 * S pixels, starting 10 * S from the view's right edge.
    send_button_.place(view, w - 10 * S, h - B - 6, w - 10 * S + 9 * S - 1, h - 8);
    add_child(&send_button_);

    console_view_.place_scroll_bar(3 * S);
    add_child(&console_view_.scroll_bar());
    // While searching, the focus goes to the search field, otherwise to the entry.
    core().set_focus(console_view_.searching() ? static_cast<BV::CONTROL *>(&console_view_.search_field()) : &entry_);
}

void KORVEX::create_buttons(int bar_width, int S, int B, int H)
{
    // place puts a button on the bar's first row, adds it as a child and returns the x just past
    // it.
    auto place = [&](BV::BUTTON &button, int x, int width) {
        button.place(button_bar_, x, 0, x + width - 1, B - 5);
        add_child(&button);
        return x + width;
    };
    set_up_button(clear_button_, "Clear", "Clear all received text", DEVICE_SCHEME);
    set_up_button(copy_button_, "Copy", "Copy the contents of the text buffer to the clipboard", DEVICE_SCHEME);
    set_up_button(send_file_button_, "Send", "Send the contents of a text file to the device", DEVICE_SCHEME);
    place(clear_button_, 8, 5 * S);
    place(copy_button_, 6 * S + 8, 6 * S);
    // For S 8: Clear covers 8 to 47, Copy 56 to 103 and Send 112 to 159, so x continues at 168.
    int x = place(send_file_button_, 13 * S + 8, 6 * S) + S;

    // Device buttons, help and actions appear only with an open port and a known device entry.
    // Otherwise the bar ends after Send, and help_shown_ stays false from detach_controls.
    const DEVICE_ENTRY *device = panel_->port().is_open() ? current_device_entry() : nullptr;
    if (device == nullptr)
        return;
    const BUILTIN_ACTION_ENTRY &program = device->action(BUILTIN_ACTION::PROGRAM);
    const BUILTIN_ACTION_ENTRY &verify = device->action(BUILTIN_ACTION::VERIFY);
    if (program.defined()) {
        set_up_button(update_button_, "Update firmware", program.help.c_str(), DEVICE_SCHEME);
        x = place(update_button_, x, 13 * S) + S;
        update_shown_ = true;
    }
    if (verify.defined()) {
        set_up_button(verify_button_, "Verify firmware", verify.help.c_str(), DEVICE_SCHEME);
        x = place(verify_button_, x, 12 * S) + S;
        verify_shown_ = true;
    }
    int help_x = bar_width - 4 * S + 2;
    set_up_button(help_button_, "?", "Issue a SCPI HELP? query to display a list of available commands", PLAIN_SCHEME);
    // The help button sits 4 * S from the bar's right end and is left out when the firmware
    // buttons reach it.
    if (x < help_x) {
        place(help_button_, help_x, 3 * S);
        help_shown_ = true;
    }

    std::vector<ACTION_BUTTON_SPEC> specs;
    std::vector<int> slots;
    for (size_t i = 0; i < device->user_actions.size() && i < action_buttons_.size(); ++i) {
        const USER_ACTION_ENTRY &action = device->user_actions[i];
        // Actions without strings get no button. slots records which action each placed button
        // belongs to.
        if (action.strings.empty())
            continue;
        BV::BUTTON &button = action_buttons_[i];
        // An empty theme uses DEFAULT_ACTION_THEME. Otherwise atoi's number becomes the scheme, so
        // text that is not a number gives 0.
        int theme = action.theme.empty() ? DEFAULT_ACTION_THEME : std::atoi(action.theme.c_str());
        set_up_button(button, action.name.c_str(), action.help.c_str(), theme);
        // Each button's caption width, and whether action.cr is non-empty, go to
        // place_action_buttons.
        specs.push_back({static_cast<int>(measure_text(shared_fonts().button, action.name.c_str())), !action.cr.empty()});
        slots.push_back(static_cast<int>(i));
    }
    ACTION_BUTTON_ROWS rows = ::place_action_buttons(specs, x, help_x, S);
    int row_height = B + H / 2 - 1;
    // Extra rows grow the bar downward and push the console's top down by the same height.
    if (rows.extra_rows > 0) {
        int grow = rows.extra_rows * row_height;
        set_rect(button_bar_, button_bar_->x1, button_bar_->y1, button_bar_->x2, button_bar_->y2 + grow);
        console_view_.lower_top(grow);
    }
    for (size_t k = 0; k < slots.size(); ++k) {
        const ACTION_BUTTON_PLACE &spot = rows.places[k];
        BV::BUTTON &button = action_buttons_[static_cast<size_t>(slots[k])];
        int y = spot.row * row_height;
        button.place(button_bar_, spot.x, y, spot.x + spot.width - 1, y + B - 5);
        add_child(&button);
    }
    // Buttons of skipped actions stay unparented, and poll_buttons passes over them.
    action_count_ = static_cast<int>(device->user_actions.size());
}

// Per frame, in this order: console, built-in buttons, device buttons, actions, entry row.
void KORVEX::on_frame()
{
    BV::FONT &font = shared_fonts().button;
    console_view_.timestamps = timestamps_;
    console_view_.draw(console_, shared_fonts().console, 3 * font.nominal_size());
    // A relayout the console asks for is only posted, so the layout never changes in the middle of
    // a frame.
    if (console_view_.poll_relayout())
        post_relayout();
    clear_button_.redraw();
    copy_button_.redraw();
    send_file_button_.redraw();
    if (update_shown_)
        update_button_.redraw();
    if (verify_shown_)
        verify_button_.redraw();
    // The help button is polled here, and the other buttons are polled in poll_buttons.
    if (help_shown_) {
        help_button_.redraw();
        if (help_button_.poll_oneshot())
            send_help_query();
    }
    poll_buttons();
    draw_entry_row();
}

void KORVEX::poll_buttons()
{
    if (clear_button_.poll_oneshot()) {
        clear_console();
        core().show_status("Terminal cleared");
    }
    if (copy_button_.poll_oneshot())
        copy_console();
    // Send file acts only when has_device is true. The click is read either way.
    if (send_file_button_.poll_oneshot() && has_device())
        send_file();
    // The firmware buttons only record a request, which the main loop serves between frames.
    if (update_shown_ && update_button_.poll_oneshot())
        firmware_requests().request_update(false);
    if (verify_shown_ && verify_button_.poll_oneshot())
        firmware_requests().request_verify();
    for (int i = 0; i < action_count_; ++i) {
        BV::BUTTON &button = action_buttons_[static_cast<size_t>(i)];
        if (button.parent() != this)
            continue;
        button.redraw();
        bool run = false;
        if (button.value() == TRIGGERED) {
            // Frames drawn while an action or file plays must not start another one inside it.
            if (panel_->command_nesting > 0)
                continue;
            // The trigger mark is cleared before the action runs, so one match runs it only once.
            button.set_value(0);
            run = true;
        } else {
            run = button.poll_oneshot();
        }
        if (run)
            run_action(i);
    }
}

void KORVEX::copy_console()
{
    copy_to_clipboard(console_.copy_text().c_str());
    core().show_status("Terminal contents copied to clipboard");
}

void KORVEX::send_help_query()
{
    echo_command("HELP?");
    log_sent("HELP?");
    panel_->send("%s", "HELP?");
}

void KORVEX::run_action(int index)
{
    // Actions need is_ready, which is stricter than the has_device check that the Send file button
    // uses.
    if (!is_ready())
        return;
    const DEVICE_ENTRY *device = current_device_entry();
    if (device == nullptr || index >= static_cast<int>(device->user_actions.size()))
        return;
    // The device table does not change while the program runs, so the action stays valid
    // through the nested frames below.
    const USER_ACTION_ENTRY &action = device->user_actions[static_cast<size_t>(index)];
    // With a confirm text, the user is asked first, and declining cancels the whole action.
    if (!action.confirm.empty() && !core().question(false, "Confirm", "%s", action.confirm.c_str()))
        return;
    {
        PLAYING playing(*panel_, "the action");
        for (const std::string &string : action.strings) {
            // Each string is cut to 511 characters before it is parsed.
            PLAYED_LINE line = read_played_line(std::string_view(string).substr(0, 511));
            if (line.kind == PLAYED_LINE_KIND::WAIT)
                sleep_ms(line.milliseconds);
            // A WAIT line sleeps. Only SEND lines go out, and all other kinds are skipped.
            if (line.kind != PLAYED_LINE_KIND::SEND)
                continue;
            // with_time_of_day gets the current time as 32-bit seconds and builds the command text
            // from it.
            std::string command = with_time_of_day(line.command, static_cast<uint32_t>(std::time(nullptr)));
            // A failed or timed-out send stops the remaining strings.
            if (!send_command(command.c_str(), 5000, true, true))
                break;
            // Redraw, paint and poll between commands keep the window answering during long
            // actions.
            core().redraw_all();
            core().paint();
            core().poll();
        }
    }
    // Done is also shown after a failed send, but not after a declined confirmation.
    core().show_status("Done");
}

void KORVEX::send_file()
{
    char path[FILE_PATH_SIZE] = "";
    const char filters[] = "Text files (*.TXT)\0*.TXT\0All files (*.*)\0*.*\0";
    // A cancelled dialog shows Aborted and sends nothing.
    if (!open_file_dialog(nullptr, path, "Send file", filters)) {
        core().show_alert_quiet("Aborted");
        return;
    }
    core().set_cursor(OSW::CURSOR::ARROW);
    FILE *file = std::fopen(path, "rt");
    if (file == nullptr) {
        core().show_alert("Couldn't open %s", path);
        return;
    }
    {
        PLAYING playing(*panel_, "the file transfer");
        core().show_status("Sending %s . . .", path);
        char text[PLAYED_LINE_LENGTH + 1];
        // File lines are played like action strings, but with no redraw or poll between commands.
        while (std::fgets(text, sizeof text, file) != nullptr) {
            PLAYED_LINE line = read_played_line(text);
            if (line.kind == PLAYED_LINE_KIND::WAIT)
                sleep_ms(line.milliseconds);
            else if (line.kind == PLAYED_LINE_KIND::SEND && !send_command(line.command.c_str(), 5000, true, true))
                break;
        }
        // The file is closed inside PLAYING's scope, before the nesting count drops.
        std::fclose(file);
        core().show_status("Done");
    }
}

void KORVEX::draw_entry_row()
{
    PANE *view = pane_set_.cell(0, 0);
    // Drawn only while create_controls has entry_ attached.
    if (view == nullptr || view->window == nullptr || entry_.parent() != this)
        return;
    // Uses the same formula as B in create_controls, so the background matches the row's height.
    int button_height = shared_fonts().button.em_height() * 100 / 43;
    fill_rect(view, 8, view->height - button_height - 8, view->width - 1, view->height - 1, ENTRY_BACKGROUND);
    send_button_.redraw();
    bool clicked = send_button_.poll_oneshot();
    entry_.redraw();
    console_view_.draw_search_field();
    bool entered = entry_.poll_enter();
    // Both the click and Enter are polled every frame. Without a device, they are read and then
    // ignored.
    if (!(clicked || entered) || !has_device())
        return;
    std::string text = entry_.text_buffer();
    GLOBAL_SETTINGS &settings = global_settings();
    if (text.empty())
        text = settings.term_last_input_line;
    if (!text.empty()) {
        echo_command(text.c_str());
        log_sent(text.c_str());
        panel_->send("%s", text.c_str());
        entry_.add_history(text.c_str());
        // The sent line becomes the saved last line, truncated to KV_STRING_SIZE.
        std::snprintf(settings.term_last_input_line, KV_STRING_SIZE, "%s", text.c_str());
    }
    // The entry is cleared even when nothing went out.
    entry_.clear();
}
