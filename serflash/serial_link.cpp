// This file holds the library's port code: opening the port exclusively, flushing, and the poll()
// waits that stand in for the driver's time-outs (the line settings are in line_settings.cpp).
#include "serflash/serial_link.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "serflash/call_context.h"

namespace serflash {

// Writes are not limited by the protocol; a line that takes no byte at all for this long is
// taken as failed rather than waited on for ever.
static constexpr int WRITE_STALL_LIMIT_MS = 10000;

// Milliseconds on CLOCK_MONOTONIC, so clock changes cannot stretch or cut a wait. For example,
// tv_sec 12 and tv_nsec 345678901 give 12345. read_more's start_ms must come from here.
int64_t SERIAL_LINK::now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// poll with no descriptors is a plain sleep that can end early on a signal, so the loop sleeps
// again for whatever is left until the fixed end. A zero or negative time returns at once.
void SERIAL_LINK::pause_ms(int milliseconds)
{
    const int64_t end = now_ms() + milliseconds;
    for (int64_t left = milliseconds; left > 0; left = end - now_ms())
        poll(nullptr, 0, static_cast<int>(left));
}

// Zeroes all FRAME_SIZE (260) bytes.
void SERIAL_LINK::clear_frame()
{
    std::memset(frame, 0, sizeof frame);
}

// Who may open the device: the group only when its members can read and write it, otherwise
// the owner alone.
static void report_who_may_open(const char *device_path)
{
    // If stat fails, only the reason line that was already printed remains.
    struct stat status {};
    if (stat(device_path, &status) != 0)
        return;
    // One buffer serves both lookups in turn. If an entry does not fit, the lookup returns nonzero
    // and the next branch is used: the owner message after the group lookup, the numeric uid after
    // the user lookup.
    char scratch[1024];
    // Permission bits only, printed in octal; mode 0660 prints as "660".
    const unsigned mode = status.st_mode & 0777;
    group group_entry{};
    group *group_found = nullptr;
    // The group must have both read and write bits. With mode 640 the group can only read, so the
    // owner is named instead.
    const bool group_may = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (group_may && getgrgid_r(status.st_gid, &group_entry, scratch, sizeof scratch, &group_found) == 0 &&
        group_found != nullptr) {
        call_context().message(SERFLASH_MSG_ERROR,
                               "Members of group '%s' may open %s (mode %03o): add your user to that group "
                               "(usermod -aG %s <user>) and log in again\n",
                               group_found->gr_name, device_path, mode, group_found->gr_name);
        return;
    }
    passwd user_entry{};
    passwd *user_found = nullptr;
    if (getpwuid_r(status.st_uid, &user_entry, scratch, sizeof scratch, &user_found) == 0 && user_found != nullptr)
        call_context().message(SERFLASH_MSG_ERROR, "Only user '%s' may open %s (mode %03o)\n", user_found->pw_name,
                               device_path, mode);
    else
        call_context().message(SERFLASH_MSG_ERROR, "Only user %u may open %s (mode %03o)\n",
                               static_cast<unsigned>(status.st_uid), device_path, mode);
}

// EWOULDBLOCK here is the flock refusal, meaning another holder has the lock. A permission error
// also adds who may open the device.
static void report_open_failure_reason(const char *device_path, int error)
{
    if (error == EWOULDBLOCK) {
        call_context().message(SERFLASH_MSG_ERROR, "Reason: %s is in use by another program\n", device_path);
        return;
    }
    call_context().message(SERFLASH_MSG_ERROR, "Reason: %s\n", std::strerror(error));
    if (error == EACCES || error == EPERM)
        report_who_may_open(device_path);
}

// The order is: open non-blocking (reads and writes then return EAGAIN, which the poll loops
// handle), take the flock, set TIOCEXCL, then flush and apply the line settings. Any failure
// leaves the port closed.
bool SERIAL_LINK::open(const char *device_path, int speed, OPEN_FAILURE_TEXT failure_text)
{
    CALL_CONTEXT &call = call_context();
    descriptor = ::open(device_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // errno is saved at once, since the flock, close and message calls that follow may change it.
    int error = errno;
    // Not shared: the port is taken exclusively, and a port another program holds cannot be opened.
    if (descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        // close() sets descriptor to -1, so the failure branch below reports this with the flock's
        // errno.
        close();
    }
    if (descriptor < 0) {
        if (failure_text == OPEN_FAILURE_TEXT::COULD_NOT_OPEN)
            call.message(SERFLASH_MSG_ERROR, "\nCould not open %s\n\n", device_path);
        else
            call.message(SERFLASH_MSG_ERROR, "\nPort '%s' can't be opened\n\n", device_path);
        report_open_failure_reason(device_path, error);
        return false;
    }
    // While set, further opens of this terminal are refused; the result is not checked.
    ioctl(descriptor, TIOCEXCL);
    // configure has already printed its own message; closing here leaves no half-set-up port open.
    if (!configure(speed)) {
        close();
        return false;
    }
    return true;
}

// The flush drops bytes queued before the open, so the first reply read is not stale. The message
// texts keep the GetCommState/SetCommState wording.
bool SERIAL_LINK::configure(int speed)
{
    CALL_CONTEXT &call = call_context();
    if (tcflush(descriptor, TCIOFLUSH) != 0) {
        call.message(SERFLASH_MSG_ERROR, "\nFailed to flush serial port\n\n");
        return false;
    }
    switch (apply_line_settings(descriptor, speed)) {
    case LINE_SETTINGS_RESULT::READ_FAILED:
        call.message(SERFLASH_MSG_ERROR, "\nGetCommState() failed\n\n");
        return false;
    case LINE_SETTINGS_RESULT::WRITE_FAILED:
        call.message(SERFLASH_MSG_ERROR, "\nSetCommState() failed\n\n");
        return false;
    case LINE_SETTINGS_RESULT::APPLIED:
        break;
    }
    return true;
}

void SERIAL_LINK::close()
{
    // Safe to call twice: the destructor calls it again after an explicit close or a failed open.
    if (descriptor < 0)
        return;
    // The exclusive flag belongs to the terminal, not to this descriptor: give it back so the
    // next call (or program) can open the port again.
    ioctl(descriptor, TIOCNXCL);
    ::close(descriptor);
    // -1 is what every other method and a repeated close treat as closed.
    descriptor = -1;
}

void SERIAL_LINK::purge()
{
    // The result is ignored; a purge that fails simply leaves the pending bytes.
    tcflush(descriptor, TCIOFLUSH);
}

// True only when poll reports the descriptor ready and POLLOUT is among the events. A time-out, a
// poll error or only POLLERR/POLLHUP give false.
bool SERIAL_LINK::wait_writable(int timeout_ms)
{
    pollfd entry{descriptor, POLLOUT, 0};
    return poll(&entry, 1, timeout_ms) > 0 && (entry.revents & POLLOUT) != 0;
}

bool SERIAL_LINK::write(const uint8_t *bytes, size_t count)
{
    if (write_all(bytes, count))
        return true;
    call_context().message(SERFLASH_MSG_INFO, "\nWriteFile() failed\n");
    call_context().set_failure();
    return false;
}

// Partial writes continue from where they stopped and EINTR retries. EAGAIN waits up to
// WRITE_STALL_LIMIT_MS for room, and that limit applies to each stall, not to the whole write. A
// write of 0 bytes, or any other error, fails. count 0 succeeds at once.
bool SERIAL_LINK::write_all(const uint8_t *bytes, size_t count)
{
    size_t written = 0;
    while (written < count) {
        const ssize_t result = ::write(descriptor, bytes + written, count - written);
        if (result > 0) {
            written += static_cast<size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && errno == EAGAIN && wait_writable(WRITE_STALL_LIMIT_MS))
            continue;
        return false;
    }
    return true;
}

// The deadline is start_ms + timeout_ms, so several calls can share one time budget. Once
// line_error is set, every call returns offset at once.
int SERIAL_LINK::read_more(int offset, int wanted, int64_t start_ms, int timeout_ms)
{
    if (wanted > FRAME_SIZE)
        wanted = FRAME_SIZE;
    int received = offset;
    while (received < wanted && line_error == 0) {
        const int64_t elapsed = now_ms() - start_ms;
        // Only a strictly later time ends the loop; at exactly timeout_ms one more poll is made.
        if (elapsed > timeout_ms)
            break;
        // The +1 keeps poll from waking just before the deadline. With timeout 1000 and 400 ms
        // gone, poll waits 601 ms.
        const int left_ms = static_cast<int>(timeout_ms - elapsed) + 1;
        pollfd entry{descriptor, POLLIN, 0};
        const int ready = poll(&entry, 1, left_ms);
        // A poll time-out or signal goes back to the elapsed check, which ends the loop once the
        // time is up.
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t result = ::read(descriptor, frame + received, static_cast<size_t>(wanted - received));
        // POLLIN followed by a read of 0 bytes is a hang-up and is stored as EIO. EAGAIN and EINTR
        // are retried, and any other error's errno is kept.
        if (result > 0)
            received += static_cast<int>(result);
        else if (ready < 0 || result == 0 || (errno != EAGAIN && errno != EINTR))
            line_error = result < 0 || ready < 0 ? errno : EIO; // hung up: nothing more will come
    }
    // Counts from the frame's start, so offset is included.
    return received;
}

// Always fills from frame[0] with a fresh start time.
int SERIAL_LINK::read(int wanted, int timeout_ms, READ_REPORT report)
{
    // Clamped here as well, so the time-out test below compares with what read_more could deliver:
    // a request for 300 becomes 260.
    if (wanted > FRAME_SIZE)
        wanted = FRAME_SIZE;
    const int received = read_more(0, wanted, now_ms(), timeout_ms);
    // SILENT leaves a short read for the caller to judge, with no message and no failure flag.
    if (received < wanted && report == READ_REPORT::REPORTED)
        report_time_out(received, timeout_ms);
    return received;
}

// A stored port error takes precedence. Otherwise the count is shown with the first received byte,
// or the time waited when nothing came.
void SERIAL_LINK::report_time_out(int received, int timeout_ms)
{
    CALL_CONTEXT &call = call_context();
    if (line_error != 0)
        call.message(SERFLASH_MSG_ERROR, "Serial port error: %s\n", std::strerror(line_error));
    else if (received > 0)
        call.message(SERFLASH_MSG_INFO, "Timed out after %d bytes (first = 0x%.02X)\n", received, frame[0]);
    else
        call.message(SERFLASH_MSG_INFO, "Timed out after %d msec\n", timeout_ms);
    // The failure flag is set in all three cases.
    call.set_failure();
}

} // namespace serflash
