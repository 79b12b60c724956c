// KORVEX: the terminal application, the one instrument registered with the framework. It
// owns the connection panel (and through it the port and the hardware thread), the console,
// the buttons, the command entry field and the pane layout, and implements the framework's
// hooks. Everything here runs on the main thread; only the receive queue is shared with the
// hardware thread (it has its own lock).
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "app/console_view.h"
#include "app/firmware/device_table.h"
#include "app/firmware/library_runner.h"
#include "app/line_log.h"
#include "app/terminal_console.h"
#include "connect/connection_panel.h"
#include "connect/linux_udev.h"
#include "framework/BV_controls.h"
#include "framework/BV_core.h"
#include "framework/pane_set.h"

class KORVEX : public BV::INSTRUMENT, public RUNNER_HOST {
public:
    static constexpr int USER_ACTION_BUTTONS = 32;
    static constexpr int64_t WATCH_INTERVAL_US = 250'000;
    static constexpr int64_t TRIGGERED = 9999;
    static constexpr int RELAYOUT_COMMAND = 0;

    // Parses the command line (argv[0] is the program) into the option store and applies it.
    KORVEX(int argc, const char *const *argv);
    ~KORVEX() override;

    bool constructed = false;

    // --- own operations ---
    virtual bool has_device();
    virtual bool is_ready();
    virtual void release_layout();
    virtual void focus_input_line(bool flag);
    virtual bool send_command(const char *text, int timeout_ms, bool echo, bool wait);
    virtual void drain_received();
    virtual void detach_controls();
    virtual void create_controls();
    virtual void clear_console();
    virtual void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    virtual void echo_command(const char *text);
    // first_byte_us and raw: when the line's first byte arrived and the bytes it came from.
    virtual void add_received_line(const char *text, int64_t first_byte_us = 0, std::string_view raw = {});
    virtual void on_frame();
    virtual bool update_firmware();
    virtual bool verify_firmware();
    virtual void clear_devices();
    virtual bool load_device_file(const char *file_name, const char *folder);

    // --- framework hooks ---
    void on_idle() override;
    bool on_open() override;
    void on_close() override;
    bool on_may_close(bool flag) override;
    intptr_t on_window_message(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam,
                               intptr_t lparam) override;
    bool on_char(MSG &msg) override;
    bool on_l_click_at(MSG &msg, int x, int y) override;
    bool on_l_release_at(MSG &msg, int x, int y) override;
    bool on_wheel_at(MSG &msg, int x, int y) override;
    void on_layout() override;
    void on_draw() override;
    void on_instrument_idle() override;

    void disconnect_and_remember();
    void reconnect();

    // --- what the firmware procedures and tests use ---
    CONNECTION_PANEL &panel() { return *panel_; }
    const DEVICE_ENTRY *current_device_entry() { return devices_.at(panel_->current_device()); }
    TERMINAL_CONSOLE &console() { return console_; }
    CONSOLE_VIEW &console_view() { return console_view_; }
    const BV::INPUT_LINE &entry() const { return entry_; }
    LIBRARY_RUNNER &runner() { return runner_; }
    RX_QUEUE &receive_queue() { return receive_queue_; }
    bool development_mode() const;
    void post_relayout();
    int64_t watch_last_time_us = -1; // last-write time of the watched file last taken as seen
    int awaiting_opc = 0;

    // --- RUNNER_HOST ---
    void runner_print(const char *text) override;
    void runner_alert(const char *text) override;
    void runner_refresh() override;
    bool runner_poll() override;
    void runner_follow_console() override { console_.scroll_offset = 0; }
    long long runner_now_us() override;
    void runner_bytes(int total) override;

private:
    void apply_options(int argc, const char *const *argv);
    void open_log_file();
    void configure_console();
    void check_watch_and_recon();
    void log_received(const char *line, int64_t first_byte_us);
    void log_sent(const char *command);
    void report_log_error();
    // Alt+T and Alt+X; false for other keys.
    bool toggle_console_view(int key);
    void check_triggers(const char *line);
    void create_buttons(int bar_width, int nominal, int button_height, int em_height);
    void poll_buttons();
    void run_action(int index);
    void send_file();
    void send_help_query();
    void draw_entry_row();
    // A printable key that no control used goes to the entry field, which takes the focus.
    bool type_into_entry(MSG &msg);
    void open_device_file_in_editor();
    void copy_console();

    std::unique_ptr<DEVICE_MONITOR> device_monitor_; // arrival and removal of serial adapters
    BV::MSG_QUEUE own_queue_{BV::MSG_QUEUE::DEFAULT_CAPACITY};
    RX_QUEUE receive_queue_;
    PANE *sub_pane_ = nullptr;
    DEVICE_TABLE devices_;
    std::unique_ptr<CONNECTION_PANEL> panel_;
    BV::PANE_SET pane_set_{1, 1};
    TERMINAL_CONSOLE console_;
    CONSOLE_VIEW console_view_;
    PANE *button_bar_ = nullptr;
    BV::BUTTON send_button_;
    BV::BUTTON clear_button_;
    BV::BUTTON copy_button_;
    BV::BUTTON send_file_button_;
    BV::BUTTON update_button_;
    BV::BUTTON verify_button_;
    BV::BUTTON help_button_;
    std::array<BV::BUTTON, USER_ACTION_BUTTONS> action_buttons_;
    BV::INPUT_LINE entry_;
    bool update_shown_ = false;
    bool verify_shown_ = false;
    bool help_shown_ = false;
    bool timestamps_ = false; // console lines start with their time
    int action_count_ = 0; // action buttons attached at the last layout
    LIBRARY_RUNNER runner_{*this};
    LINE_LOG log_;
    std::string device_file_folder_;
    std::string device_file_name_;
    std::string device_file_path_;
    int64_t last_watch_check_us_ = 0;
};
