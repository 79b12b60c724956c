#include "connect/connection_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <strings.h>
#include <vector>

#include "connect/port_selection.h"
#include "window/font.h"

namespace {

constexpr int32_t PLUG_FLAGS = static_cast<int32_t>(0x80000002u);  // filled, every shape in one colour
constexpr double PLUG_SCALE = 0.25;
constexpr uint32_t PLUG_CONNECTED = 0xFF00E100;
constexpr uint32_t PLUG_CONNECTED_HOVER = 0xFF00FF00;
constexpr uint32_t PLUG_DISCONNECTED_HOVER = 0xFFFF0F2F;
constexpr uint32_t MODEM_LINE_OFF = 0xFF6C7599;  // a line that is off, dim on the fill colour
constexpr int BUTTON_SCHEME = 12;
constexpr int EXIT_SCHEME = 9;
constexpr const char *HINTS[] = {"Disconnect from", "Connect to", "Port selection menu", "Close the Korvex application"};

const char *prog_data()
{
    return BV::global_core != nullptr ? BV::global_core->folders().ProgData.data() : "";
}

void copy_setting(char (&setting)[KV_STRING_SIZE], const char *value)
{
    std::snprintf(setting, sizeof setting, "%s", value);
}

// The red of the disconnected plug, pulsing about every 2.1 s.
uint32_t pulsing_red(double seconds)
{
    long v = 178 + std::lround(40.0 * std::sin(std::fmod(seconds * 3.0, 2.0 * std::numbers::pi)));
    v = std::clamp(v, 0L, 255L);
    return 0xFF000000u | (static_cast<uint32_t>(v) << 16) | 0x0F2Fu;
}

// A virtual port's name is its whole path; its button shows only the last part, which is what
// tells the ports apart and fits the 80-pixel button. Hints and status texts keep the path.
const char *button_caption(const char *port_name)
{
    const char *slash = std::strrchr(port_name, '/');
    return slash != nullptr && slash[1] != 0 ? slash + 1 : port_name;
}

}  // namespace

CONNECTION_PANEL::CONNECTION_PANEL(std::unique_ptr<COMPORT> port, const DEVICE_CATALOG *devices,
                                   PROGRAM_OPTIONS &options, GLOBAL_SETTINGS &settings)
    : CONNECTION(std::move(port), devices, options, settings),
      label_font_("Arial", BV::FONT::REGULAR, 12),
      hint_font_("Arial", BV::FONT::REGULAR, 12),
      button_font_("Arial", BV::FONT::REGULAR, 10),
      plug_connect_("plug_connect.svg", prog_data()),
      plug_disconnect_("plug_disconnect.svg", prog_data()),
      own_queue_(BV::MSG_QUEUE::DEFAULT_CAPACITY),
      port_form_dialog_([](std::vector<OSW::FORM_FIELD> &fields, const OSW::FORM_FOLLOWER &follow) {
          return OSW::form_dialog("Serial port selection", fields, follow, "Connect", "Cancel");
      })
{
}

CONNECTION_PANEL::~CONNECTION_PANEL()
{
    if (connecting())
        disconnect(true);
    else if (connected_key() != 0 && has_thread())
        stop_thread();
    clear_identification_copy();
    release_layout();
}

void CONNECTION_PANEL::set_port_dialog(PORT_DIALOG dialog)
{
    port_dialog_ = std::move(dialog);
}

void CONNECTION_PANEL::set_port_form_dialog(PORT_FORM_DIALOG dialog)
{
    port_form_dialog_ = std::move(dialog);
    port_dialog_ = nullptr;
}

bool CONNECTION_PANEL::on_l_click_at(MSG &msg, int, int)
{
    own_queue_.push(msg);
    return true;
}

bool CONNECTION_PANEL::on_l_release_at(MSG &msg, int, int)
{
    own_queue_.push(msg);
    return true;
}

void CONNECTION_PANEL::release_layout()
{
    remove_all();
    button_count_ = 0;
    free_pane(button_pane_);
    free_pane(panel_pane_);
    button_pane_ = nullptr;
    panel_pane_ = nullptr;
}

// Geometry, with N the label font's nominal size and E its em height:
//   B = min(80 x buttons, 730), e = 2E + 3 x (E / 2), Wb = max(3N + B, 620)
//   strip: (x, y) to (x + N - 1 + Wb, y + e + 2E + 41); button row: (x + 2N, y + e) to
//   (x + 2N + B - 1, y + e + 41).
void CONNECTION_PANEL::layout(PANE *parent, int &x, int &y)
{
    release_layout();
    int32_t uid = 0;
    for (int i = 0; i < PORT_TABLE::RECORDS && uid < MAX_PORT_BUTTONS; ++i) {
        PORT_RECORD &record = records().at(i);
        if (!record.used())
            continue;
        add(uid, button_caption(record.name));
        set_font(uid, &button_font_);
        set_scheme(uid, BUTTON_SCHEME);
        set_flags_and_value(uid, 0, record.key);
        record.button = uid;
        bool on = &record == current_record() || ::strcasecmp(record.name, settings_.user_connect_port) == 0;
        set_state(uid, on ? 1 : 0);
        char help[PORT_RECORD::TEXT_SIZE + 32];
        std::snprintf(help, sizeof help, on ? " Disconnect from %s " : " Connect to device at %s ", record.name);
        set_help(uid, help);
        ++uid;
    }
    add(uid, "Exit");
    set_font(uid, &button_font_);
    set_scheme(uid, EXIT_SCHEME);
    set_flags(uid, BV::BF_ONESHOT);
    set_help(uid, " Close the Korvex application ");
    exit_uid_ = uid;
    button_count_ = uid + 1;

    GEOMETRY &g = geometry_;
    g.nominal = label_font_.nominal_size();
    g.em = label_font_.em_height();
    g.buttons_width = std::min(80 * button_count_, 730);
    g.top = 2 * g.em + 3 * (g.em / 2);
    g.right = std::max(3 * g.nominal + g.buttons_width, 620);
    panel_pane_ = sub_pane(parent, x, y, x + g.nominal - 1 + g.right, y + g.top + 2 * g.em + 41);
    button_pane_ = sub_pane(parent, x + 2 * g.nominal, y + g.top, x + 2 * g.nominal + g.buttons_width - 1, y + g.top + 41);
    x += g.nominal + g.right;
    BV::BUTTON_SET::layout(button_pane_, nullptr, nullptr);
}

bool CONNECTION_PANEL::take_click()
{
    bool clicked = false;
    for (MSG msg; own_queue_.pop(msg); msg = MSG()) {
        if (msg.kind == MSG_L_RELEASE && panel_pane_ != nullptr && msg.x >= panel_pane_->x1 && msg.x <= panel_pane_->x2 &&
            msg.y >= panel_pane_->y1 && msg.y <= panel_pane_->y2)
            clicked = true;
    }
    return clicked;
}

void CONNECTION_PANEL::set_input_panes()
{
    input = *panel_pane_;
    hit = *panel_pane_;
    focus_area = *panel_pane_;
    input.owns_window = hit.owns_window = focus_area.owns_window = 0;
}

void CONNECTION_PANEL::draw_hint()
{
    BV::CORE *core = BV::global_core;
    int x = 0, y = 0;
    std::string hint = core->status_line().hint_text();
    bool ours = std::any_of(std::begin(HINTS), std::end(HINTS),
                            [&](const char *text) { return hint.find(text) != std::string::npos; });
    if (ours && core->mouse_in(panel_pane_, x, y))
        BV::draw_text_boxed(panel_pane_, hint_font_, border_colour, fill_colour, 0, panel_pane_->width - 1,
                            geometry_.top + geometry_.em + 42, "%s", hint.c_str());
}

int32_t CONNECTION_PANEL::run_port_dialog()
{
    // Over TCP there is no line to choose: the port alone is chosen, as always.
    if (!port_dialog_ && !ip_mode())
        return run_port_form_dialog();
    std::vector<std::string> texts;
    std::vector<int32_t> keys;
    for (int i = 0; i < PORT_TABLE::RECORDS; ++i) {
        const PORT_RECORD &record = records().at(i);
        if (!record.used() || record.key == 0)
            continue;
        const char *shown = record.description[0] != 0 ? record.description : record.name;
        texts.emplace_back(shown, std::min(std::strlen(shown), static_cast<size_t>(DIALOG_ITEM_LENGTH)));
        keys.push_back(record.key);
    }
    std::vector<const char *> items;
    for (const std::string &text : texts)
        items.push_back(text.c_str());
    int count = static_cast<int>(items.size());
    int chosen = port_dialog_ ? port_dialog_(items.data(), count)
                              : OSW::choice_dialog("Serial port selection", "Port", items.data(), count, 0, "Connect", "Cancel");
    return chosen >= 0 && chosen < static_cast<int>(keys.size()) ? keys[static_cast<size_t>(chosen)] : 0;
}

// The line chosen in the form is remembered for the port.
int32_t CONNECTION_PANEL::run_port_form_dialog()
{
    std::vector<PORT_SELECTION::PORT> ports;
    for (int i = 0; i < PORT_TABLE::RECORDS; ++i) {
        const PORT_RECORD &record = records().at(i);
        if (!record.used() || record.key == 0)
            continue;
        const char *shown = record.description[0] != 0 ? record.description : record.name;
        ports.push_back({std::string(shown, std::min(std::strlen(shown), static_cast<size_t>(DIALOG_ITEM_LENGTH))),
                         record.key, port_settings().remembered(record.name)});
    }
    PORT_SELECTION selection(std::move(ports), bauds());
    std::vector<OSW::FORM_FIELD> fields = selection.fields();
    OSW::FORM_FOLLOWER follow = [&selection](std::vector<OSW::FORM_FIELD> &changed) { selection.follow(changed); };
    if (!port_form_dialog_ || !port_form_dialog_(fields, follow))
        return 0;
    const PORT_SELECTION::PORT *chosen = selection.chosen_port(fields);
    PORT_RECORD *record = chosen != nullptr ? record_by_number(chosen->key) : nullptr;
    if (record == nullptr)
        return 0;
    port_settings().remember(record->name, selection.chosen_line(fields));
    return chosen->key;
}

// DTR and RTS as the user set them and, where the port reports them, CTS, DSR, DCD and RI:
// bright when on, dim when off, on the status row left of the plug.
void CONNECTION_PANEL::draw_modem_lines()
{
    if (ip_mode() || connecting() || connected_key() == 0 || !modem().active())
        return;
    struct LINE_STATE {
        const char *name;
        bool on;
    };
    std::vector<LINE_STATE> lines = {{"DTR", modem().dtr()}, {"RTS", modem().rts()}};
    if (std::optional<int> input = modem().input_lines()) {
        lines.push_back({"CTS", (*input & MODEM_CTS) != 0});
        lines.push_back({"DSR", (*input & MODEM_DSR) != 0});
        lines.push_back({"DCD", (*input & MODEM_DCD) != 0});
        lines.push_back({"RI", (*input & MODEM_RI) != 0});
    }
    // Boxed like the status text, so the border line stops around them.
    int right = panel_pane_->width - 80;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::string text = std::string(" ") + line->name + " ";
        BV::draw_text_boxed(panel_pane_, label_font_, line->on ? text_colour : MODEM_LINE_OFF, fill_colour,
                            BV::NOT_GIVEN, right, geometry_.em, "%s", text.c_str());
        right -= static_cast<int>(std::lround(measure_text(label_font_, text.c_str())));
    }
}

// The plug: hovering shows its hint; a click on the green one asks for a disconnect, on the
// red one it runs the port selection. Returns the key the user chose (0 for none).
int32_t CONNECTION_PANEL::update_plug(bool clicked, bool &request, std::string &status)
{
    BV::CORE *core = BV::global_core;
    int width = panel_pane_->width;
    fill_rect(panel_pane_, width - 75, 9, width - 40, 29, fill_colour);
    int x = 0, y = 0;
    bool hover = core->mouse_in(panel_pane_, x, y) && x >= width - 66 && x <= width - 47 && y >= 9 && y <= 28;
    PORT_RECORD *current = current_record();
    if (connected_key() != 0 && current != nullptr) {
        plug_connect_.draw(panel_pane_, width - 56, 19, PLUG_SCALE, PLUG_SCALE, 0.0, PLUG_FLAGS, HSVG::NO_HIT,
                           HSVG::NO_HIT, hover ? PLUG_CONNECTED_HOVER : PLUG_CONNECTED);
        if (hover) {
            core->show_hint(" Disconnect from %s ", current->name);
            if (clicked)
                request = true;
        }
        return 0;
    }
    uint32_t colour = hover ? PLUG_DISCONNECTED_HOVER : pulsing_red(core->timer().seconds());
    plug_disconnect_.draw(panel_pane_, width - 56, 19, PLUG_SCALE, PLUG_SCALE, 0.0, PLUG_FLAGS, HSVG::NO_HIT,
                          HSVG::NO_HIT, colour);
    if (!hover)
        return 0;
    if (waiting_for_port()) {
        core->show_hint(" Disconnect from %s ", reconnect_.port().name.c_str());
        request = request || clicked;
        return 0;
    }
    core->show_hint(" Port selection menu ");
    if (!clicked)
        return 0;
    int32_t key = run_port_dialog();
    PORT_RECORD *chosen = key != 0 ? record_by_number(key) : nullptr;
    if (chosen == nullptr) {
        core->show_status("Cancelled");
        return 0;
    }
    status = std::string(" Connecting to ") + chosen->name + " ";
    return key;
}

// A port button that changed: the connected port's own button only disconnects, another one
// also chooses its port. Returns that port's key (0 for none).
int32_t CONNECTION_PANEL::update_port_buttons(bool &request)
{
    int state_now = 0;
    int32_t uid = poll_change_any(&state_now);
    if (uid == NO_UID || uid == exit_uid_)
        return 0;
    PORT_RECORD *current = current_record();
    if (connected_key() != 0 && current != nullptr && current->button != uid && current->button < button_count_ &&
        state(current->button) == 1) {
        set_state(current->button, 0);
        BV::BUTTON_SET::draw_all();
        BV::global_core->paint();
    }
    request = true;
    int32_t key = static_cast<int32_t>(value(uid));
    // The button of the port waited for ends the waiting, as it would end its connection.
    if (waiting_for_port() && key == key_of(reconnect_.port().name.c_str()))
        return 0;
    return key != connected_key() ? key : 0;
}

// The user's intent, in this order: a disconnect request, a chosen port, and otherwise the
// automatic connection to "user_connect_port" unless the user chose to stay disconnected.
void CONNECTION_PANEL::decide(bool request, int32_t wanted)
{
    bool changed = false;
    if (request && stop_waiting()) {
        changed = true;
    } else if (request && connected_key() != 0) {
        if (PORT_RECORD *current = current_record()) {
            copy_setting(settings_.user_disconnect_port, current->name);
            copy_setting(settings_.user_connect_port, "");
            disconnect(false);
            changed = true;
        }
    }
    if (wanted != 0) {
        if (PORT_RECORD *chosen = record_by_number(wanted)) {
            reconnect_.end();
            copy_setting(settings_.user_connect_port, chosen->name);
            copy_setting(settings_.user_disconnect_port, "");
            disconnect(false);
            changed = true;
        }
    }
    int32_t automatic = key_of(settings_.user_connect_port);
    if (connected_key() == 0 && !has_thread() && settings_.user_disconnect_port[0] == 0 && automatic != 0 &&
        !waiting_for_port()) {
        if (!begin_connect(record_by_number(automatic)))
            give_up_automatic_connection();
        post_layout_request();
    } else if (changed) {
        post_layout_request();
    }
}

// A failed automatic connection is not tried again until the user picks a port.
void CONNECTION_PANEL::give_up_automatic_connection()
{
    report_error(connection_message());
    copy_setting(settings_.user_disconnect_port, settings_.user_connect_port);
    copy_setting(settings_.user_connect_port, "");
}

// The attempt under way, once its thread has reported.
void CONNECTION_PANEL::complete_attempt()
{
    ATTEMPT result = finish_connect();
    if (waiting_for_port() && (result == ATTEMPT::FAILED || result == ATTEMPT::CONNECTED)) {
        reconnection_ended(result);
        post_layout_request();
        return;
    }
    if (result == ATTEMPT::CONNECTED)
        note_connected_port();
    if (result == ATTEMPT::FAILED)
        give_up_automatic_connection();
    if (result == ATTEMPT::FAILED || result == ATTEMPT::CONNECTED)
        post_layout_request();
}

// Per frame:
//   clicks queued since the last frame -> click flag (a release inside the strip)
//   firmware operation running        -> byte count only, no decisions
//   no ports                          -> " Disconnected " only
//   otherwise                         -> plug, port buttons, status, then the decisions
// The hardware thread's disconnect request is taken once at the start, so a request raised
// while the frame runs waits for the next frame instead of being lost. A connection attempt
// runs across frames: each frame first completes it when its thread has reported, and while
// it runs the strip shows " Connecting to <port> " and a click on the plug or the port's
// button cancels it.
// With automatic reconnection a lost port is waited for instead of being recorded as a user
// disconnect (connection_panel_reconnect.cpp); the plug and the port's button end the waiting.
bool CONNECTION_PANEL::draw_all()
{
    BV::CORE *core = BV::global_core;
    if (panel_pane_ == nullptr || core == nullptr)
        return false;
    const GEOMETRY &g = geometry_;
    bool clicked = take_click();
    fill(panel_pane_, fill_colour);
    draw_rect(panel_pane_, g.nominal, g.em, g.right, g.top + g.em + 42, PEN{border_colour, 2.0f});
    BV::BUTTON_SET::draw_all();
    if (firmware_operations > 0) {
        BV::draw_text_boxed(panel_pane_, label_font_, text_colour, fill_colour, 2 * g.nominal, BV::NOT_GIVEN, g.em,
                            " %d bytes transferred ", bytes_transferred);
        // A button clicked meanwhile must not act once the operation is over; the next layout
        // shows the buttons as they are again.
        bool ignored = false;
        while (poll_change_any(nullptr) != NO_UID)
            ignored = true;
        if (ignored)
            post_layout_request();
        set_input_panes();
        return true;
    }
    show_pending_alert();
    complete_attempt();
    follow_virtual_ports();
    bool request = disconnect_request.exchange(false);
    if (request && wait_for_lost_port())
        request = false;
    follow_lost_port();
    std::string status = " Disconnected ";
    PORT_RECORD *current = current_record();
    if (connecting() && current != nullptr) {
        status = std::string(" Connecting to ") + current->name + " ";
    } else if (connected_key() != 0 && current != nullptr) {
        status = std::string(" ") + current->name + " ";
        BV::draw_text_aligned(panel_pane_, label_font_, text_colour, 2 * g.nominal, BV::NOT_GIVEN,
                              g.em + 3 * (g.em / 2) + 3, " %s%s", identification_line(), "");
        draw_modem_lines();
    } else if (waiting_for_port()) {
        status = " Waiting for " + reconnect_.port().name + " to return ";
    }
    if (record_count() == 0) {
        BV::draw_text_boxed(panel_pane_, label_font_, border_colour, fill_colour, 2 * g.nominal, BV::NOT_GIVEN, g.em,
                            "%s", status.c_str());
        set_input_panes();
        return true;
    }
    draw_hint();
    int32_t wanted = update_plug(clicked, request, status);
    if (int32_t chosen = update_port_buttons(request); chosen != 0)
        wanted = chosen;
    BV::draw_text_boxed(panel_pane_, label_font_, border_colour, fill_colour, 2 * g.nominal, BV::NOT_GIVEN, g.em, "%s",
                        status.c_str());
    decide(request, wanted);
    set_input_panes();
    return true;
}
