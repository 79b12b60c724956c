/*
 * A nonblocking TCP client with a receive ring. connect_to resolves host[:port], connects with a
 * bounded wait and allocates the ring. fill_ring moves whatever recv has into the ring's free
 * space, and read_ring, read_timed and read_line take bytes out of it. Every wait goes through the
 * INTERRUPT_EVENT, the caller's or an owned one, and an interrupted wait counts as losing the
 * connection. lose_connection only clears connected_ and records the code, keeping socket and ring
 * until close_connection. connect_to refuses while a socket is held.
 */
#include "connect/ip_connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "util/timeutil.h"

namespace {

constexpr int EMPTY_POLL_MS = 10;

bool is_disconnection(int code)
{
    // Code 0 stands for an orderly close by the peer. These codes are reported at level 4 rather
    // than as errors.
    return code == 0 || code == ECONNABORTED || code == ECONNRESET || code == EPIPE;
}

}  // namespace

IPCONN::IPCONN(const INTERRUPT_EVENT *interrupt) : interrupt_(interrupt)
{
    // Without a caller's event, an owned one is made so that every wait still has an event to
    // poll.
    if (interrupt_ == nullptr) {
        own_interrupt_ = std::make_unique<INTERRUPT_EVENT>();
        interrupt_ = own_interrupt_.get();
    }
}

IPCONN::~IPCONN()
{
    close_connection();
}

void IPCONN::close_connection()
{
    connected_ = false;
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    ring_.reset();
    ring_size_ = 0;
    write_index_ = 0;
    read_index_ = 0;
}

bool IPCONN::resolve_address(const char *text, int default_port, sockaddr_in &address_out, int &code_out)
{
    char host[ADDRESS_TEXT_SIZE];
    // The text is copied so the ':' can be cut out in place; anything beyond ADDRESS_TEXT_SIZE - 1
    // characters is truncated.
    std::snprintf(host, sizeof host, "%s", text ? text : "");
    long port = default_port;
    code_out = 0;
    // The last colon separates the port, and everything from the first colon on is then cut too,
    // so "host:x:80" resolves "host" on port 80. A port that is empty, not numeric, zero or above
    // 65535 fails with EAI_SERVICE instead of falling back to default_port.
    if (char *last = std::strrchr(host, ':'); last != nullptr) {
        char *end = nullptr;
        port = std::strtol(last + 1, &end, 10);
        if (end == last + 1 || port < 1 || port > 65535) {
            code_out = EAI_SERVICE;
            return false;
        }
        *last = 0;
        if (char *first = std::strchr(host, ':'); first != nullptr)
            *first = 0;
    }
    address_out = sockaddr_in{};
    address_out.sin_family = AF_INET;
    address_out.sin_port = htons(static_cast<uint16_t>(port));
    // A dotted literal is used directly without a lookup. Only names go to getaddrinfo, and its
    // first IPv4 result is taken.
    if (::inet_pton(AF_INET, host, &address_out.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *answer = nullptr;
    int result = ::getaddrinfo(host, nullptr, &hints, &answer);
    bool found = result == 0 && answer != nullptr;
    if (found)
        address_out.sin_addr = reinterpret_cast<sockaddr_in *>(answer->ai_addr)->sin_addr;
    else
        code_out = result != 0 ? result : EAI_NONAME;
    if (answer != nullptr)
        ::freeaddrinfo(answer);
    return found;
}

bool IPCONN::connect_socket()
{
    // The socket goes nonblocking before connect, so the attempt can be bounded by
    // CONNECT_TIMEOUT_MS and ended by the interrupt event.
    int flags = ::fcntl(socket_, F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
        last_error_ = errno;
        return false;
    }
    if (::connect(socket_, reinterpret_cast<const sockaddr *>(&remote_), sizeof remote_) == 0)
        return true;
    if (errno != EINPROGRESS) {
        last_error_ = errno;
        return false;
    }
    // Writable means the handshake has ended, successfully or not; SO_ERROR then tells which.
    INTERRUPT_EVENT::WAIT wait = interrupt_->wait_for(socket_, POLLOUT, CONNECT_TIMEOUT_MS);
    if (wait != INTERRUPT_EVENT::WAIT::READY) {
        last_error_ = INTERRUPT_EVENT::error_code(wait);
        return false;
    }
    int code = 0;
    socklen_t size = sizeof code;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &code, &size) != 0)
        code = errno;
    last_error_ = code;
    return code == 0;
}

bool IPCONN::connect_to(const char *address, int default_port, int ring_size)
{
    if (socket_ >= 0 || connected_)
        return false;
    identify_local_host();
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        last_error_ = errno;
        message(7, "Error: invalid socket (%s)", error_text(last_error_));
        return false;
    }
    int code = 0;
    if (!resolve_address(address, default_port, remote_, code)) {
        last_error_ = code;
        message(7, "Host '%s' not found (code %d)", address, code);
        return false;
    }
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &remote_.sin_addr, dotted, sizeof dotted);
    int port = ntohs(remote_.sin_port);
    message(5, "Attempting to connect to server %s:%d . . .", dotted, port);
    if (!connect_socket()) {
        message(7, "Connection failed: %s", error_text(last_error_));
        return false;
    }
    // Nagle's algorithm is switched off so short commands leave at once instead of being held for
    // coalescing. The results of these options are not checked.
    int one = 1;
    int buffer_size = SOCKET_BUFFER_SIZE;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &buffer_size, sizeof buffer_size);
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
    // A ring of fewer than two bytes is not allocated, because one slot always stays free to tell
    // full from empty. nothrow new turns an allocation failure into ENOMEM.
    ring_.reset(ring_size > 1 ? new (std::nothrow) uint8_t[static_cast<size_t>(ring_size)] : nullptr);
    if (ring_ == nullptr) {
        last_error_ = ENOMEM;
        message(7, "Out of memory");
        return false;
    }
    ring_size_ = ring_size;
    write_index_ = 0;
    read_index_ = 0;
    message(5, "Connected to server %s:%d", dotted, port);
    last_error_ = 0;
    // connected_ is set only once the ring exists, so the read paths, which all check connected_,
    // never see a connection without a ring.
    connected_ = true;
    return true;
}

void IPCONN::lose_connection(int code)
{
    last_error_ = code;
    connected_ = false;
}

bool IPCONN::send_block(const void *data, int length, int *sent_out, int retries, int retry_ms, bool drop_on_exhaustion)
{
    if (sent_out != nullptr)
        *sent_out = 0;
    // None of these early returns marks the connection lost.
    if (!connected_ || data == nullptr || length <= 0)
        return false;
    const auto *bytes = static_cast<const uint8_t *>(data);
    int attempts = 0;
    int sent = 0;
    for (;;) {
        // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of a signal. A would-block
        // or interrupted send falls through to the retry count and the wait.
        ssize_t count = ::send(socket_, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            int code = errno;
            if (is_disconnection(code))
                message(4, "send() disconnected: %s", error_text(code));
            else
                message(7, "send() failed: %s", error_text(code));
            lose_connection(code);
            return false;
        }
        if (count > 0) {
            sent += static_cast<int>(count);
            if (sent_out != nullptr)
                *sent_out = sent;
            if (sent == length) {
                if (attempts > 0)
                    message(2, "send() buffers unavailable until %d of %d retries", attempts, retries);
                return true;
            }
        }
        // Passes that send only part of the block also use up attempts. Each wait lasts at most
        // retry_ms, so 300 retries of 10 ms allow about 3 s of waiting.
        if (++attempts > retries) {
            if (drop_on_exhaustion)
                lose_connection(EAGAIN);
            message(7, "send() failed with WSAEWOULDBLOCK, %d retries exhausted", retries);
            return false;
        }
        // A timeout or a poll failure just loops back to another send; only an interrupt ends the
        // transfer.
        if (interrupt_->wait_for(socket_, POLLOUT, retry_ms) == INTERRUPT_EVENT::WAIT::INTERRUPTED) {
            lose_connection(EINTR);
            return false;
        }
    }
}

int IPCONN::waiting_bytes() const
{
    // A negative difference means the writer has wrapped past the end. Example: size 8, write 2,
    // read 6 gives 2 - 6 + 8 = 4 bytes waiting.
    int waiting = write_index_ - read_index_;
    return waiting < 0 ? waiting + ring_size_ : waiting;
}

void IPCONN::report_receive_failure(int code, bool closed_by_peer)
{
    if (closed_by_peer && code == 0)
        message(4, "Connection terminated by remote host");
    else if (is_disconnection(code))
        message(4, "recv() disconnected: %s", error_text(code));
    else if (closed_by_peer)
        message(7, "recv() error: %s", error_text(code));
    else
        message(7, "recv() failed: %s", error_text(code));
    lose_connection(code);
}

int IPCONN::receive_into(uint8_t *region, int length, bool &failed)
{
    failed = false;
    // MSG_DONTWAIT makes recv return at once, with EAGAIN when nothing has arrived, so all waiting
    // happens through the interrupt event.
    ssize_t count = ::recv(socket_, region, static_cast<size_t>(length), MSG_DONTWAIT);
    if (count > 0)
        return static_cast<int>(count);
    if (count == 0) {
        report_receive_failure(0, true);
        failed = true;
        return 0;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    report_receive_failure(errno, false);
    failed = true;
    return 0;
}

int IPCONN::fill_ring(int *received_out)
{
    if (received_out != nullptr)
        *received_out = 0;
    if (!connected_)
        return 0;
    int w = write_index_;
    int r = read_index_;
    int s = ring_size_;
    struct REGION {
        int start;
        int length;
    } regions[2] = {{w, 0}, {0, 0}};
    // Free space ends one byte before read_index_, so equal indices always mean empty. Example:
    // size 8, write 5, read 3 gives a first region of 5..7 (3 bytes) and a second of 0..1 (2
    // bytes). With read 0, the region ends at 6, so write_index_ stops at 7 and never reaches
    // read.
    if (w < r) {
        regions[0].length = r - w - 1;
    } else if (r == 0) {
        regions[0].length = s - w - 1;
    } else {
        regions[0].length = s - w;
        regions[1].length = r - 1;
    }
    int received = 0;
    for (const REGION &region : regions) {
        if (region.length <= 0)
            continue;
        bool failed = false;
        int count = receive_into(ring_.get() + region.start, region.length, failed);
        if (failed)
            return 0;
        // write_index_ advances before the second region is read, so a wrap to 0 lines up with
        // regions[1].start. A short first read ends the pass because recv had nothing more.
        write_index_ = (write_index_ + count) % s;
        received += count;
        if (count < region.length)
            break;
    }
    if (received_out != nullptr)
        *received_out = received;
    return waiting_bytes();
}

int IPCONN::read_ring(uint8_t *buffer, int n)
{
    if (!connected_ || n <= 0)
        return 0;
    // The socket is polled only when the ring is empty, so buffered bytes are served first.
    if (write_index_ == read_index_)
        fill_ring();
    int waiting = waiting_bytes();
    int count = n < waiting ? n : waiting;
    // A read that crosses the end of the ring is copied in two parts. Example: size 8, read 6,
    // count 4 copies 6..7, then 0..1.
    int first = ring_size_ - read_index_;
    if (first > count)
        first = count;
    if (buffer != nullptr && count > 0) {
        std::memcpy(buffer, ring_.get() + read_index_, static_cast<size_t>(first));
        std::memcpy(buffer + first, ring_.get(), static_cast<size_t>(count - first));
    }
    // A null buffer still advances read_index_, so those bytes are discarded.
    if (ring_size_ > 0)
        read_index_ = (read_index_ + count) % ring_size_;
    return count;
}

bool IPCONN::wait_readable(int timeout_ms)
{
    // Only an interrupt counts as failure. A timeout and a ready socket both return true, and the
    // caller reads again to tell them apart.
    if (interrupt_->wait_for(socket_, POLLIN, timeout_ms) == INTERRUPT_EVENT::WAIT::INTERRUPTED) {
        lose_connection(EINTR);
        return false;
    }
    return true;
}

bool IPCONN::read_timed(uint8_t *buffer, int &length_inout, int32_t total_ms, int32_t gap_ms, int terminator)
{
    uint32_t start = milliseconds_now();
    uint32_t last_data = start;
    int want = length_inout;
    length_inout = 0;
    // One read happens before any time check, so bytes already in the ring are taken even with
    // total_ms 0.
    int n = read_ring(buffer, want);
    for (;;) {
        if (!connected_)
            return false;
        length_inout += n;
        want -= n;
        if (want <= 0)
            return true;
        uint32_t now = milliseconds_now();
        if (n > 0) {
            last_data = now;
            // Only the bytes of the latest read are searched, because earlier bytes were checked
            // on their own pass. With a null buffer there is nothing to search.
            if (terminator != -1 && buffer != nullptr) {
                auto *found = static_cast<uint8_t *>(std::memchr(buffer, terminator, static_cast<size_t>(n)));
                if (found != nullptr) {
                    found[1] = 0;
                    return true;
                }
            }
        }
        int32_t since_start = static_cast<int32_t>(now - start);
        int32_t since_data = static_cast<int32_t>(now - last_data);
        // A negative gap_ms disables the gap limit. On a false return, length_inout still counts
        // the bytes already stored. The signed differences stay correct across the millisecond
        // counter's wrap.
        if (since_start >= total_ms || (gap_ms >= 0 && since_data >= gap_ms))
            return false;
        // buffer moves past the bytes just stored, so the next read appends to them.
        if (buffer != nullptr)
            buffer += n;
        if (n == 0) {
            // The wait is the smaller of the time left overall and the time left in the current
            // gap. Example: total 100 with 30 passed and gap 20 with 15 since data gives a wait of
            // 5.
            int32_t wait_ms = total_ms - since_start;
            if (gap_ms >= 0 && gap_ms - since_data < wait_ms)
                wait_ms = gap_ms - since_data;
            if (!wait_readable(wait_ms))
                return false;
        }
        n = read_ring(buffer, want);
    }
}

bool IPCONN::read_line(char *buffer, int capacity, const char *prefix, const char *suffix, int32_t first_ms,
                       int32_t gap_ms, int terminator, int *stored_out)
{
    if (stored_out != nullptr)
        *stored_out = 0;
    if (!connected_ || buffer == nullptr || capacity < 2)
        return false;
    // The request is cut to ADDRESS_TEXT_SIZE - 1 bytes. Its result is not checked; a send that
    // loses the connection ends the read at the connected_ test below.
    if (prefix != nullptr) {
        char request[ADDRESS_TEXT_SIZE];
        int length = std::snprintf(request, sizeof request, "%s%s", prefix, suffix ? suffix : "");
        if (length >= static_cast<int>(sizeof request))
            length = sizeof request - 1;
        send_block(request, length, nullptr, 300, 10, true);
    }
    // Zeroing the whole buffer keeps the text terminated after every stored byte.
    std::memset(buffer, 0, static_cast<size_t>(capacity));
    // limit_us first bounds the wait for the first byte. After each batch arrives, it becomes
    // gap_ms when that is positive, and otherwise first_ms keeps applying, restarted from the
    // batch. A limit of 0 or less waits until data arrives or an interrupt.
    int64_t limit_us = static_cast<int64_t>(first_ms) * 1000;
    int64_t mark = clock_.now();
    int stored = 0;
    for (;;) {
        int waiting = 0;
        for (;;) {
            if (limit_us > 0 && clock_.now() - mark >= limit_us)
                return false;
            if (!connected_)
                return false;
            waiting = fill_ring();
            if (waiting > 0)
                break;
            // Polling in EMPTY_POLL_MS steps rechecks the time limit at least that often.
            if (!wait_readable(EMPTY_POLL_MS))
                return false;
        }
        mark = clock_.now();
        if (gap_ms > 0)
            limit_us = static_cast<int64_t>(gap_ms) * 1000;
        // Bytes are taken one at a time, so nothing after the terminator leaves the ring; later
        // bytes stay for the next read.
        for (int i = 0; i < waiting; ++i) {
            if (limit_us > 0 && clock_.now() - mark >= limit_us)
                return false;
            uint8_t byte = 0;
            read_ring(&byte, 1);
            buffer[stored++] = static_cast<char>(byte);
            if (stored_out != nullptr)
                *stored_out = stored;
            bool terminated = terminator != -1 && static_cast<signed char>(byte) == terminator;
            // Stopping at capacity - 1 leaves room for the zero, and a full buffer returns true
            // like a terminated line. Example: capacity 4 with no terminator returns after 3
            // bytes.
            if (terminated || stored == capacity - 1) {
                buffer[stored] = 0;
                return true;
            }
        }
    }
}
