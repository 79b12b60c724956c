/*
 * Drives a serial device through the tty_ helpers. open finds the device node and claims it
 * exclusively, retrying once after a second when it is busy; it then saves the device's settings
 * and applies the line format, and close lowers the modem lines and restores those settings. Reads
 * go through a 4096-byte read-ahead that fill_read_ahead fills from the driver in waits of at most
 * 10 ms. take_run hands out runs of that read-ahead, and read_until, read_text, read_any,
 * read_byte and drain all build on it. A failure of write, read_until or set_baud records its
 * errno as the last error and closes the port.
 */
#include "connect/comport.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/src.h"
#include "util/timeutil.h"

namespace {

// The longest single wait for the driver to offer bytes; read loops check their own limits between
// such waits.
constexpr int DRIVER_WAIT_MS = 10;
// The pause before the one retry of an exclusive open that found the port busy.
constexpr int BUSY_RETRY_MS = 1000;
// The pause after new line settings are applied, before the port is used.
constexpr int SETTLE_MS = 60;

}  // namespace

void COMPORT::device_path(const char *name, char *path, size_t size)
{
    // A name holding '/' is used as given; a bare name is cut to 63 characters and placed under
    // /dev, so ttyUSB0 becomes /dev/ttyUSB0.
    if (std::strchr(name, '/') != nullptr)
        std::snprintf(path, size, "%s", name);
    else
        std::snprintf(path, size, "/dev/%.63s", name);
}

namespace {

// Access denied is the one failure a user can mend alone, so its text says how: join the
// device's group when that group may read and write it, else ask whoever owns it.
void access_denied_text(const char *path, char *text, size_t size)
{
    struct stat status {};
    // When stat fails, the mode and owner are unknown, so the group branch below answers with the
    // default group name.
    bool known = ::stat(path, &status) == 0;
    char scratch[1024];
    constexpr mode_t GROUP_READ_WRITE = S_IRGRP | S_IWGRP;
    // Without its details the usual owner of serial ports is the best advice.
    if (!known || (status.st_mode & GROUP_READ_WRITE) == GROUP_READ_WRITE) {
        group result{};
        group *found = nullptr;
        // This name is kept when stat failed or the group lookup found nothing; a found name is
        // cut to 32 characters.
        char group_name[64] = "dialout";
        if (known && ::getgrgid_r(status.st_gid, &result, scratch, sizeof scratch, &found) == 0 && found != nullptr)
            std::snprintf(group_name, sizeof group_name, "%.32s", found->gr_name);
        std::snprintf(text, size,
                      "Permission denied: %s belongs to group '%s'; add your user to that group "
                      "(usermod -aG %s <user>) and log in again",
                      path, group_name, group_name);
        return;
    }
    passwd result{};
    passwd *found = nullptr;
    char owner_name[64];
    // An owner the password database doesn't know is named by its numeric uid.
    if (::getpwuid_r(status.st_uid, &result, scratch, sizeof scratch, &found) == 0 && found != nullptr)
        std::snprintf(owner_name, sizeof owner_name, "%.32s", found->pw_name);
    else
        std::snprintf(owner_name, sizeof owner_name, "%u", static_cast<unsigned>(status.st_uid));
    // Only the permission bits are shown, in octal; for example 600 for a device that only its
    // owner may read and write.
    std::snprintf(text, size,
                  "Permission denied: %s is owned by '%s' with mode %03o, which gives no group read and "
                  "write access; ask its owner or an administrator for access",
                  path, owner_name, static_cast<unsigned>(status.st_mode & 0777));
}

}  // namespace

COMPORT::~COMPORT()
{
    close();
}

bool COMPORT::is_open()
{
    return handle_.load() >= 0;
}

int COMPORT::save_last_error()
{
    last_error_ = errno;
    return last_error_;
}

int COMPORT::record_error(int code)
{
    last_error_ = code;
    return code;
}

void COMPORT::set_name(const char *name)
{
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
}

const char *COMPORT::error_text(int code)
{
    thread_local char text[256];
    // Code 0 stands for the last recorded error.
    if (code == 0)
        code = last_error_;
    // A denied open gets advice built from the device node; this needs the name, which open sets
    // before it opens.
    if (code == EACCES && name_[0] != 0) {
        char path[NAME_SIZE + 8];
        device_path(name_, path, sizeof path);
        char full[1024];
        access_denied_text(path, full, sizeof full);
        // The advice can be longer than the 256-byte result, so it is cut to 255 characters.
        std::snprintf(text, sizeof text, "%.255s", full);
        return text;
    }
    std::snprintf(text, sizeof text, "%s", comport_error_text(code));
    return text;
}

void COMPORT::set_dtr(bool on)
{
    if (is_open() && dtr_control_)
        tty_set_modem_line(handle_.load(), MODEM_LINE::DTR, on);
}

void COMPORT::set_rts(bool on)
{
    if (is_open())
        tty_set_modem_line(handle_.load(), MODEM_LINE::RTS, on);
}

void COMPORT::close()
{
    if (!is_open())
        return;
    // RTS and DTR go low before the settings are restored and the descriptor closed; set_dtr does
    // nothing unless open had DTR control on.
    set_rts(false);
    set_dtr(false);
    restore_and_release();
}

void COMPORT::restore_and_release()
{
    // The handle becomes -1 first, so is_open reports the port as closed to any thread before the
    // descriptor is released.
    int fd = handle_.exchange(-1);
    tty_flush(fd);
    if (settings_saved_)
        tty_set_settings(fd, saved_settings_);
    settings_saved_ = false;
    tty_close(fd);
    // Bytes read ahead from this descriptor are dropped, so the next open starts empty.
    read_ahead_count_ = 0;
}

int COMPORT::open_device(const char *path)
{
    int fd = -1;
    int code = tty_open_exclusive(path, fd);
    // A busy port gets one more try after BUSY_RETRY_MS; an interrupt during that pause fails the
    // open with EINTR.
    if (code == EBUSY) {
        record_error(code);
        if (!interrupt_.sleep_ms(BUSY_RETRY_MS))
            return record_error(EINTR);
        code = tty_open_exclusive(path, fd);
    }
    if (code != 0)
        return record_error(code);
    handle_.store(fd);
    return 0;
}

int COMPORT::configure(uint32_t baud, int byte_size)
{
    int fd = handle_.load();
    tty_flush(fd);
    // The current settings are saved for restore_and_release; when reading them fails, nothing is
    // saved and the port is not configured.
    int code = tty_get_settings(fd, saved_settings_);
    settings_saved_ = code == 0;
    if (code == 0) {
        // The new settings start from the saved ones, and tty_make_line_settings then applies the
        // rate and the format.
        line_settings_ = saved_settings_;
        LINE_FORMAT format = line_format_;
        format.data_bits = byte_size;
        tty_make_line_settings(line_settings_, baud, format);
        code = tty_set_settings(fd, line_settings_);
    }
    // A successful set-up waits SETTLE_MS; an interrupt during that wait fails the open with
    // EINTR.
    if (code == 0 && !interrupt_.sleep_ms(SETTLE_MS))
        code = EINTR;
    return code;
}

int COMPORT::open(const char *name, uint32_t baud, bool dtr_control, bool dtr_state, int byte_size)
{
    if (is_open())
        close();
    dtr_control_ = dtr_control;
    set_name(name);
    read_ahead_count_ = 0;
    char path[NAME_SIZE + 8];
    device_path(name_, path, sizeof path);
    int code = open_device(path);
    if (code != 0)
        return code;
    code = configure(baud, byte_size);
    if (code != 0) {
        record_error(code);
        // A configuration failure restores whatever was saved and closes the port without touching
        // the modem lines.
        restore_and_release();
        return code;
    }
    set_rts(true);
    // Opening raised DTR; with DTR control off it goes low at once and stays low, since many
    // boards wire DTR to their reset.
    if (dtr_control_)
        set_dtr(dtr_state);
    else
        tty_set_modem_line(handle_.load(), MODEM_LINE::DTR, false);
    return 0;
}

int COMPORT::set_baud(uint32_t baud)
{
    if (!is_open())
        return 0;
    tty_set_rate(line_settings_, baud);
    int code = tty_set_settings(handle_.load(), line_settings_);
    if (code != 0) {
        record_error(code);
        // A rejected rate records the error and closes the port, which restores the settings saved
        // at open.
        close();
    }
    return code;
}

int COMPORT::set_modem_line(MODEM_LINE line, bool on)
{
    int fd = handle_.load();
    return fd >= 0 ? tty_set_modem_line(fd, line, on) : ENOTCONN;
}

int COMPORT::modem_status(int &bits_out)
{
    bits_out = 0;
    int fd = handle_.load();
    return fd >= 0 ? tty_get_modem_status(fd, bits_out) : ENOTCONN;
}

int COMPORT::write_format(const char *format, ...)
{
    char text[FORMAT_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return write_string(text);
}

int COMPORT::write(const void *data, int length, int *written_out)
{
    if (written_out != nullptr)
        *written_out = 0;
    if (!is_open())
        return 0;
    // Each write is echoed to standard output behind "--> "; the precision limits the echo to
    // length bytes, and a zero byte ends it early.
    std::printf("--> %.*s\n", length, static_cast<const char *>(data));
    const auto *bytes = static_cast<const uint8_t *>(data);
    int fd = handle_.load();
    int written = 0;
    uint32_t last_progress = milliseconds_now();
    while (written < length) {
        ssize_t count = ::write(fd, bytes + written, static_cast<size_t>(length - written));
        if (count > 0) {
            written += static_cast<int>(count);
            last_progress = milliseconds_now();
            continue;
        }
        // A write call that took nothing and reported no error counts as EIO.
        int code = (count < 0) ? errno : EIO;
        if (code == EAGAIN || code == EINTR) {
            // A terminal may report room it then refuses, so the stall counts from the last
            // byte taken, not from each wait.
            int32_t stalled_ms = static_cast<int32_t>(milliseconds_now() - last_progress);
            // Example: with the 10000 ms limit and 4000 ms since the last byte was taken, the wait
            // for room lasts at most 6000 ms.
            INTERRUPT_EVENT::WAIT wait = stalled_ms >= write_stall_ms
                                             ? INTERRUPT_EVENT::WAIT::TIMED_OUT
                                             : interrupt_.wait_for(fd, POLLOUT, write_stall_ms - stalled_ms);
            if (wait == INTERRUPT_EVENT::WAIT::READY)
                continue;
            code = INTERRUPT_EVENT::error_code(wait);
        }
        // On failure the number of bytes already sent is still reported, the error is recorded and
        // the port is closed.
        if (written_out != nullptr)
            *written_out = written;
        record_error(code);
        close();
        return code;
    }
    if (written_out != nullptr)
        *written_out = written;
    return 0;
}

int COMPORT::write_string(const char *text, int *written_out)
{
    return write(text, static_cast<int>(std::strlen(text)), written_out);
}

int COMPORT::fill_read_ahead()
{
    int fd = handle_.load();
    INTERRUPT_EVENT::WAIT wait = interrupt_.wait_for(fd, POLLIN, DRIVER_WAIT_MS);
    // A quiet driver is not an error: the caller gets 0 with the read-ahead still empty and keeps
    // looping on its own limits.
    if (wait == INTERRUPT_EVENT::WAIT::TIMED_OUT)
        return 0;
    if (wait != INTERRUPT_EVENT::WAIT::READY)
        return record_error(wait == INTERRUPT_EVENT::WAIT::INTERRUPTED ? EINTR : errno);
    ssize_t count = ::read(fd, read_ahead_, sizeof read_ahead_);
    // EAGAIN or EINTR from the read also count as nothing read yet.
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    if (count < 0)
        return record_error(errno);
    // Readable with nothing to read: the device hung up (an unplugged adapter).
    if (count == 0)
        return record_error(EIO);
    read_ahead_start_ = 0;
    read_ahead_count_ = static_cast<int>(count);
    read_ahead_time_us_ = system_time_us();
    return 0;
}

int COMPORT::take_run(uint8_t *buffer, int room, int terminator, int &taken, bool &ended)
{
    taken = 0;
    ended = false;
    if (read_ahead_count_ == 0) {
        int code = fill_read_ahead();
        if (code != 0 || read_ahead_count_ == 0)
            return code;
    }
    const uint8_t *start = read_ahead_ + read_ahead_start_;
    // room limits the run; any bytes beyond it stay in the read-ahead for the next call.
    taken = std::min(room, read_ahead_count_);
    // Only a terminator within the byte range is searched for, so NO_TERMINATOR (-1) takes the
    // whole run.
    if (terminator >= 0 && terminator <= UINT8_MAX) {
        if (const void *end = std::memchr(start, terminator, static_cast<size_t>(taken))) {
            // The run ends just after the terminator and includes it: with "OK\r\nX" and
            // terminator '\n', taken is 4.
            taken = static_cast<int>(static_cast<const uint8_t *>(end) - start) + 1;
            ended = true;
        }
    }
    if (buffer != nullptr)
        std::memcpy(buffer, start, static_cast<size_t>(taken));
    read_ahead_start_ += taken;
    read_ahead_count_ -= taken;
    return 0;
}

int COMPORT::read_byte(uint8_t &byte_out, int &got_out)
{
    bool ended = false;
    return take_run(&byte_out, 1, NO_TERMINATOR, got_out, ended);
}

const uint8_t *COMPORT::read_any(int &length_inout, int32_t total_ms, int32_t interchar_ms)
{
    thread_local uint8_t data[BUFFER_SIZE];
    // The thread's buffer is zeroed so that bytes from a longer earlier read don't show behind
    // this one.
    std::memset(data, 0, sizeof data);
    if (length_inout > BUFFER_SIZE)
        length_inout = BUFFER_SIZE;
    if (!is_open())
        return nullptr;
    if (read_until(data, length_inout, total_ms, interchar_ms, NO_TERMINATOR) != 0)
        return nullptr;
    return data;
}

int COMPORT::read_until(uint8_t *buffer, int &length_inout, int32_t total_ms, int32_t interchar_ms, int terminator)
{
    if (!is_open()) {
        length_inout = 0;
        return 0;
    }
    set_first_byte_time(0);
    uint32_t start = milliseconds_now();
    uint32_t last_byte = start;
    // The sign of total_ms chooses the mode, and its magnitude is the limit in milliseconds.
    uint32_t total_limit = static_cast<uint32_t>(std::abs(static_cast<int64_t>(total_ms)));
    // There is no quiet-time limit until the first byte arrives; before that, only the total limit
    // applies.
    int64_t char_limit = UNLIMITED;
    int count = 0;
    while (count < length_inout) {
        // The bytes already read ahead arrived together: they are taken as one run.
        int taken = 0;
        bool ended = false;
        int code = take_run(buffer != nullptr ? buffer + count : nullptr, length_inout - count, terminator, taken, ended);
        if (code != 0) {
            close();
            return code;
        }
        uint32_t now = milliseconds_now();
        if (taken != 0) {
            if (count == 0)
                set_first_byte_time(read_ahead_time_us_);
            last_byte = now;
            char_limit = interchar_ms;
            count += taken;
            if (ended)
                break;
        }
        // A positive total_ms ends the read only while nothing has come: total 500 with interchar
        // 50 waits up to 500 ms for a first byte, then ends at the first gap over 50 ms. A
        // negative total_ms ends the whole read after its magnitude.
        if (now - start > total_limit && (total_ms < 0 || count == 0))
            break;
        if (static_cast<int64_t>(now - last_byte) > char_limit)
            break;
    }
    // On a limit or a terminator the length becomes the count taken; a failure returns early,
    // leaving the length as asked and the port closed.
    length_inout = count;
    return 0;
}

const char *COMPORT::read_text(int32_t total_ms, int32_t interchar_ms, int terminator, int max_length)
{
    thread_local char text[BUFFER_SIZE];
    text[0] = 0;
    if (!is_open())
        return text;
    // One character is kept free for the terminating zero; a negative max_length reads nothing.
    int length = max_length < BUFFER_SIZE - 1 ? max_length : BUFFER_SIZE - 1;
    if (length < 0)
        length = 0;
    if (read_until(reinterpret_cast<uint8_t *>(text), length, total_ms, interchar_ms, terminator) != 0)
        length = 0;
    text[length] = 0;
    return text;
}

int COMPORT::drain(int32_t ms)
{
    if (!is_open())
        return 0;
    // The negative total limits the whole discard to ms, and the discard also ends after ms of
    // quiet.
    int length = UNLIMITED;
    // A failed read leaves the length as asked; nothing countable was thrown away then.
    if (read_until(nullptr, length, -ms, ms, NO_TERMINATOR) != 0)
        length = 0;
    // Bytes still held in the read-ahead are counted and dropped as well.
    int discarded = length + read_ahead_count_;
    read_ahead_count_ = 0;
    return discarded;
}
