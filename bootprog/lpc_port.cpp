#include "bootprog/lpc_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "bootprog/bootprog.h"
#include "serflash/call_context.h"

namespace bootprog {

namespace {

// A line that takes no byte at all for this long is taken as failed rather than waited on.
constexpr int WRITE_STALL_LIMIT_MS = 10000;
constexpr int BITS_PER_BYTE = 10;
// Longer lines than any the protocol has are noise; what is kept stays bounded.
constexpr size_t LINE_LIMIT = 1024;

} // namespace

int64_t LPC_PORT::now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void LPC_PORT::pause_ms(int milliseconds)
{
    const int64_t end = now_ms() + milliseconds;
    for (int64_t left = milliseconds; left > 0; left = end - now_ms())
        poll(nullptr, 0, static_cast<int>(left));
}

bool LPC_PORT::open(const char *device_path, int speed, OPEN_FAILURE_TEXT failure_text)
{
    serflash::CALL_CONTEXT &call = serflash::call_context();
    descriptor_ = ::open(device_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Not shared: a port another program holds cannot be opened.
    if (descriptor_ >= 0 && flock(descriptor_, LOCK_EX | LOCK_NB) != 0)
        close();
    if (descriptor_ < 0) {
        if (failure_text == OPEN_FAILURE_TEXT::COULD_NOT_OPEN)
            call.message(BOOTPROG_MSG_ERROR, "\nCould not open %s\n\n", device_path);
        else
            call.message(BOOTPROG_MSG_ERROR, "\nPort '%s' can't be opened\n\n", device_path);
        return false;
    }
    ioctl(descriptor_, TIOCEXCL);
    speed_ = speed;
    const LPC_LINE_SETTINGS_RESULT result = apply_lpc_line_settings(descriptor_, speed);
    if (result != LPC_LINE_SETTINGS_RESULT::APPLIED) {
        call.message(BOOTPROG_MSG_ERROR, result == LPC_LINE_SETTINGS_RESULT::READ_FAILED
                                             ? "\nGetCommState() failed\n\n"
                                             : "\nSetCommState() failed\n\n");
        close();
        return false;
    }
    purge();
    return true;
}

void LPC_PORT::close()
{
    if (descriptor_ < 0)
        return;
    // The exclusive flag belongs to the terminal: give it back for the next call or program.
    ioctl(descriptor_, TIOCNXCL);
    ::close(descriptor_);
    descriptor_ = -1;
}

void LPC_PORT::purge()
{
    tcflush(descriptor_, TCIOFLUSH);
    pending_.clear();
}

int LPC_PORT::wire_ms(size_t bytes) const
{
    if (speed_ <= 0)
        return 0;
    return static_cast<int>((static_cast<int64_t>(bytes) * BITS_PER_BYTE * 1000 + speed_ - 1) / speed_);
}

bool LPC_PORT::write(const std::string &text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t result = ::write(descriptor_, text.data() + written, text.size() - written);
        if (result > 0) {
            written += static_cast<size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        pollfd entry{descriptor_, POLLOUT, 0};
        if (result < 0 && errno == EAGAIN && poll(&entry, 1, WRITE_STALL_LIMIT_MS) > 0 &&
            (entry.revents & POLLOUT) != 0)
            continue;
        serflash::call_context().message(BOOTPROG_MSG_ERROR, "\nWriteFile() failed\n");
        serflash::call_context().set_failure();
        return false;
    }
    return true;
}

// Adds what arrives before the deadline to the pending text; false when nothing came.
bool LPC_PORT::fill(int64_t deadline_ms)
{
    char buffer[512];
    for (;;) {
        const int64_t left_ms = deadline_ms - now_ms();
        if (left_ms < 0)
            return false;
        pollfd entry{descriptor_, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left_ms));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
        if (count > 0) {
            pending_.append(buffer, static_cast<size_t>(count));
            return true;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // The line is gone (a hung-up terminal): let the time run out without spinning.
        pause_ms(static_cast<int>(left_ms));
        return false;
    }
}

bool LPC_PORT::read_line(std::string &line, int timeout_ms)
{
    const int64_t deadline_ms = now_ms() + timeout_ms;
    for (;;) {
        // CR and LF each end a line, so an answer that runs on behind a bare CR (an echo
        // ending in CR alone) still reads as its own line; the empty ones between are dropped.
        const size_t end = pending_.find_first_of("\r\n");
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.empty())
                continue;
            return true;
        }
        if (pending_.size() > LINE_LIMIT)
            pending_.erase(0, pending_.size() - LINE_LIMIT);
        if (!fill(deadline_ms))
            return false;
    }
}

} // namespace bootprog

namespace bootprog {

bool LPC_PORT::read_text(std::string &text, int window_ms)
{
    const int64_t deadline_ms = now_ms() + window_ms;
    while (fill(deadline_ms)) {
    }
    text.swap(pending_);
    pending_.clear();
    return !text.empty();
}

} // namespace bootprog
