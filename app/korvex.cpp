/*
 * Implements the terminal instrument. Construction parses the options, builds the connection panel
 * around a serial or IP port and loads the device file; the framework then drives everything
 * through the hooks. Each idle pass moves lines the hardware thread queued into the log, the
 * user-action triggers and the console. Every WATCH_INTERVAL_US it also checks the watched HEX
 * file and the reconnect marker file. send_command can block on an *OPC? answer and keeps draining
 * received lines while it waits. Firmware buttons and the watch only set firmware_requests flags,
 * while update_firmware and verify_firmware run a FIRMWARE_PROCEDURE to its end.
 */
#include "app/korvex.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "app/command_rules.h"
#include "app/firmware/device_file.h"
#include "util/text_match.h"
#include "app/firmware_procedure.h"
#include "app/firmware_requests.h"
#include "app/shared_fonts.h"
#include "connect/ipconn.h"
#include "util/apphelp.h"
#include "util/error_box.h"
#include "util/settings.h"
#include "util/timeutil.h"

namespace {

constexpr uint32_t WM_MOUSEMOVE = 0x200;
constexpr uint32_t WM_LBUTTONDOWN = 0x201;
constexpr uint32_t WM_DEVICECHANGE = 0x219;
constexpr int ESCAPE = 27;

BV::CORE &core()
{
    return *BV::global_core;
}

void copy_setting(char *setting, const char *text)
{
    // Truncates to KV_STRING_SIZE, terminator included, so every target setting must hold at least
    // that many bytes.
    std::snprintf(setting, KV_STRING_SIZE, "%s", text);
}

// Microseconds since 1601 of a file's last write, -1 when it cannot be read.
int64_t watched_file_time(const char *path)
{
    // A file_time_us result of 0 counts as unreadable and becomes -1, so any real write time
    // compares greater than it in check_watch_and_recon.
    int64_t time = file_time_us(path);
    return time == 0 ? -1 : time;
}

} // namespace

KORVEX::KORVEX(int argc, const char *const *argv) : SRC("KORVEX", 5), CONTROL("KORVEX")
{
    // Must come first: it creates panel_, which the lines below dereference, and sets the device
    // file folder and name used at the end.
    apply_options(argc, argv);
    // Backdates the last check by 100 seconds, so the first idle pass runs the watch and marker
    // check at once.
    last_watch_check_us_ = core().timer().now() - 100'000'000;
    panel_->fill_colour = 0xFF323F72;
    panel_->text_colour = 0xFFFFFFFF;
    panel_->border_colour = 0xFF9993D0;
    // The panel puts received lines into receive_queue_, which drain_received empties. The
    // destructor removes the receiver again.
    panel_->add_receiver(&receive_queue_);
    // Panel errors show as console lines with the same \33! prefix that report_log_error uses.
    panel_->set_error_printer([this](const char *text) { print("\33!%s\n", text); });
    add_child(panel_.get());
    entry_.set_capacity(100, 50);
    entry_.set_name("term in");
    // Restores the pane borders that on_layout writes back into the same setting.
    pane_set_.parse(global_settings().view_borders);
    pane_set_.set_min_width(0, 0.1, 300);
    pane_set_.set_min_height(0, 0, 0.1, 200);
    // A failed load only shows an alert, and construction still completes.
    load_device_file(device_file_name_.c_str(), device_file_folder_.c_str());
    constructed = true;
}

KORVEX::~KORVEX()
{
    // Stops watching the descriptor before the monitor that owns it is freed along with this
    // object.
    if (device_monitor_ != nullptr)
        OSW::unwatch_descriptor(device_monitor_->fd());
    panel_->remove_receiver(&receive_queue_);
    panel_->set_error_printer(nullptr);
    remove_child(panel_.get());
    panel_->release_layout();
    detach_controls();
    // pane_set_ is emptied before sub_pane_ is freed, so it never holds a pointer to a freed pane.
    pane_set_.init(nullptr, 0);
    if (sub_pane_ != nullptr) {
        free_pane(sub_pane_);
        sub_pane_ = nullptr;
    }
    // The panel (destroyed with its member pointer) closes a running connection.
}

void KORVEX::apply_options(int argc, const char *const *argv)
{
    // Fills program_options(), so it must run before any option below is read.
    option_store().parse_args(argc, argv, nullptr, 0, 0, WILDCARDS::OFF);
    PROGRAM_OPTIONS &options = program_options();
    GLOBAL_SETTINGS &settings = global_settings();

    std::unique_ptr<COMPORT> port;
    if (options.IP[0] != 0) {
        // strrchr takes the last colon, so the port is whatever follows it; e.g. host:5025 gives
        // 5025.
        const char *colon = std::strrchr(options.IP, ':');
        if (colon == nullptr) {
            show_error_box("Error", "IP address is missing its :port specifier");
            std::exit(1);
        }
        // The port part becomes the port to connect to and the remembered disconnect is cleared.
        // reconnect sets the same pair.
        copy_setting(settings.user_connect_port, colon + 1);
        settings.user_disconnect_port[0] = 0;
        port = std::make_unique<IP_COMPORT>(options.IP);
    } else {
        port = std::make_unique<COMPORT>();
    }
    // The panel takes ownership of the port and keeps a pointer to devices_. devices_ is declared
    // before panel_, so it outlives the panel.
    panel_ = std::make_unique<CONNECTION_PANEL>(std::move(port), &devices_);

    if (options.dev) {
        std::printf("Development mode on\n");
        settings.show_FPS = true;
    } else {
        std::printf("Development mode off\n");
    }
    if (options.UART[0] != 0)
        std::printf("Enumerate only %s UARTs\n", options.UART);
    else
        std::printf("Enumerate all UARTs\n");
    if (options.watch[0] != 0)
        watch_last_time_us = watched_file_time(options.watch);
    if (options.recon[0] != 0)
        std::remove(options.recon);
    open_log_file();
    configure_console();

    device_file_folder_ = options.xmlpath[0] != 0 ? options.xmlpath : core().folders().ProgData.data();
    // Ensures a trailing slash: /data becomes /data/, and an empty folder becomes /.
    if (device_file_folder_.empty() || device_file_folder_.back() != '/')
        device_file_folder_ += '/';
    device_file_name_ = options.xmlfile[0] != 0 ? options.xmlfile : "korvex.xml";
    std::fflush(stdout);
}

void KORVEX::open_log_file()
{
    const PROGRAM_OPTIONS &options = program_options();
    const char *path = options.file;
    if (path[0] == 0)
        return;
    // A failed open is only reported in an error box, and the program runs on.
    if (!log_.open(path, {options.logtime, options.logsent, options.ftag})) {
        char text[KV_STRING_SIZE + 64];
        std::snprintf(text, sizeof text, "Could not open %s for append", path);
        show_error_box("Error", text);
    }
}

// The console's line limit from the "lines" option, else from its setting. The "timestamps"
// option shows the times for this run only; Alt+T's choice is the one the setting keeps.
void KORVEX::configure_console()
{
    const PROGRAM_OPTIONS &options = program_options();
    GLOBAL_SETTINGS &settings = global_settings();
    std::string text = options.lines[0] != 0 ? options.lines : std::to_string(settings.console_lines);
    std::string message;
    // capacity_from_text reports any problem in message, which goes both to stdout and into the
    // console.
    console_.set_capacity(LINE_RING::capacity_from_text(text, message));
    if (!message.empty()) {
        std::printf("%s\n", message.c_str());
        print("\33~%s\n", message.c_str());
    }
    timestamps_ = options.timestamps || settings.console_timestamps;
}

bool KORVEX::development_mode() const
{
    return program_options().dev;
}

void KORVEX::clear_devices()
{
    devices_.clear();
}

bool KORVEX::load_device_file(const char *file_name, const char *folder)
{
    // The full path is stored before loading, so Ctrl+E opens this file even when the load fails.
    device_file_path_ = ::device_file_path(folder, file_name);
    std::string message;
    if (::load_device_file(device_file_path_, devices_, message))
        return true;
    trim_right(message);
    core().show_alert("%s", message.c_str());
    return false;
}

// --- layout and drawing ---

void KORVEX::post_relayout()
{
    // Queued rather than done at once: on_instrument_idle picks RELAYOUT_COMMAND up and resizes,
    // so no layout runs inside the frame that asked for it.
    core().queue().push_app_cmd(RELAYOUT_COMMAND, true, nullptr, 0);
}

void KORVEX::release_layout()
{
    panel_->release_layout();
    detach_controls();
    // pane_set_ is emptied before sub_pane_ is freed, so it is never left pointing at a freed
    // pane.
    if (sub_pane_ != nullptr) {
        pane_set_.init(nullptr, 0);
        free_pane(sub_pane_);
        sub_pane_ = nullptr;
    }
}

void KORVEX::focus_input_line(bool flag)
{
    // false leaves the focus where it is.
    if (flag)
        core().set_focus(&entry_);
}

void KORVEX::on_layout()
{
    // Each layout builds the controls and the sub pane anew, so the old ones are dropped first.
    release_layout();
    BV::FONT &label = shared_fonts().label;
    int x = 8;
    int y = label.em_height() / 2;
    panel_->layout(&instrument_pane, x, y);
    // The view area starts one label height plus 150 pixels below the top, which leaves room for
    // the panel laid out just before.
    sub_pane_ = sub_pane(&instrument_pane, 0, label.em_height() + 150, instrument_pane.width - 1,
                         instrument_pane.height - 1);
    pane_set_.init(sub_pane_, 8);
    // Cell (0,0) is the only view pane. Once the constraints are applied and the cell is placed,
    // the borders are written back to view_borders for the next start.
    pane_set_.set_cell(0, 0, true);
    if (!pane_set_.apply_all(true, true))
        std::printf("Warning: constraint failure\n");
    pane_set_.place();
    pane_set_.write(global_settings().view_borders, KV_STRING_SIZE);
    // create_controls reads the placed cell from pane_set_, so it must come after place.
    create_controls();
    fill_gradient(&instrument_pane, 0xFF050714, 0xFF8F9EE4);
}

void KORVEX::on_draw()
{
    panel_->draw_all();
    on_frame();
    // The mouse messages queued by the click, release and wheel hooks are cleared after each
    // frame, so none carries into the next.
    own_queue_.clear();
    input = instrument_pane;
}

// --- idle work ---

void KORVEX::on_idle()
{
    // While a pane border is dragged, a relayout is posted only when fewer than two redraws are
    // pending. This keeps the queue from flooding.
    if (pane_set_.drag() && core().redraw_requests() < 2) {
        post_relayout();
        core().request_redraw();
    }
    // The panel's exit button closes the window and skips the rest of this pass.
    if (panel_->poll_oneshot_any() == panel_->exit_uid()) {
        core().request_close(false);
        return;
    }
    drain_received();
    int64_t now = core().timer().now();
    // Throttles the file checks to one per WATCH_INTERVAL_US, which is 250 ms.
    if (now - last_watch_check_us_ <= WATCH_INTERVAL_US)
        return;
    last_watch_check_us_ = now;
    check_watch_and_recon();
}

void KORVEX::check_watch_and_recon()
{
    PROGRAM_OPTIONS &options = program_options();
    // Runs only with an open port. This file advances watch_last_time_us only in reconnect, so
    // until something moves it, a newer file asks for the update again at every check.
    if (options.watch[0] != 0 && panel_->port().is_open()) {
        int64_t time = watched_file_time(options.watch);
        if (time > watch_last_time_us) {
            std::printf("Updating from %s (%lld > %lld)\n", options.watch, static_cast<long long>(time),
                        static_cast<long long>(watch_last_time_us));
            firmware_requests().request_update(true);
        }
    }
    if (options.recon[0] == 0)
        return;
    // The marker file's existence is the signal. While it exists, the port is dropped and
    // recon_hold is set at each check. Once it is gone, a held port reconnects.
    if (FILE *marker = std::fopen(options.recon, "r")) {
        std::fclose(marker);
        disconnect_and_remember();
        panel_->recon_hold = true;
    } else if (panel_->recon_hold) {
        panel_->recon_hold = false;
        reconnect();
    }
}

void KORVEX::on_instrument_idle()
{
    MSG msg;
    // Handles every queued message. Escape closes only in development mode, and RELAYOUT_COMMAND
    // from post_relayout resizes.
    while (core().queue().pop(msg)) {
        if (msg.is_char(ESCAPE) && development_mode())
            core().request_close(false);
        else if (msg.is_app_cmd(RELAYOUT_COMMAND))
            core().resize();
    }
}

// --- open, close, window messages, keys ---

bool KORVEX::on_open()
{
    panel_->refresh_ports();
    auto monitor = std::make_unique<DEVICE_MONITOR>();
    // The monitor is kept only when starting it and watching its descriptor both succeed.
    // Otherwise the unique_ptr frees it at once.
    if (monitor->start() && OSW::watch_descriptor(monitor->fd(), DEVICE_MONITOR::reader, monitor.get()))
        device_monitor_ = std::move(monitor);
    return true;
}

void KORVEX::on_close()
{
    // Drops any pending firmware request, so none is served after the window closes.
    firmware_requests().clear();
    if (device_monitor_ != nullptr) {
        OSW::unwatch_descriptor(device_monitor_->fd());
        device_monitor_.reset();
    }
}

bool KORVEX::on_may_close(bool)
{
    // Turns the FPS display off, including when development mode switched it on.
    global_settings().show_FPS = false;
    return true;
}

intptr_t KORVEX::on_window_message(OSW::WINDOW_HANDLE, uint32_t message, uintptr_t wparam, intptr_t)
{
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN) {
        // Mouse movement and clicks update the pane set's border hover state and then return 0, as
        // every message other than a device change does.
        pane_set_.hover();
        return 0;
    }
    if (message != WM_DEVICECHANGE)
        return 0;
    if (wparam == DEVICE_MONITOR::DEVICE_ARRIVAL || wparam == DEVICE_MONITOR::DEVICE_REMOVAL) {
        // Shows the wait cursor during the port refresh and restores the previous cursor
        // afterwards. Any device change message returns 1 whatever its wparam.
        OSW::CURSOR previous = core().set_cursor(OSW::CURSOR::WAIT);
        // A new adapter's driver needs a moment before its port can be listed.
        if (wparam == DEVICE_MONITOR::DEVICE_ARRIVAL)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        panel_->refresh_ports();
        core().set_cursor(previous);
    }
    return 1;
}

bool KORVEX::on_char(MSG &msg)
{
    // Any key event clears recon_hold, so a held port is not reconnected when the marker file
    // goes.
    panel_->recon_hold = false;
    if (msg.kind != MSG_CHAR)
        return false;
    int key = msg.key;
    // Ctrl+E opens the device file but still reports the key as unhandled.
    if (msg.ctrl && key == 'E') {
        open_device_file_in_editor();
        return false;
    }
    // Ctrl+D disconnects only in IP mode and only while connected, connecting or waiting.
    // Afterwards the key still falls through to the checks below.
    if (msg.ctrl && key == 'D' && panel_->ip_mode() &&
        (panel_->port().is_open() || panel_->connecting() || panel_->waiting_for_port()))
        disconnect_and_remember();
    // A printable key without modifiers is taken here unless the entry already has the focus. The
    // digit shortcuts below therefore act only in that case.
    if (type_into_entry(msg))
        return true;
    // 0 and 5 to 9 rebuild the layout at once.
    if (key == '0' || (key >= '5' && key <= '9')) {
        on_layout();
        return true;
    }
    // Every key handled below needs Alt.
    if (!msg.alt)
        return false;
    if (toggle_console_view(key))
        return true;
    // Alt+D, Alt+R, Alt+P and Alt+B: the modem lines of a serial port, set by the hardware thread.
    if (std::optional<MODEM_ACTION> action = MODEM_CONTROL::action_of_key(key)) {
        // Without an active modem the key is still consumed, and a status message explains why.
        if (panel_->modem().active())
            panel_->modem().request(*action);
        else
            core().show_status("Modem lines need a connected serial port");
        return true;
    }
    if (key == 'I' || key == 'i') {
        disconnect_and_remember();
    } else if (key == 'N' || key == 'n') {
        disconnect_and_remember();
        reconnect();
    }
    return false;
}

bool KORVEX::toggle_console_view(int key)
{
    if (key == 'T' || key == 't') {
        timestamps_ = !timestamps_;
        global_settings().console_timestamps = timestamps_;
    } else if (key == 'X' || key == 'x') {
        console_view_.toggle_hex_view();
    } else {
        return false;
    }
    core().redraw_all();
    return true;
}

bool KORVEX::type_into_entry(MSG &msg)
{
    // A click on the console leaves the focus on its scroll bar, which takes no characters.
    bool printable = msg.key >= ' ' && msg.key < 127 && !msg.ctrl && !msg.alt;
    if (!printable || core().focus() == &entry_)
        return false;
    // The focus moves first, so the key reaches the entry through entry_.on_char as its focused
    // control.
    core().set_focus(&entry_);
    return entry_.on_char(msg);
}

bool KORVEX::on_l_click_at(MSG &msg, int, int)
{
    // Clicks, releases and wheel events all go into own_queue_ and are reported as handled.
    // on_draw clears the queue after each frame.
    own_queue_.push(msg);
    return true;
}

bool KORVEX::on_l_release_at(MSG &msg, int, int)
{
    own_queue_.push(msg);
    return true;
}

bool KORVEX::on_wheel_at(MSG &msg, int, int)
{
    own_queue_.push(msg);
    return true;
}

void KORVEX::open_device_file_in_editor()
{
    // xdg-open picks the desktop's default handler for the device file.
    start_process({"xdg-open", device_file_path_});
    std::fflush(stdout);
}

// --- connection ---

// Also cancels an attempt still under way.
void KORVEX::disconnect_and_remember()
{
    // If the panel was waiting for a port, stopping that wait is the whole action.
    if (panel_->stop_waiting())
        return;
    PORT_RECORD *record = panel_->current_record();
    // There is nothing to remember unless a port is open or connecting and the panel has a record
    // for it.
    if ((!panel_->port().is_open() && !panel_->connecting()) || record == nullptr)
        return;
    GLOBAL_SETTINGS &settings = global_settings();
    // Keeps the port in user_disconnect_port and clears user_connect_port, the pair that reconnect
    // reads back.
    copy_setting(settings.user_disconnect_port, record->name);
    settings.user_connect_port[0] = 0;
    panel_->disconnect(false);
    // The relayout takes the device buttons away, because create_buttons shows them only for an
    // open port.
    post_relayout();
}

void KORVEX::reconnect()
{
    PROGRAM_OPTIONS &options = program_options();
    GLOBAL_SETTINGS &settings = global_settings();
    // With a watched file, its present write time counts as seen. update_from_watch is cleared,
    // but pending_update is left as it is.
    if (options.watch[0] != 0) {
        int64_t time = watched_file_time(options.watch);
        std::printf("Flagging %s (%lld > %lld)\n", options.watch, static_cast<long long>(time),
                    static_cast<long long>(watch_last_time_us));
        watch_last_time_us = time;
        firmware_requests().update_from_watch = false;
    }
    // When the port is already open or connecting, only the watch bookkeeping above applies.
    if (panel_->port().is_open() || panel_->connecting())
        return;
    // With no remembered port, it falls back to the current record and disconnects it, so the code
    // below can connect to it again. With no record either, nothing happens.
    if (settings.user_disconnect_port[0] == 0) {
        if (PORT_RECORD *record = panel_->current_record()) {
            copy_setting(settings.user_disconnect_port, record->name);
            settings.user_connect_port[0] = 0;
            panel_->disconnect(false);
        }
        if (settings.user_disconnect_port[0] == 0)
            return;
    }
    // A remembered name that is no longer listed leaves everything unchanged.
    PORT_RECORD *record = panel_->record_by_name(settings.user_disconnect_port);
    if (record == nullptr)
        return;
    // The panel's automatic connection makes the attempt over the next frames, so the window
    // keeps answering; a failure puts the port back into "user_disconnect_port" with an alert.
    copy_setting(settings.user_connect_port, record->name);
    settings.user_disconnect_port[0] = 0;
    post_relayout();
}

// --- the instrument session ---

bool KORVEX::has_device()
{
    // True once a device has been identified, while a firmware operation runs, or for a raw
    // connection that has finished connecting.
    return panel_->last_identified_device() != -1 || panel_->firmware_operations > 0 ||
           (panel_->raw_connection() && !panel_->connecting());
}

bool KORVEX::is_ready()
{
    // Stricter than has_device: it needs an open port, a connection key, no attempt under way, a
    // known device and no firmware operation.
    return panel_->port().is_open() && panel_->connected_key() != 0 && !panel_->connecting() &&
           panel_->current_device() != -1 && panel_->firmware_operations <= 0;
}

bool KORVEX::send_command(const char *text, int timeout_ms, bool echo, bool wait)
{
    // command_nesting stays raised for the whole call, the wait included, and each return path
    // lowers it again.
    ++panel_->command_nesting;
    // A raw device gets the text as it stands and is never asked "*OPC?".
    COMMAND_TO_SEND command = panel_->raw_connection() ? COMMAND_TO_SEND{text, false} : command_to_send(text, wait);
    core().show_status("%s", command.text.c_str());
    // Painted now, because the wait below keeps the main loop from drawing.
    core().paint();
    if (echo)
        echo_command(command.text.c_str());
    log_sent(command.text.c_str());
    panel_->send("%s", command.text.c_str());
    if (command.wait) {
        // awaiting_opc is set after *OPC? goes out, and drain_received clears it when the answer
        // arrives.
        panel_->send("*OPC?");
        awaiting_opc = 1;
        int64_t start_us = core().timer().now();
        while (awaiting_opc != 0) {
            int64_t waited_ms = (core().timer().now() - start_us) / 1000;
            // Gives up after timeout_ms or when connected_key drops to 0, checking every 25 ms.
            // For example, with timeout 5000 and no answer it ends after about 5 seconds.
            if (waited_ms > timeout_ms || panel_->connected_key() == 0) {
                awaiting_opc = 0;
                core().show_alert("Communications timeout");
                --panel_->command_nesting;
                return false;
            }
            // Lines that arrive meanwhile still reach the log, the triggers and the console.
            drain_received();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    --panel_->command_nesting;
    return true;
}

// --- the console ---

void KORVEX::clear_console()
{
    console_.clear();
}

void KORVEX::print(const char *format, ...)
{
    // Text longer than PRINT_LENGTH is cut. The zeroed buffer has one extra byte for the
    // terminator.
    char text[TERMINAL_CONSOLE::PRINT_LENGTH + 1] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    console_.print_text(text);
}

void KORVEX::echo_command(const char *text)
{
    console_.echo_command(text);
}

void KORVEX::add_received_line(const char *text, int64_t first_byte_us, std::string_view raw)
{
    console_.add_received_line(text, first_byte_us, raw);
}

void KORVEX::drain_received()
{
    char line[LINE_QUEUE::LINE_SIZE];
    LINE_ORIGIN origin;
    // Runs until the queue is empty or the awaited *OPC? answer arrives.
    while (receive_queue_.pop(line, sizeof line, &origin)) {
        std::string text(line);
        // Trailing whitespace is cut before the empty check. A blank line therefore skips logging
        // and triggers but still goes into the console.
        trim_right(text);
        if (!text.empty()) {
            // Only a line that arrives while awaiting_opc is at least 1 and that is_opc_answer
            // accepts ends the wait.
            bool completes_wait = awaiting_opc >= 1 && is_opc_answer(text);
            // A log of the dialogue leaves out the answer to the *OPC? it never shows.
            if (!completes_wait || !log_.logs_sent())
                log_received(text.c_str(), origin.first_byte_us);
            check_triggers(text.c_str());
            if (completes_wait) {
                awaiting_opc = 0;
                // Returns without adding the answer to the console, and leaves later lines queued
                // for the next call.
                return;
            }
        }
        add_received_line(text.c_str(), origin.first_byte_us, origin.raw);
    }
}

void KORVEX::log_received(const char *line, int64_t first_byte_us)
{
    // A first-byte time of 0 falls back to the current system time.
    if (!log_.write_received(line, first_byte_us != 0 ? first_byte_us : system_time_us()))
        report_log_error();
}

void KORVEX::log_sent(const char *command)
{
    if (!log_.write_sent(command, system_time_us()))
        report_log_error();
}

void KORVEX::report_log_error()
{
    // Each log error goes to stdout, to the console and to an alert.
    std::printf("%s\n", log_.error().c_str());
    print("\33!%s\n", log_.error().c_str());
    core().show_alert("%s", log_.error().c_str());
}

void KORVEX::check_triggers(const char *line)
{
    const DEVICE_ENTRY *device = current_device_entry();
    if (device == nullptr)
        return;
    // Action i belongs to button i. A case-insensitive substring match marks the button TRIGGERED,
    // and poll_buttons runs it in a later frame once no command is playing.
    for (size_t i = 0; i < device->user_actions.size() && i < action_buttons_.size(); ++i) {
        const std::string &trigger = device->user_actions[i].trigger;
        if (!trigger.empty() && contains_nocase(line, trigger))
            action_buttons_[i].set_value(TRIGGERED);
    }
}

// --- RUNNER_HOST ---

void KORVEX::runner_print(const char *text)
{
    console_.print_text(text);
}

void KORVEX::runner_alert(const char *text)
{
    core().show_alert("%s", text);
}

void KORVEX::runner_refresh()
{
    core().redraw_all();
    core().paint();
}

bool KORVEX::runner_poll()
{
    return core().poll();
}

long long KORVEX::runner_now_us()
{
    return core().timer().now();
}

void KORVEX::runner_bytes(int total)
{
    // Only records the byte total on the panel.
    panel_->bytes_transferred = total;
}

// --- firmware ---

bool KORVEX::update_firmware()
{
    // Runs the whole procedure before returning and passes on its result.
    return FIRMWARE_PROCEDURE(*this, FIRMWARE_PROCEDURE::KIND::UPDATE).run();
}

bool KORVEX::verify_firmware()
{
    return FIRMWARE_PROCEDURE(*this, FIRMWARE_PROCEDURE::KIND::VERIFY).run();
}
