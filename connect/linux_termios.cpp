/*
 * Wraps the ioctls a serial port needs. It opens and claims the port, copies termios2 into and out
 * of TTY_SETTINGS, and builds raw-mode settings from a LINE_FORMAT and a rate. It also drives and
 * reads the modem lines, with two test hooks held in atomics that can replace or watch the device.
 * Callers get settings with tty_get_settings, change them with tty_make_line_settings, and apply
 * them with tty_set_settings.
 */
#include "connect/linux_termios.h"

#include <asm/termbits.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Keeps the two control character arrays the same size, so each memcpy below copies exactly the
// whole array.
static_assert(sizeof(termios2{}.c_cc) == sizeof(TTY_SETTINGS{}.control_characters));

int tty_open_exclusive(const char *path, int &fd_out)
{
    fd_out = -1;
    // O_NONBLOCK keeps open from waiting on the line, and O_NOCTTY keeps the port from becoming
    // the program's terminal.
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Each failure closes the descriptor, so fd_out stays -1 whenever a code is returned.
        int code = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(fd);
        return code;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        int code = errno;
        ::close(fd);
        return code;
    }
    fd_out = fd;
    return 0;
}

void tty_close(int fd)
{
    // A negative descriptor is ignored, so closing a port that never opened is harmless;
    // exclusivity is released before the close.
    if (fd < 0)
        return;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

int tty_get_settings(int fd, TTY_SETTINGS &settings)
{
    termios2 kernel{};
    if (::ioctl(fd, TCGETS2, &kernel) != 0)
        return errno;
    settings.input_flags = kernel.c_iflag;
    settings.output_flags = kernel.c_oflag;
    settings.control_flags = kernel.c_cflag;
    settings.local_flags = kernel.c_lflag;
    settings.line_discipline = kernel.c_line;
    std::memcpy(settings.control_characters, kernel.c_cc, sizeof kernel.c_cc);
    settings.input_speed = kernel.c_ispeed;
    settings.output_speed = kernel.c_ospeed;
    return 0;
}

int tty_set_settings(int fd, const TTY_SETTINGS &settings)
{
    // Zero-initialised, so only the mirrored fields reach the kernel.
    termios2 kernel{};
    kernel.c_iflag = settings.input_flags;
    kernel.c_oflag = settings.output_flags;
    kernel.c_cflag = settings.control_flags;
    kernel.c_lflag = settings.local_flags;
    kernel.c_line = settings.line_discipline;
    std::memcpy(kernel.c_cc, settings.control_characters, sizeof kernel.c_cc);
    kernel.c_ispeed = settings.input_speed;
    kernel.c_ospeed = settings.output_speed;
    if (::ioctl(fd, TCSETS2, &kernel) != 0)
        return errno;
    return 0;
}

// Any count outside 5 to 7 gets CS8.
static tcflag_t size_flag(int data_bits)
{
    switch (data_bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

static tcflag_t parity_flags(PARITY parity)
{
    switch (parity) {
    case PARITY::EVEN:
        return PARENB;
    case PARITY::ODD:
        return PARENB | PARODD;
    // With CMSPAR the parity bit is fixed: PARODD makes it always 1 (mark), and without PARODD it
    // is always 0 (space).
    case PARITY::MARK:
        return PARENB | CMSPAR | PARODD;
    case PARITY::SPACE:
        return PARENB | CMSPAR;
    case PARITY::NONE:
        break;
    }
    return 0;
}

void tty_make_line_settings(TTY_SETTINGS &settings, uint32_t baud, const LINE_FORMAT &format)
{
    // Clearing these gives raw input: no break or parity marking, no stripping to 7 bits, no CR or
    // LF translation, and no software flow control unless XON_XOFF sets it again below.
    settings.input_flags &= ~static_cast<uint32_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                                    IXOFF | IXANY | INPCK);
    settings.output_flags &= ~static_cast<uint32_t>(OPOST);
    settings.local_flags &= ~static_cast<uint32_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // All format bits are cleared first so that a previous format leaves nothing behind; CLOCAL
    // ignores the modem lines and CREAD turns the receiver on.
    settings.control_flags &= ~static_cast<uint32_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.control_flags |= static_cast<uint32_t>(size_flag(format.data_bits) | parity_flags(format.parity) |
                                                    CREAD | CLOCAL);
    if (format.stop_bits == 2)
        settings.control_flags |= static_cast<uint32_t>(CSTOPB);
    if (format.flow == FLOW_CONTROL::RTS_CTS)
        settings.control_flags |= static_cast<uint32_t>(CRTSCTS);
    if (format.flow == FLOW_CONTROL::XON_XOFF) {
        settings.input_flags |= static_cast<uint32_t>(IXON | IXOFF);
        settings.control_characters[VSTART] = 0x11;
        settings.control_characters[VSTOP] = 0x13;
    }
    // VMIN and VTIME of 0 make a read return at once with whatever is waiting, possibly nothing.
    settings.control_characters[VMIN] = 0;
    settings.control_characters[VTIME] = 0;
    tty_set_rate(settings, baud);
}

void tty_set_rate(TTY_SETTINGS &settings, uint32_t baud)
{
    // The rate bits for output and for input (shifted by IBSHIFT) are replaced by BOTHER, so the
    // kernel takes the two speed fields as plain numbers, such as 250000.
    settings.control_flags &= ~static_cast<uint32_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.control_flags |= static_cast<uint32_t>(BOTHER | (BOTHER << IBSHIFT));
    settings.input_speed = baud;
    settings.output_speed = baud;
}

int tty_flush(int fd)
{
    if (::ioctl(fd, TCFLSH, TCIOFLUSH) != 0)
        return errno;
    return 0;
}

// Atomic so that a test can install a hook on one thread while another thread uses the port.
static std::atomic<MODEM_LINE_OBSERVER> modem_line_observer{nullptr};
static std::atomic<MODEM_STATUS_SOURCE> modem_status_source{nullptr};

void tty_observe_modem_lines(MODEM_LINE_OBSERVER observer)
{
    modem_line_observer.store(observer);
}

void tty_answer_modem_status(MODEM_STATUS_SOURCE source)
{
    modem_status_source.store(source);
}

int tty_set_modem_line(int fd, MODEM_LINE line, bool on)
{
    // The observer sees the request before the ioctl, even when the ioctl then fails.
    if (MODEM_LINE_OBSERVER observer = modem_line_observer.load())
        observer(fd, line, on);
    if (line == MODEM_LINE::BREAK)
        return ::ioctl(fd, on ? TIOCSBRK : TIOCCBRK) != 0 ? errno : 0;
    // Only DTR and RTS remain here, so every line that is not DTR is RTS.
    int bits = (line == MODEM_LINE::DTR) ? TIOCM_DTR : TIOCM_RTS;
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0)
        return errno;
    return 0;
}

int tty_get_modem_status(int fd, int &bits_out)
{
    // Zeroed first, so a failure leaves no stale bits.
    bits_out = 0;
    // A source that returns false lets the device answer instead.
    if (MODEM_STATUS_SOURCE source = modem_status_source.load(); source != nullptr && source(fd, bits_out))
        return 0;
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) != 0)
        return errno;
    // Example: CTS and CD set give MODEM_CTS | MODEM_DCD = 5.
    bits_out = ((lines & TIOCM_CTS) ? MODEM_CTS : 0) | ((lines & TIOCM_DSR) ? MODEM_DSR : 0) |
               ((lines & TIOCM_CD) ? MODEM_DCD : 0) | ((lines & TIOCM_RI) ? MODEM_RI : 0);
    return 0;
}
