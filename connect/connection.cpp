// The main thread's side of the connection: connecting and disconnecting, stopping the
// hardware thread, the port records and their refresh, the command queue and the scheduled
// queries. The thread contract is in connection.h.
#include "connect/connection.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <system_error>

#include "connect/identification.h"
#include "connect/linux_udev.h"
#include "framework/core.h"
#include "mathkit/mathkit.h"
#include "util/error_box.h"
#include "util/timeutil.h"
#include "window/font.h"

namespace {

// The step of every polling wait on this thread: the loop in connect and wait_until.
constexpr int POLL_MS = 10;
constexpr int STATUS_SIZE = 1024;
constexpr int DEFAULT_BAUD = 115200;
// A command and its "\r\n" fill a 512-character line.
constexpr int COMMAND_LENGTH = LINE_QUEUE::LINE_SIZE - 2;

// The wait cursor while the main thread blocks; the previous cursor comes back afterwards.
class BUSY_CURSOR {
public:
    // The wait cursor is set only when a framework core exists, so tests and tools without a
    // window run unchanged.
    BUSY_CURSOR()
    {
        if (BV::global_core != nullptr)
            previous_ = BV::global_core->set_cursor(OSW::CURSOR::WAIT);
    }
    ~BUSY_CURSOR()
    {
        if (BV::global_core != nullptr)
            BV::global_core->set_cursor(previous_);
    }
    BUSY_CURSOR(const BUSY_CURSOR &) = delete;
    BUSY_CURSOR &operator=(const BUSY_CURSOR &) = delete;

private:
    OSW::CURSOR previous_ = OSW::CURSOR::ARROW;
};

// The command as a queue line or query key: at most COMMAND_LENGTH characters, trailing white
// space removed, the line ending ("\r\n" unless another was chosen) appended.
void command_line(char *line, const char *command, const char *ending)
{
    // The command is cut to COMMAND_LENGTH (510) characters, and a null command counts as empty.
    std::snprintf(line, LINE_QUEUE::SLOT_SIZE, "%.*s", COMMAND_LENGTH, command ? command : "");
    // Trimming before the ending is appended makes "*IDN? " and "*IDN?" the same queue line and
    // the same query key.
    identification::trim_right(line);
    std::strcat(line, ending);
}

bool wait_until(const std::atomic<bool> &flag, int timeout_ms)
{
    // Polls the flag every POLL_MS; the signed difference keeps the timeout right across a wrap of
    // the millisecond counter.
    uint32_t start = milliseconds_now();
    while (!flag.load()) {
        if (static_cast<int32_t>(milliseconds_now() - start) >= timeout_ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    return true;
}

// Whether the status line shows only part of text: too long for it, or wider than its pane.
bool cut_by_status_line(const char *text)
{
    // Length alone decides before any measuring; without a core, a pane or a font, nothing is
    // judged cut.
    if (std::strlen(text) > static_cast<size_t>(BV::STATUS_LINE::SHOWN_LENGTH))
        return true;
    BV::CORE *core = BV::global_core;
    if (core == nullptr || core->status_pane() == nullptr || core->status_font().font() == nullptr)
        return false;
    return measure_text(core->status_font(), text) > core->status_pane()->width;
}

}  // namespace

CONNECTION::CONNECTION(std::unique_ptr<COMPORT> port, const DEVICE_CATALOG *devices, PROGRAM_OPTIONS &options,
                       GLOBAL_SETTINGS &settings)
    : options_(options),
      settings_(settings),
      port_(std::move(port)),
      devices_(devices),
      ip_mode_(options.IP[0] != 0),
      records_(ip_mode_),
      port_settings_(options, option_given("baud"))
{
    // Every record starts as seen now, so none of them counts as unseen at the first
    // refresh_ports.
    records_.set_all_last_seen(clock_.now());
    build_baud_list();
    // An unknown ending leaves line_ending_ as it was, which the message gives as CRLF.
    if (!line_ending_.set(options_.eol))
        std::printf("Unknown line ending '%s' (crlf, lf or cr): lines end in CRLF\n", options_.eol);
    for (const std::string &error : port_settings_.option_errors())
        show_alert("%s", error.c_str());
}

CONNECTION::~CONNECTION()
{
    // A running thread is stopped with the usual graceful wait before any thread given up earlier
    // is joined.
    if (has_thread())
        stop_thread();
    // The thread uses this object and its port to the end.
    if (lingering_.joinable()) {
        std::printf("Waiting for the serial thread to end\n");
        lingering_.join();
    }
    forget_connection();
}

void CONNECTION::build_baud_list()
{
    // Each numeric substring of the baud option, up to MAX_BAUDS of them, becomes one rate in
    // order; the first one missing ends the list.
    for (int i = 1; i <= MAX_BAUDS; ++i) {
        const char *cursor = options_.baud;
        double value = 0.0;
        if (!nth_numeric_substring(&cursor, i, &value))
            break;
        // The value is clamped before rounding so that a huge or very negative one fits in
        // int32_t: 1e12 gives 2147483647.
        double bounded = std::fmin(std::fmax(value, static_cast<double>(INT32_MIN)), static_cast<double>(INT32_MAX));
        int32_t rate = static_cast<int32_t>(std::lround(bounded));
        std::printf("Baud option %d = %d\n", i - 1, rate);
        bauds_.push_back(rate);
    }
    // An option with no numbers in it still gives one rate, 115200.
    if (bauds_.empty())
        bauds_.push_back(DEFAULT_BAUD);
}

// --- texts and the framework ---

void CONNECTION::show_status(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    show_text(false, format, arguments);
    va_end(arguments);
}

void CONNECTION::show_alert(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    show_text(true, format, arguments);
    va_end(arguments);
}

// The status line when a framework runs, standard output otherwise (tests, tools).
void CONNECTION::show_text(bool alert, const char *format, va_list arguments)
{
    char text[STATUS_SIZE];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (BV::global_core == nullptr)
        std::printf("%s\n", text);
    else if (alert)
        BV::global_core->show_alert("%s", text);
    else
        BV::global_core->show_status("%s", text);
}

void CONNECTION::report_error(const char *text)
{
    show_alert("%s", text);
    // The error printer also gets the text, but only when the status line would show just part of
    // it.
    if (error_printer_ && cut_by_status_line(text))
        error_printer_(text);
}

void CONNECTION::paint()
{
    if (BV::global_core != nullptr)
        BV::global_core->paint();
}

void CONNECTION::request_redraw()
{
    if (BV::global_core != nullptr)
        BV::global_core->request_redraw();
}

void CONNECTION::post_layout_request()
{
    // Without a framework core, nothing is queued.
    if (BV::global_core != nullptr)
        BV::global_core->queue().push_app_cmd(0, true, nullptr, 0);
}

// --- connecting ---

void CONNECTION::forget_connection()
{
    connected_key_ = 0;
    clear_identification_copy();
}

void CONNECTION::clear_identification_copy()
{
    identification_copy_[0] = 0;
    last_identified_device_ = -1;
}

bool CONNECTION::connect(int32_t key)
{
    return connect(records_.record_by_key(key));
}

bool CONNECTION::connect(PORT_RECORD *record)
{
    // The blocking form of begin_connect and finish_connect: it polls every POLL_MS under the wait
    // cursor until the attempt ends.
    if (!begin_connect(record))
        return false;
    BUSY_CURSOR busy;
    ATTEMPT result = finish_connect();
    for (; result == ATTEMPT::PENDING; result = finish_connect())
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    return result == ATTEMPT::CONNECTED;
}

bool CONNECTION::begin_connect(PORT_RECORD *record)
{
    // The attempt is refused for a null or unused record and while a thread runs; no result
    // message is set in those cases.
    if (record == nullptr || !record->used() || has_thread())
        return false;
    // A thread that end_thread gave up on must have ended first, since the new thread reuses the
    // same flags and port.
    if (!reap_lingering_thread()) {
        std::snprintf(result_message_, sizeof result_message_,
                      "Error connecting to %s: the previous connection has not ended yet", record->name);
        return false;
    }
    if (ip_mode_)
        show_status("Connecting to port %s . . .", record->name);
    else
        show_status("Connecting to %s . . .", record->name);
    // The message is painted at once, because connect blocks right after this returns.
    paint();
    recon_hold = false;
    // The key is set before the thread starts, so current_record already names the port being
    // connected.
    connected_key_ = record->key;
    clear_identification_copy();
    // Nothing of an earlier connection reaches this one.
    clear_queues();
    disconnect_request = false;
    std::memcpy(connecting_name_, record->name, sizeof connecting_name_);
    // IP mode uses default line settings; a serial port gets the settings in effect for its name.
    attempt_line_ = ip_mode_ ? PORT_LINE{} : port_settings_.effective(record->name);
    raw_ = options_.raw || attempt_line_.raw;
    // Raw mode has no answer to tell a right rate from a wrong one: the list is tried in order.
    first_baud_ = raw_ ? 0 : static_cast<size_t>(first_baud_index(*record));
    unmatched_answers_.clear();
    splitter_.reset();
    result_message_[0] = 0;
    // All shared flags are set before the thread starts; finish_connect reports PENDING while the
    // state stays STARTING.
    thread_state_ = STARTING;
    stop_ = false;
    thread_done_ = false;
    // An interrupt left over from stopping the earlier thread would otherwise end this thread's
    // first wait at once.
    port_->clear_interrupt();
    try {
        thread_ = std::thread(&CONNECTION::thread_main, this);
    } catch (const std::system_error &error) {
        std::snprintf(result_message_, sizeof result_message_, "Error connecting to %s: %s", record->name,
                      error.what());
        // No thread ran, so thread_done_ is set by hand and the connection forgotten; since no
        // attempt is pending, finish_connect then returns NONE.
        thread_done_ = true;
        forget_connection();
        return false;
    }
    attempt_pending_ = true;
    return true;
}

CONNECTION::ATTEMPT CONNECTION::finish_connect()
{
    if (!attempt_pending_)
        return ATTEMPT::NONE;
    // Any state other than STARTING ends the attempt, and only SERVING counts as connected.
    int32_t state = thread_state_.load();
    if (state == STARTING)
        return ATTEMPT::PENDING;
    attempt_pending_ = false;
    if (state != SERVING) {
        // A failed thread is stopped and joined, its message is kept as the result, and any
        // answers that no device knew are printed.
        stop_thread();
        std::memcpy(result_message_, message_, sizeof result_message_);
        forget_connection();
        print_unmatched_answers();
        return ATTEMPT::FAILED;
    }
    // The rate and port of the last successful connection are stored in the settings.
    settings_.last_connect_baud = connected_rate_.load();
    std::snprintf(settings_.last_connect_port, sizeof settings_.last_connect_port, "%s", connecting_name_);
    if (ip_mode_)
        show_status("Connected to port %s", connecting_name_);
    else
        show_status("Connected to %s at %u baud", connecting_name_, current_baud_.load());
    request_redraw();
    // identification_text_ is written by the thread, so it is copied under lock_.
    std::lock_guard guard(lock_);
    std::memcpy(identification_copy_, identification_text_, sizeof identification_copy_);
    last_identified_device_ = current_device_.load();
    return ATTEMPT::CONNECTED;
}

// What an instrument said that no device entry knows, so that the user sees it in full.
void CONNECTION::print_unmatched_answers()
{
    std::vector<std::string> answers;
    {
        std::lock_guard guard(lock_);
        answers.swap(unmatched_answers_);
    }
    if (!error_printer_)
        return;
    for (const std::string &answer : answers) {
        char text[MESSAGE_SIZE];
        std::snprintf(text, sizeof text, "Answer from %s: %s", connecting_name_, answer.c_str());
        error_printer_(text);
    }
}

void CONNECTION::disconnect(bool quiet)
{
    // While an attempt is still pending, the thread is ended with no graceful wait.
    if (connected_key_ != 0 && attempt_pending_) {
        // A connection that is still being made ends at once: nothing was promised to it yet.
        end_thread(0);
        if (!quiet)
            show_status("Connecting to %s cancelled", connecting_name_);
        forget_connection();
        return;
    }
    if (connected_key_ != 0) {
        PORT_RECORD *record = current_record();
        // The name is copied while the record is still there; a missing record leaves it empty,
        // and then no message is shown.
        char name[PORT_RECORD::TEXT_SIZE] = {};
        if (record != nullptr)
            std::memcpy(name, record->name, sizeof name);
        bool had_thread = has_thread();
        // Messages appear only when a thread ran, the record exists and quiet is false;
        // connected_key_ is cleared in this branch either way.
        bool tell = had_thread && record != nullptr && !quiet;
        if (tell) {
            if (ip_mode_)
                show_status("Disconnecting from port %s . . .", name);
            else
                show_status("Disconnected from %s", name);
            paint();
        }
        // A thread whose record went away is stopped all the same.
        if (had_thread)
            stop_thread();
        if (tell) {
            if (ip_mode_)
                show_status("Disconnected from port %s", name);
            else
                show_status("Disconnected from %s", name);
            request_redraw();
        }
        connected_key_ = 0;
    }
    clear_identification_copy();
}

void CONNECTION::stop_thread()
{
    end_thread(stop_timeout_ms);
}

// graceful_ms 0 interrupts the thread's I/O at once.
void CONNECTION::end_thread(int graceful_ms)
{
    if (!thread_.joinable())
        return;
    BUSY_CURSOR busy;
    // stop_ asks the thread to finish, and thread_done_ reports that it has.
    stop_ = true;
    uint32_t start = milliseconds_now();
    // With graceful_ms 0 there is no graceful wait, so timed_out stays false and no timeout line
    // is printed.
    bool ended = graceful_ms > 0 && wait_until(thread_done_, graceful_ms);
    bool timed_out = !ended && graceful_ms > 0;
    if (timed_out)
        std::printf("Wait timed out, terminating serial thread\n");
    if (!ended) {
        // Interrupting the port ends any wait in progress, and the thread then gets
        // forced_stop_timeout_ms to finish.
        port_->interrupt_io();
        ended = wait_until(thread_done_, forced_stop_timeout_ms);
    }
    if (ended) {
        if (!timed_out)
            std::printf("Serial thread terminated in %.1lfs\n",
                        static_cast<int32_t>(milliseconds_now() - start) / 1000.0);
        thread_.join();
    } else {
        std::printf("Serial thread did not end; detached\n");
        // A thread that doesn't end is kept in lingering_ instead of being joined; begin_connect
        // refuses new connections until reap_lingering_thread can join it.
        lingering_ = std::move(thread_);
    }
    attempt_pending_ = false;
    // A request the stopped thread raised belonged to the connection that is gone.
    disconnect_request = false;
    // Commands queued for the stopped connection are dropped.
    tx_queue_.clear();
}

// True when no thread given up earlier is still running.
bool CONNECTION::reap_lingering_thread()
{
    if (!lingering_.joinable())
        return true;
    // thread_done_ still belongs to the lingering thread here, because begin_connect resets it
    // only after this returns true.
    if (!thread_done_)
        return false;
    lingering_.join();
    return true;
}

void CONNECTION::clear_queues()
{
    // The queue has its own lock, while the queries share lock_ with the thread.
    tx_queue_.clear();
    std::lock_guard guard(lock_);
    queries_.clear();
}

void CONNECTION::post_alert(const char *text)
{
    std::lock_guard guard(alert_lock_);
    // Only the latest posted alert is kept; show_pending_alert reports it later from the main
    // thread.
    pending_alert_ = text;
}

void CONNECTION::show_pending_alert()
{
    std::string text;
    {
        std::lock_guard guard(alert_lock_);
        // The text is taken under the lock and reported outside it, so reporting never holds up a
        // thread that posts.
        text.swap(pending_alert_);
    }
    if (!text.empty())
        report_error(text.c_str());
}

void CONNECTION::raise_disconnect_request()
{
    // A request raised while the thread is being stopped is ignored.
    if (!stop_)
        disconnect_request = true;
}

// --- records ---

PORT_RECORD *CONNECTION::current_record()
{
    // The key is read once, so the test and the lookup use the same value.
    int32_t key = connected_key_.load();
    return key != 0 ? records_.record_by_key(key) : nullptr;
}

int CONNECTION::record_count()
{
    return records_.record_count();
}

PORT_RECORD *CONNECTION::first_record(int &index_out)
{
    return records_.first_record(index_out);
}

PORT_RECORD *CONNECTION::add_record(const char *name)
{
    return records_.add_record(name);
}

void CONNECTION::remove_record(PORT_RECORD *record)
{
    if (record == nullptr)
        return;
    // Removing the connected record first stops its thread and forgets the connection, then clears
    // the record.
    if (record == current_record()) {
        if (has_thread())
            stop_thread();
        forget_connection();
    }
    records_.clear_record(record);
}

int32_t CONNECTION::key_of(const char *name)
{
    return records_.key_of(name);
}

PORT_RECORD *CONNECTION::record_by_number(int32_t key)
{
    return records_.record_by_key(key);
}

PORT_RECORD *CONNECTION::record_by_name(const char *name)
{
    return records_.record_by_name(name);
}

std::vector<PORT_ENTRY> CONNECTION::enumerate_ports()
{
    std::vector<PORT_ENTRY> entries = list_serial_ports();
    std::vector<std::string> existing;
    // Configured virtual port paths that exist are added after the system's ports while the table
    // has room.
    for (const std::string &path : VIRTUAL_PORT_WATCH::paths(options_.ports)) {
        if (!VIRTUAL_PORT_WATCH::exists(path))
            continue;
        existing.push_back(path);
        if (entries.size() < static_cast<size_t>(PORT_TABLE::RECORDS))
            entries.push_back({path + " (virtual)", path});
    }
    // The watch notes which virtual paths exist, so that follow_virtual_ports can spot changes.
    watch_.note(options_.ports, existing);
    // Ports that port_claimed reports are left out of the list.
    std::erase_if(entries, [](const PORT_ENTRY &entry) { return port_claimed(entry.name.c_str()); });
    return entries;
}

void CONNECTION::follow_virtual_ports()
{
    // A change in the virtual ports refreshes the list only while no port is connected or
    // connecting.
    if (ip_mode_ || connected_key_ != 0 || has_thread())
        return;
    if (watch_.changed(options_.ports, clock_.now()))
        refresh_ports();
}

bool CONNECTION::refresh_ip_record(int64_t now)
{
    // The record's name is the text after the last colon of the IP option, for example 5025 for
    // host:5025.
    const char *colon = std::strrchr(options_.IP, ':');
    if (colon == nullptr) {
        show_error_box("Error", "IP address is missing its :port specifier");
        // A missing port ends the program after the error box is shown.
        std::exit(1);
    }
    // Returns true only when the record is newly added.
    if (records_.record_by_name(colon + 1) != nullptr)
        return false;
    PORT_RECORD *record = records_.add_record(colon + 1);
    if (record == nullptr)
        return false;
    record->description[0] = 0;
    record->last_seen = now;
    return true;
}

void CONNECTION::refresh_ports()
{
    int64_t now = clock_.now();
    if (ip_mode_) {
        if (refresh_ip_record(now))
            post_layout_request();
        return;
    }
    bool changed = false;
    for (const PORT_ENTRY &entry : enumerate_ports()) {
        // With a UART filter set, only ports whose description holds it as a substring are listed.
        if (options_.UART[0] != 0 && entry.description.find(options_.UART) == std::string::npos)
            continue;
        if (PORT_RECORD *known = records_.record_by_name(entry.name.c_str())) {
            known->last_seen = now;
            continue;
        }
        PORT_RECORD *record = records_.add_record(entry.name.c_str());
        if (record == nullptr)
            continue;
        std::snprintf(record->description, sizeof record->description, "%s", entry.description.c_str());
        record->last_seen = now;
        show_status("%s attached", record->name);
        changed = true;
    }
    // Records are sorted by key before the pass that removes them.
    records_.sort_by_key();
    for (int i = 0; i < PORT_TABLE::RECORDS; ++i) {
        PORT_RECORD &record = records_.at(i);
        // A record not seen in this pass keeps an older last_seen and is removed, which stops its
        // thread if it was the connected one.
        if (record.used() && record.last_seen < now) {
            show_status("%s removed\n", record.name);
            remove_record(&record);
            changed = true;
        }
    }
    if (changed)
        post_layout_request();
}

// --- commands, receivers and queries ---

// The queue's own lock is enough here: the panel lock would make the window wait for an
// identification or a write in progress.
int CONNECTION::free_slots()
{
    return tx_queue_.free_slots();
}

int CONNECTION::queued()
{
    return tx_queue_.queued();
}

void CONNECTION::send(const char *format, ...)
{
    // A full queue drops the command without notice.
    if (tx_queue_.free_slots() <= 0)
        return;
    char text[LINE_QUEUE::LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    char line[LINE_QUEUE::SLOT_SIZE];
    command_line(line, text, line_ending_.text());
    tx_queue_.push(line);
}

void CONNECTION::add_receiver(RX_QUEUE *receiver)
{
    std::lock_guard guard(lock_);
    // A null receiver, or one already added, is not added again.
    if (receiver != nullptr && std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end())
        receivers_.push_back(receiver);
}

void CONNECTION::remove_receiver(RX_QUEUE *receiver)
{
    std::lock_guard guard(lock_);
    std::erase(receivers_, receiver);
}

QUERY *CONNECTION::schedule(const char *command, double interval_s, const char *reply_prefixes, double initial_delay_s)
{
    char key[LINE_QUEUE::SLOT_SIZE];
    command_line(key, command, line_ending_.text());
    // A negative or NaN delay (the comparison is false for NaN) becomes a random delay scaled by
    // the interval.
    if (!(initial_delay_s >= 0.0))
        initial_delay_s = std::fabs(dblrand()) * interval_s;
    int64_t now = clock_.now();
    int64_t interval_us = std::llround(interval_s * 1e6);
    int64_t delay_us = std::llround(initial_delay_s * 1e6);
    // A negative interval cancels the query, and schedule then returns null.
    if (interval_us < 0)
        std::printf("Cancelled '%s'\n", key);
    else
        std::printf("Scheduled '%s': Delay %.3lf sec, init %.3lf sec, rate %.3lf sec, current 0x%.16" PRIX64 "\n", key,
                    initial_delay_s, static_cast<double>(delay_us) / 1e6, interval_s, static_cast<uint64_t>(now));
    std::lock_guard guard(lock_);
    QUERY *query = queries_.find(key);
    if (interval_us < 0) {
        queries_.remove(query);
        return nullptr;
    }
    // Reply prefixes are stored only when the query is created; rescheduling keeps the ones it
    // has.
    if (query == nullptr) {
        query = queries_.insert(key);
        if (query == nullptr)
            return nullptr;
        query->expects_reply = reply_prefixes != nullptr;
        size_t copied = 0;
        // The prefixes are zero-terminated strings one after another, ended by an empty one, so
        // "OK\0ERR\0\0" gives two. Copying stops once their lengths plus terminators pass
        // PREFIXES_SIZE - 3.
        for (const char *prefix = reply_prefixes; prefix != nullptr && *prefix != 0; prefix += std::strlen(prefix) + 1) {
            copied += std::strlen(prefix) + 1;
            if (copied > static_cast<size_t>(QUERY::PREFIXES_SIZE - 3))
                break;
            query->reply_prefixes.emplace_back(prefix);
        }
    }
    query->interval_us = interval_us;
    // Rescheduling also restarts the timing: the next run comes the delay after now.
    query->next_due_us = now + delay_us;
    return query;
}

char *CONNECTION::reply_of(const char *command, char *out, int size, bool clear)
{
    char key[LINE_QUEUE::SLOT_SIZE];
    command_line(key, command, line_ending_.text());
    std::lock_guard guard(lock_);
    QUERY *query = queries_.find(key);
    // Returns null when the query is unknown or has no reply yet, or when out is null or size is
    // not positive.
    if (query == nullptr || query->last_reply[0] == 0 || out == nullptr || size <= 0)
        return nullptr;
    std::snprintf(out, static_cast<size_t>(size), "%s", query->last_reply);
    // With clear set the reply is taken, so the next call returns null until a new reply arrives.
    if (clear)
        query->last_reply[0] = 0;
    return out;
}
