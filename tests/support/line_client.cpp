/*
 * LINE_CLIENT holds a nonblocking descriptor, either a raw pty or a loopback TCP socket, together
 * with pending_, the bytes read but not yet consumed. fill waits through poll and appends one read
 * of up to 4096 bytes. read_line, read_bytes and read_until_quiet consume from pending_ and call
 * fill with the time left before their deadline. Opening and closing both drop pending_, so bytes
 * from an earlier link never show up on a new one. write retries partial and would-block writes,
 * polling for room, for up to 5 s.
 */
#include "tests/support/line_client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The steady clock keeps deadlines unaffected by changes to wall-clock time.
int64_t milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

speed_t speed_constant(uint32_t baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // B0 marks an unsupported rate, and open_pty rejects it before opening anything.
    default: return B0;
    }
}

} // namespace

LINE_CLIENT::~LINE_CLIENT() { close(); }

void LINE_CLIENT::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

bool LINE_CLIENT::open_pty(const std::string &path, uint32_t baud, bool even_parity) {
    close();
    if (speed_constant(baud) == B0)
        return false;
    // O_NOCTTY keeps the pty from becoming the controlling terminal; O_NONBLOCK makes every wait
    // go through poll.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    termios settings{};
    tcgetattr(fd_, &settings);
    // cfmakeraw turns off echo, line editing and CR/NL translation and clears parity, so even
    // parity has to be set afterwards.
    cfmakeraw(&settings);
    if (even_parity)
        settings.c_cflag |= PARENB;
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetspeed(&settings, speed_constant(baud));
    tcsetattr(fd_, TCSANOW, &settings);
    // Discards anything queued before the settings took effect.
    tcflush(fd_, TCIOFLUSH);
    return true;
}

bool LINE_CLIENT::open_tcp(int port) {
    close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // close resets fd_ to -1, so a failed connect leaves the client closed.
    if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    int on = 1;
    // TCP_NODELAY sends small writes at once instead of holding them back.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Nonblocking mode is set only after connect, so the connect itself blocks.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool LINE_CLIENT::write(const void *data, size_t length) {
    const char *bytes = static_cast<const char *>(data);
    int64_t deadline = milliseconds() + 5000;
    while (length > 0 && fd_ >= 0) {
        ssize_t count = ::write(fd_, bytes, length);
        // A partial write advances the pointer and retries the rest; a result of -1 falls through
        // to poll.
        if (count > 0) {
            bytes += count;
            length -= static_cast<size_t>(count);
            continue;
        }
        pollfd wait{fd_, POLLOUT, 0};
        // A poll timeout returns 0 and keeps the loop going, so only the 5 s deadline or a poll
        // error ends it.
        if (milliseconds() > deadline || poll(&wait, 1, 100) < 0)
            return false;
    }
    return length == 0;
}

bool LINE_CLIENT::write_line(const std::string &text) {
    std::string line = text + "\r\n";
    return write(line.data(), line.size());
}

bool LINE_CLIENT::wait_readable(int timeout_ms) {
    pollfd wait{fd_, POLLIN, 0};
    // Negative timeouts are clamped to 0 because poll would treat them as waiting forever.
    return fd_ >= 0 && poll(&wait, 1, std::max(timeout_ms, 0)) > 0 && (wait.revents & POLLIN);
}

bool LINE_CLIENT::fill(int timeout_ms) {
    if (!wait_readable(timeout_ms))
        return false;
    char buffer[4096];
    ssize_t count = ::read(fd_, buffer, sizeof buffer);
    // 0 means the peer closed, which counts as a failure just like a read error.
    if (count <= 0)
        return false;
    pending_.append(buffer, static_cast<size_t>(count));
    return true;
}

std::optional<std::string> LINE_CLIENT::read_line(int timeout_ms) {
    int64_t deadline = milliseconds() + timeout_ms;
    size_t end;
    // Once the deadline has passed, the remaining time is negative and wait_readable makes a last
    // zero-wait check.
    while ((end = pending_.find('\n')) == std::string::npos)
        if (!fill(static_cast<int>(deadline - milliseconds())))
            return std::nullopt;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    // Only a single trailing CR is removed, so both "\r\n" and "\n" endings give the same line.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::vector<uint8_t> LINE_CLIENT::read_bytes(size_t count, int timeout_ms) {
    int64_t deadline = milliseconds() + timeout_ms;
    while (pending_.size() < count && fill(static_cast<int>(deadline - milliseconds()))) {
    }
    // When time runs out, whatever has arrived is returned, possibly fewer than count bytes.
    size_t taken = std::min(count, pending_.size());
    std::vector<uint8_t> bytes(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    pending_.erase(0, taken);
    return bytes;
}

std::string LINE_CLIENT::read_until_quiet(int quiet_ms, int limit_ms) {
    int64_t deadline = milliseconds() + limit_ms;
    // Each wait is capped at quiet_ms, so a gap of quiet_ms ends the loop, while limit_ms caps the
    // whole call.
    while (milliseconds() < deadline &&
           fill(static_cast<int>(std::min<int64_t>(quiet_ms, deadline - milliseconds())))) {
    }
    std::string text;
    // The swap hands back everything buffered, including any partial line, and leaves pending_
    // empty.
    text.swap(pending_);
    return text;
}

std::optional<std::string> LINE_CLIENT::query(const std::string &text, int timeout_ms) {
    if (!write_line(text))
        return std::nullopt;
    return read_line(timeout_ms);
}
