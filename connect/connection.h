// CONNECTION: the connection state and the hardware thread that serves the program's one port,
// the port records, the command queue, the receivers and the scheduled queries. It is the part
// of CONNECTION_PANEL that needs no drawing; the panel derives from it.
//
// Thread contract:
// - The main thread calls everything public. begin_connect() starts the hardware thread and
//   returns at once; finish_connect(), asked once a frame, completes the attempt when the
//   thread has reported, so the window keeps drawing meanwhile. connect() is both in one call
//   for callers that need the result at once. disconnect() and stop_thread() end the thread;
//   a disconnect while connecting cancels the attempt at once. While the thread exists the
//   main thread never touches the port except is_open(), and never waits while holding the
//   panel lock. The command queue has its own lock, so send() never waits for the thread.
// - The hardware thread runs open_and_identify, serve and close_port. It holds the panel lock
//   for the whole of open_and_identify and close_port and for each pass of the serving loop,
//   releasing it around port reads and writes and its pauses.
// - Lock order: the panel lock first, then a queue's own lock. schedule, reply_of and
//   port_error take the panel lock, so they wait while an identification runs.
// - The hardware thread never calls the window layer: its alerts wait until the main thread
//   shows them (show_pending_alert). A stop that the main thread asked for is no lost port:
//   the I/O it interrupted raises neither an alert nor a disconnect request.
// - One hardware thread at a time: a thread that did not end after a forced stop is kept, no
//   new one starts until it has ended, and destruction waits for it.
// - The connected key, current device, current baud, thread state, disconnect request and the
//   two counters are atomics that either thread may read at any time. The message, the
//   identification line and text are written by the hardware thread under the panel lock and
//   read by the main thread after the thread has reported.
// - stop_thread never kills the thread: it asks it to stop, waits, then interrupts the port's
//   waits (INTERRUPT_EVENT) and waits again.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connect/comport.h"
#include "connect/device_catalog.h"
#include "connect/line_ending.h"
#include "connect/line_queue.h"
#include "connect/line_splitter.h"
#include "connect/modem_control.h"
#include "connect/panel_lock.h"
#include "connect/port_settings.h"
#include "connect/port_table.h"
#include "connect/virtual_port_watch.h"
#include "util/hashlist.h"
#include "util/settings.h"
#include "util/ustimer.h"

// A scheduled query, keyed by its command with "\r\n".
struct QUERY : HASH_ENTRY {
    static constexpr int REPLY_SIZE = 512;
    static constexpr int PREFIXES_SIZE = 8192;

    int64_t interval_us = 0;  // 0: run once
    int64_t next_due_us = 0;
    bool expects_reply = false;
    std::vector<std::string> reply_prefixes;
    char last_reply[REPLY_SIZE] = {};
    int32_t pending_replies = 0;
};

class CONNECTION {
public:
    static constexpr int MESSAGE_SIZE = 2048;
    static constexpr int IDENTIFICATION_SIZE = 1024;
    static constexpr int IDENTIFICATION_LINE_SIZE = 260;
    static constexpr int MAX_BAUDS = 8;
    static constexpr int LINE_SIZE = LINE_QUEUE::LINE_SIZE;

    enum THREAD_STATE : int32_t { STARTING = 0, SERVING = 1, ENDED = 2, FAILED = 5 };

    // The port object is the application's (a COMPORT, or an IP_COMPORT in IP mode); the
    // connection owns it from now on. devices may be null (no instrument is recognised) and
    // must outlive the connection. The options and settings are the program's bound variables.
    CONNECTION(std::unique_ptr<COMPORT> port, const DEVICE_CATALOG *devices,
               PROGRAM_OPTIONS &options = program_options(), GLOBAL_SETTINGS &settings = global_settings());
    virtual ~CONNECTION();
    CONNECTION(const CONNECTION &) = delete;
    CONNECTION &operator=(const CONNECTION &) = delete;

    // --- the panel's operations, in their order ---
    virtual int free_slots();
    virtual int queued();
    virtual void send(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // reply_prefixes: texts each ended by a zero, the list ended by an empty text; null when no
    // reply is expected. A negative initial delay means a random part of the interval.
    virtual QUERY *schedule(const char *command, double interval_s, const char *reply_prefixes,
                            double initial_delay_s);
    virtual char *reply_of(const char *command, char *out, int size, bool clear);
    virtual PORT_RECORD *current_record();
    virtual void stop_thread();
    virtual int record_count();
    virtual PORT_RECORD *first_record(int &index_out);
    virtual PORT_RECORD *add_record(const char *name);
    virtual void remove_record(PORT_RECORD *record);
    virtual int32_t key_of(const char *name);
    virtual PORT_RECORD *record_by_number(int32_t key);
    virtual PORT_RECORD *record_by_name(const char *name);
    virtual void refresh_ports();
    virtual bool port_error();
    virtual bool open_and_identify(const char *name, uint32_t baud);
    virtual void close_port();
    virtual void serve();

    bool connect(int32_t key);
    bool connect(PORT_RECORD *record);
    void disconnect(bool quiet);

    enum class ATTEMPT { NONE, PENDING, CONNECTED, FAILED };
    // Steps 1 to 3 of connect: false when no attempt could start (the reason is then in the
    // connection message).
    bool begin_connect(PORT_RECORD *record);
    // The rest of connect once the thread has reported; PENDING until then, NONE when no
    // attempt is under way.
    ATTEMPT finish_connect();
    bool connecting() const { return attempt_pending_; }
    // Shows what the hardware thread asked to alert since the last call.
    void show_pending_alert();
    // Long error texts, which the status line cuts, also go here (the application's console).
    void set_error_printer(std::function<void(const char *text)> printer) { error_printer_ = std::move(printer); }
    // Refreshes the ports when a path of the "ports" option appeared or went away; a cheap
    // look at most once a second, while disconnected.
    void follow_virtual_ports();

    // The system's serial ports and the "ports" option's existing paths, filtered by nothing.
    virtual std::vector<PORT_ENTRY> enumerate_ports();

    // Receivers are the caller's; unlink one before destroying it.
    void add_receiver(RX_QUEUE *receiver);
    void remove_receiver(RX_QUEUE *receiver);

    // --- state ---
    COMPORT &port() { return *port_; }
    bool ip_mode() const { return ip_mode_; }
    PORT_TABLE &records() { return records_; }
    int32_t connected_key() const { return connected_key_.load(); }
    int current_device() const { return current_device_.load(); }
    int last_identified_device() const { return last_identified_device_.load(); }
    const char *identification_copy() const { return identification_copy_; }
    void clear_identification_copy();
    const char *identification_line() const { return identification_line_; }
    uint32_t current_baud() const { return current_baud_.load(); }
    // The text of the last connection failure.
    const char *connection_message() const { return result_message_; }
    int32_t thread_state() const { return thread_state_.load(); }
    bool has_thread() const { return thread_.joinable(); }
    const std::vector<int32_t> &bauds() const { return bauds_; }
    // Connected (or connecting) in raw mode: no identification, no device strings, no waits.
    bool raw_connection() const { return raw_.load() && connected_key_.load() != 0; }
    // The line each serial port is used with (main thread).
    PORT_SETTINGS &port_settings() { return port_settings_; }
    // The modem lines of the connected serial port (see modem_control.h for the threads).
    MODEM_CONTROL &modem() { return modem_; }

    std::atomic<bool> disconnect_request{false};
    std::atomic<bool> recon_hold{false};
    std::atomic<int32_t> firmware_operations{0};
    std::atomic<int32_t> command_nesting{0};
    // How long stop_thread waits before it interrupts the thread's I/O, and after that before
    // it gives the thread up (tests shorten them).
    int stop_timeout_ms = 10000;
    int forced_stop_timeout_ms = 5000;

protected:
    // Texts for the user: the framework's status line when a CORE exists, else standard output.
    void show_status(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_alert(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_text(bool alert, const char *format, va_list arguments);
    // An alert that the user may need in full: also printed when the status line cuts it.
    void report_error(const char *text);
    void paint();
    void request_redraw();
    // The application's re-layout command (application command 0, merged).
    void post_layout_request();

    PROGRAM_OPTIONS &options_;
    GLOBAL_SETTINGS &settings_;

private:
    void build_baud_list();
    void thread_main();
    int first_baud_index(const PORT_RECORD &record) const;
    void end_thread(int graceful_ms);
    bool reap_lingering_thread();
    void clear_queues();
    void post_alert(const char *text);
    void raise_disconnect_request();
    bool identify(const char *name);
    int find_device(const char *answer) const;
    bool send_device_strings(DEVICE_CATALOG::ACTION action, bool echo, bool pacing);
    void write_queued_commands();
    void run_scheduled_queries();
    void read_lines();
    void lose_port(int code);
    bool open_raw(const char *name, uint32_t baud);
    void read_split_lines();
    void print_unmatched_answers();
    // The line's first-byte time and raw bytes go with it to every receiver.
    void deliver(char *line, int64_t first_byte_us, std::string_view raw);
    void forget_connection();
    bool refresh_ip_record(int64_t now);

    std::unique_ptr<COMPORT> port_;
    const DEVICE_CATALOG *devices_ = nullptr;
    bool ip_mode_ = false;
    PORT_TABLE records_;
    USTIMER clock_;

    PANEL_LOCK lock_;
    std::thread thread_;
    std::thread lingering_;  // a thread given up after a forced stop, until it ends
    std::atomic<int32_t> thread_state_{STARTING};
    std::atomic<bool> stop_{false};
    std::atomic<bool> thread_done_{true};

    std::atomic<int32_t> connected_key_{0};
    std::atomic<int> current_device_{-1};
    std::atomic<int> last_identified_device_{-1};
    std::atomic<uint32_t> current_baud_{0};
    // The attempt's port name and first rate, fixed before its thread starts.
    char connecting_name_[PORT_RECORD::TEXT_SIZE] = {};
    size_t first_baud_ = 0;
    PORT_LINE attempt_line_;  // the attempt's line; its baud, when set, is the only rate tried
    std::atomic<int32_t> connected_rate_{0};
    bool attempt_pending_ = false;
    char identification_text_[IDENTIFICATION_SIZE] = {};
    char identification_copy_[IDENTIFICATION_SIZE] = {};
    char identification_line_[IDENTIFICATION_LINE_SIZE] = {};
    char message_[MESSAGE_SIZE] = {};         // the hardware thread's, under the panel lock
    char result_message_[MESSAGE_SIZE] = {};  // the main thread's copy once the thread ended

    std::mutex alert_lock_;
    std::string pending_alert_;
    std::function<void(const char *)> error_printer_;
    VIRTUAL_PORT_WATCH watch_;

    TX_QUEUE tx_queue_;
    std::vector<RX_QUEUE *> receivers_;
    HASHLIST<QUERY> queries_;
    std::vector<int32_t> bauds_;

    // Raw mode and the line ending are fixed before the hardware thread starts.
    std::atomic<bool> raw_{false};
    LINE_ENDING line_ending_;
    LINE_SPLITTER splitter_;  // the hardware thread's, for raw mode and a chosen line ending
    // The printable answers of an identification that matched no device (hardware thread,
    // under the panel lock), printed to the console once the attempt has failed.
    std::vector<std::string> unmatched_answers_;
    PORT_SETTINGS port_settings_;
    MODEM_CONTROL modem_;
};
