// The hardware thread: it opens the port at each baud rate in turn, identifies the instrument,
// sends its connect strings, serves the port (commands out, lines to every receiver, scheduled
// queries) until asked to stop or the port fails, and closes it with the disconnect strings.
//
// Thread contract: everything in this file runs on the hardware thread, except port_error,
// which the main thread may also call. The panel lock is held for the whole of
// open_and_identify and close_port and for each pass of the serving loop; it is released
// around every port read and write and every pause, so the main thread's send() never waits
// for the instrument. A stop request is seen between passes; every wait of the port also ends
// when stop_thread interrupts it. Nothing here calls the window layer: an alert is left for
// the main thread (post_alert), and I/O that a stop interrupted is no lost port. When the
// thread ends, the command queue and the scheduled queries of its connection go with it.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "connect/connection.h"
#include "connect/identification.h"
#include "connect/linux_udev.h"
#include "util/apphelp.h"

namespace {

constexpr int IDENTIFY_ATTEMPTS = 5;
constexpr int PACING_MS = 25;
constexpr int COMMAND_PAUSE_MS = 10;
// Lines taken in one pass at most, so that queued commands and a stop request are served while
// an instrument streams without a pause.
constexpr int LINES_PER_PASS = LINE_QUEUE::MAX_QUEUED;

// Releases the held panel lock for a port call or a pause, and takes it again after.
class UNLOCKED {
public:
    explicit UNLOCKED(PANEL_LOCK &lock) : lock_(lock) { lock_.unlock(); }
    ~UNLOCKED() { lock_.lock(); }
    UNLOCKED(const UNLOCKED &) = delete;
    UNLOCKED &operator=(const UNLOCKED &) = delete;

private:
    PANEL_LOCK &lock_;
};

}  // namespace

void CONNECTION::thread_main()
{
    name_thread("HW thread");
    // A rate the port remembers is the only one tried.
    size_t count = attempt_line_.baud != 0 ? 1 : bauds_.size();
    bool connected = false;
    for (size_t i = 0; i < count && !stop_ && !connected; ++i) {
        int32_t rate = attempt_line_.baud != 0 ? attempt_line_.baud : bauds_[(first_baud_ + i) % count];
        connected = open_and_identify(connecting_name_, static_cast<uint32_t>(rate));
        if (connected)
            connected_rate_ = rate;
    }
    if (connected) {
        serve();
        close_port();
    } else {
        thread_state_ = FAILED;
    }
    // Whatever was queued for this instrument goes nowhere else.
    clear_queues();
    thread_done_ = true;
}

int CONNECTION::first_baud_index(const PORT_RECORD &record) const
{
    if (::strcasecmp(record.name, settings_.last_connect_port) != 0)
        return 0;
    int index = 0;
    for (size_t i = 0; i < bauds_.size(); ++i)
        if (bauds_[i] == settings_.last_connect_baud)
            index = static_cast<int>(i);
    return index;
}

bool CONNECTION::port_error()
{
    std::lock_guard guard(lock_);
    if (port_->is_open())
        return false;
    current_device_ = -1;
    identification_text_[0] = 0;
    std::snprintf(message_, sizeof message_, "%s error: %s", port_->name(), port_->error_text(0));
    return true;
}

bool CONNECTION::open_and_identify(const char *name, uint32_t baud)
{
    std::lock_guard guard(lock_);
    std::printf("(Connect at %u bps) ", baud);
    std::fflush(stdout);
    identification_text_[0] = 0;
    current_device_ = -1;
    current_baud_ = baud;
    if (options_.latency_ms != 0)
        adjust_latency(name, options_.latency_ms);
    port_->set_line_format(attempt_line_.format);
    if (port_->open(name, baud, false, true, attempt_line_.format.data_bits) != 0) {
        std::snprintf(message_, sizeof message_, "Error connecting to %s: %s", name, port_->error_text(0));
        return false;
    }
    // Opening with DTR control off leaves DTR low and RTS high.
    if (!ip_mode_)
        modem_.opened(false, true);
    if (raw_)
        return open_raw(name, baud);
    const char *ending = line_ending_.text();
    port_->write_format("%s", ending);
    if (port_error())
        return false;
    std::printf("(Flushed %d bytes) ", port_->drain(500));
    if (port_error())
        return false;
    std::printf("(IDN)\n");
    port_->write_format("*IDN?%s", ending);
    if (port_error() || !identify(name))
        return false;
    port_->write_format("%s", ending);
    port_->drain(200);
    if (!send_device_strings(DEVICE_CATALOG::ACTION::CONNECT, true, true))
        return false;
    port_->drain(500);
    return true;
}

// A raw connection is made once the port opens: nothing is sent and nothing received is
// thrown away, since the device may never answer and everything it says is the user's.
bool CONNECTION::open_raw(const char *name, uint32_t baud)
{
    std::printf("(Raw connection to %s at %u bps)\n", name, baud);
    std::snprintf(identification_line_, sizeof identification_line_, "raw");
    return true;
}

// The device that names itself in answer: the first entry whose name-contains text the answer
// holds, else the first generic entry when the answer looks like an "*IDN?" reply.
int CONNECTION::find_device(const char *answer) const
{
    if (devices_ == nullptr)
        return -1;
    int generic = -1;
    for (int device = 0; device < devices_->device_count(); ++device) {
        if (devices_->generic(device)) {
            if (generic < 0)
                generic = device;
        } else if (identification::matches_device(answer, devices_->name_contains(device))) {
            return device;
        }
    }
    return identification::looks_like_idn(answer) ? generic : -1;
}

// Up to five answers to "*IDN?"; the first that names a known device identifies it.
bool CONNECTION::identify(const char *name)
{
    thread_local char answer[COMPORT::BUFFER_SIZE];
    for (int k = 0; k < IDENTIFY_ATTEMPTS; ++k) {
        std::snprintf(answer, sizeof answer, "%s", port_->read_text(1000, 100, '\n', COMPORT::BUFFER_SIZE));
        if (port_error())
            return false;
        if (answer[0] == 0) {
            std::snprintf(message_, sizeof message_,
                          "No recognized response from %s -- please wait 5-10 seconds and try again", name);
            close_port();
            return false;
        }
        identification::trim_right(answer);
        char shown[identification::SHOWN_LENGTH + 1];
        identification::printable(answer, shown, sizeof shown);
        std::printf("   Response %d: [%s]\n", k, shown);
        current_device_ = find_device(answer);
        if (current_device_ < 0) {
            char seen[identification::SHOWN_LENGTH + 1];
            identification::visible(answer, seen, sizeof seen);
            unmatched_answers_.emplace_back(seen);
        }
        identification::remove_prompt(answer);
        std::snprintf(identification_line_, sizeof identification_line_, "%.*s", identification::SHOWN_LENGTH, answer);
        if (ip_mode_)
            identification_line_[std::strcspn(identification_line_, "\n")] = 0;
        size_t i = 0;
        for (; identification_line_[i] != 0; ++i)
            identification_text_[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(identification_line_[i])));
        identification_text_[i] = 0;
        port_->pause_ms(100);
        if (current_device_ >= 0)
            return true;
    }
    std::snprintf(message_, sizeof message_, "Unrecognized device on %s", name);
    close_port();
    return false;
}

// The connect strings start with echo and pacing on and a string can switch them off; the
// disconnect strings start with both off and a string can switch them on.
bool CONNECTION::send_device_strings(DEVICE_CATALOG::ACTION action, bool echo, bool pacing)
{
    int device = current_device_;
    if (devices_ == nullptr || device < 0)
        return true;
    bool connecting = action == DEVICE_CATALOG::ACTION::CONNECT;
    int count = devices_->string_count(device, action);
    for (int i = 0; i < count; ++i) {
        char text[LINE_SIZE];
        std::snprintf(text, sizeof text, "%s", devices_->string_value(device, action, i));
        identification::trim(text);
        if (text[0] == '`') {
            if (!options_.dev)
                continue;
            std::memmove(text, text + 1, std::strlen(text));
        }
        if (connecting)
            identification::substitute_time_of_day(text, sizeof text, static_cast<uint32_t>(std::time(nullptr)));
        std::printf("(%s) ", text);
        port_->write_format("%s%s", text, line_ending_.text());
        if (connecting && port_error())
            return false;
        if (!connecting && !port_->is_open())
            break;
        if (echo)
            std::printf("%s\n", port_->read_text(1000, 100, '\n', COMPORT::BUFFER_SIZE));
        if (identification::contains_nocase(text, connecting ? "echo 0" : "echo 1"))
            echo = !connecting;
        if (identification::contains_nocase(text, connecting ? "fast 1" : "fast 0"))
            pacing = !connecting;
        if (pacing)
            port_->pause_ms(PACING_MS);
    }
    return true;
}

void CONNECTION::close_port()
{
    std::lock_guard guard(lock_);
    if (port_->is_open() && raw_) {
        port_->close();
    } else if (port_->is_open()) {
        if (firmware_operations <= 0) {
            port_->write_format("%s", line_ending_.text());
            port_->pause_ms(100);
            std::printf("Flushed %d bytes\n", port_->drain(200));
            send_device_strings(DEVICE_CATALOG::ACTION::DISCONNECT, false, false);
        }
        port_->drain(200);
        port_->close();
    }
    modem_.closed();
    identification_text_[0] = 0;
    current_device_ = -1;
}

// The I/O that a stop interrupted fails too; that is no lost port.
void CONNECTION::lose_port(int code)
{
    close_port();
    if (stop_)
        return;
    post_alert(port_->error_text(code));
    disconnect_request = true;
}

void CONNECTION::serve()
{
    thread_state_ = SERVING;
    while (!stop_) {
        if (port_error()) {
            raise_disconnect_request();
            break;
        }
        modem_.serve(*port_);
        std::lock_guard guard(lock_);
        write_queued_commands();
        run_scheduled_queries();
        read_lines();
    }
    thread_state_ = ENDED;
    std::printf("CPANEL: Thread exit OK, lock count = %d\n", lock_.depth());
}

// Called with the panel lock held.
void CONNECTION::write_queued_commands()
{
    char line[LINE_QUEUE::SLOT_SIZE];
    while (tx_queue_.pop(line, sizeof line)) {
        int code = 0;
        {
            UNLOCKED unlocked(lock_);
            code = port_->write_string(line);
        }
        if (code != 0 || !port_->is_open()) {
            lose_port(code);
            return;
        }
        UNLOCKED unlocked(lock_);
        port_->pause_ms(COMMAND_PAUSE_MS);
    }
}

// Called with the panel lock held.
void CONNECTION::run_scheduled_queries()
{
    for (int i = 0; i < queries_.count();) {
        if (port_error()) {
            raise_disconnect_request();
            return;
        }
        QUERY *query = queries_.at(i);
        int64_t now = clock_.now();
        if (now < query->next_due_us) {
            ++i;
            continue;
        }
        query->next_due_us = now + query->interval_us;
        if (command_nesting < 1) {
            if (query->expects_reply)
                ++query->pending_replies;
            std::string command = query->name();
            int code = 0;
            {
                UNLOCKED unlocked(lock_);
                code = port_->write_string(command.c_str());
            }
            if (code != 0 || !port_->is_open()) {
                lose_port(code);
                return;
            }
            {
                UNLOCKED unlocked(lock_);
                port_->pause_ms(COMMAND_PAUSE_MS);
            }
            // The main thread may have cancelled it while the lock was free.
            query = queries_.find(command.c_str());
            if (query == nullptr)
                continue;
        }
        if (query->interval_us == 0) {
            queries_.remove(query);
            continue;
        }
        ++i;
    }
}

// Called with the panel lock held.
void CONNECTION::read_lines()
{
    if (port_error()) {
        raise_disconnect_request();
        return;
    }
    if (raw_ || line_ending_.chosen()) {
        read_split_lines();
        return;
    }
    for (int taken = 0; taken < LINES_PER_PASS && !stop_ && tx_queue_.queued() == 0; ++taken) {
        char line[LINE_SIZE];
        int length = LINE_SIZE - 1;
        int code = 0;
        {
            UNLOCKED unlocked(lock_);
            code = port_->read_until(reinterpret_cast<uint8_t *>(line), length, 10, 150, '\n');
        }
        if (code != 0 || !port_->is_open()) {
            lose_port(code);
            return;
        }
        if (length == 0)
            return;
        // Trimming changes the line in place; the receivers also get the bytes as they came.
        char raw[LINE_SIZE];
        std::memcpy(raw, line, static_cast<size_t>(length));
        line[length] = 0;
        identification::trim_right(line);
        deliver(line, port_->first_byte_time_us(), std::string_view(raw, static_cast<size_t>(length)));
        if (port_error()) {
            raise_disconnect_request();
            return;
        }
    }
}

// Called with the panel lock held.
void CONNECTION::deliver(char *line, int64_t first_byte_us, std::string_view raw)
{
    for (int i = 0; i < queries_.count(); ++i) {
        QUERY *query = queries_.at(i);
        if (!query->expects_reply || query->pending_replies <= 0)
            continue;
        for (const std::string &prefix : query->reply_prefixes) {
            if (::strncasecmp(line, prefix.c_str(), prefix.size()) == 0) {
                std::snprintf(query->last_reply, sizeof query->last_reply, "%s", line);
                --query->pending_replies;
                return;
            }
        }
    }
    for (RX_QUEUE *receiver : receivers_)
        receiver->push(line, first_byte_us, raw);
}

// read_lines for lines that may end at a CR, an LF or a CRLF. Called with the panel lock held.
void CONNECTION::read_split_lines()
{
    std::vector<LINE_SPLITTER::LINE> lines;
    for (int taken = 0; taken < LINES_PER_PASS && !stop_ && tx_queue_.queued() == 0; ++taken) {
        char data[LINE_SIZE];
        int length = LINE_SIZE - 1;
        int code = 0;
        {
            UNLOCKED unlocked(lock_);
            code = port_->read_until(reinterpret_cast<uint8_t *>(data), length, 10, 150, '\n');
        }
        if (code != 0 || !port_->is_open()) {
            lose_port(code);
            return;
        }
        // A read that ends neither full nor at an LF ended because the device fell quiet.
        bool quiet = length < LINE_SIZE - 1 && (length == 0 || data[length - 1] != '\n');
        lines.clear();
        splitter_.feed(std::string_view(data, static_cast<size_t>(length)), quiet, lines);
        for (const LINE_SPLITTER::LINE &line : lines) {
            char text[LINE_SIZE];
            std::snprintf(text, sizeof text, "%s", line.text.c_str());
            identification::trim_right(text);
            deliver(text, port_->first_byte_time_us(), line.raw);
        }
        if (port_error()) {
            raise_disconnect_request();
            return;
        }
        if (length == 0)
            return;
    }
}
