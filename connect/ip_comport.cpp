/*
 * Adapts IPCONN to the COMPORT interface. open records the calling thread as owner and creates the
 * connection. Each I/O call passes through ensure_open, which lets is_open notice a lost
 * connection, copy its reason into error_text_ and release it. open_ mirrors the owner's view for
 * other threads, and close clears owner_.
 */
#include "connect/ip_comport.h"

#include <cerrno>
#include <cstdio>

#include "util/timeutil.h"

namespace {

constexpr int DRAIN_PASS_MS = 20;
constexpr int DRAIN_PASS_BYTES = 512;

}  // namespace

IP_COMPORT::IP_COMPORT(std::string address) : address_(std::move(address)) {}

IP_COMPORT::~IP_COMPORT()
{
    if (connection_ != nullptr)
        close();
}

bool IP_COMPORT::owned_by_caller() const
{
    return owner_.load() == std::this_thread::get_id();
}

void IP_COMPORT::set_error_text(const char *text)
{
    std::snprintf(error_text_, sizeof error_text_, "%s", text);
}

void IP_COMPORT::take_connection_error()
{
    int code = connection_->last_error();
    record_error(code);
    if (code == 0)
        set_error_text("Disconnected");
    else
        set_error_text(connection_->error_text(code));
}

bool IP_COMPORT::is_open()
{
    if (!owned_by_caller())
        return open_.load();
    if (connection_ == nullptr)
        return false;
    if (connection_->is_connected())
        return true;
    // The reason is taken before close, because close destroys the connection that holds it.
    take_connection_error();
    close();
    return false;
}

// A connection found lost here leaves its own reason; a port that was already closed says
// "Disconnected".
bool IP_COMPORT::ensure_open()
{
    // This is sampled before is_open, which may release the connection. Without it, a connection
    // just found lost would have its own reason overwritten with "Disconnected".
    bool had_connection = connection_ != nullptr;
    if (is_open())
        return true;
    if (!had_connection || !owned_by_caller())
        set_error_text("Disconnected");
    return false;
}

const char *IP_COMPORT::error_text(int)
{
    return error_text_;
}

void IP_COMPORT::close()
{
    open_.store(false);
    connection_.reset();
    owner_.store(std::thread::id{});
}

int IP_COMPORT::open(const char *name, uint32_t, bool, bool, int)
{
    owner_.store(std::this_thread::get_id());
    if (!is_open())
        connection_ = std::make_unique<IPCONN>(&interrupt());
    set_name(name);
    connection_->connect_to(address_.c_str(), DEFAULT_TCP_PORT, RING_SIZE);
    // open_ is stored before is_open runs, because on the owner's thread is_open releases a failed
    // connection after copying its error text.
    open_.store(connection_->is_connected());
    return is_open() ? 0 : 1;
}

int IP_COMPORT::write(const void *data, int length, int *written_out)
{
    if (written_out != nullptr)
        *written_out = 0;
    if (!ensure_open())
        return 1;
    std::printf("--> %.*s\n", length, static_cast<const char *>(data));
    if (connection_->send_block(data, length, written_out, SEND_RETRIES, SEND_RETRY_MS, true))
        return 0;
    take_connection_error();
    is_open();
    return 1;
}

int IP_COMPORT::read_until(uint8_t *buffer, int &length_inout, int32_t total_ms, int32_t interchar_ms, int terminator)
{
    if (!ensure_open()) {
        length_inout = 0;
        return 1;
    }
    // A null buffer discards the line: it is read into this per-thread scratch, with capacity
    // capped to the scratch size.
    thread_local char scratch[BUFFER_SIZE];
    char *line = buffer != nullptr ? reinterpret_cast<char *>(buffer) : scratch;
    int capacity = length_inout;
    if (buffer == nullptr && capacity > BUFFER_SIZE)
        capacity = BUFFER_SIZE;
    set_first_byte_time(0);
    // What came before the time ran out is kept, as a serial port keeps it, and a zero byte
    // is data like any other.
    int stored = 0;
    // stored counts the bytes taken even when read_line runs out of time, so a partial line comes
    // back with result 0 while the connection stays up.
    connection_->read_line(line, capacity, nullptr, nullptr, total_ms, interchar_ms, terminator, &stored);
    length_inout = stored;
    // A line over TCP mostly comes in one segment: the time it was taken stands for its first byte.
    if (length_inout > 0)
        set_first_byte_time(system_time_us());
    return is_open() ? 0 : 1;
}

int IP_COMPORT::drain(int32_t ms)
{
    if (!ensure_open())
        return 0;
    uint8_t scratch[DRAIN_PASS_BYTES];
    int sum = 0;
    // Each pass waits at most DRAIN_PASS_MS, so ms 50 runs passes at t = 0, 20 and 40. A pass that
    // fills the whole scratch ends the drain early with the count so far, and a lost connection
    // returns 0.
    for (int32_t t = 0; t < ms; t += DRAIN_PASS_MS) {
        int length = DRAIN_PASS_BYTES;
        connection_->read_timed(scratch, length, DRAIN_PASS_MS, DRAIN_PASS_MS, NO_TERMINATOR);
        if (!is_open())
            return 0;
        sum += length;
        if (length == DRAIN_PASS_BYTES)
            return sum;
    }
    return sum;
}
