// The kernel's serial line interface, kept in this one file so that the kernel's termios2
// declarations (which clash with the C library's <termios.h>) never reach the rest of the
// program. Everything else in connect/ sees plain descriptors and the TTY_SETTINGS mirror.
// Every function returns 0 or the errno value of the call that failed.
#pragma once

#include <cstdint>

#include "connect/line_format.h"

// The fields of the kernel's termios2, so that a port can save and restore them as they were.
struct TTY_SETTINGS {
    uint32_t input_flags = 0;
    uint32_t output_flags = 0;
    uint32_t control_flags = 0;
    uint32_t local_flags = 0;
    uint8_t line_discipline = 0;
    uint8_t control_characters[19] = {};
    uint32_t input_speed = 0;
    uint32_t output_speed = 0;
};

// Opens path for reading and writing without becoming its controlling terminal and claims it
// exclusively (TIOCEXCL for other openers, flock for other programs that check). A port that
// another program holds reports EBUSY.
int tty_open_exclusive(const char *path, int &fd_out);
void tty_close(int fd);

int tty_get_settings(int fd, TTY_SETTINGS &settings);
int tty_set_settings(int fd, const TTY_SETTINGS &settings);

// Raw mode, receiver on, modem control lines ignored, and the format's data bits, parity (mark
// and space through CMSPAR), stop bits and flow control (CRTSCTS, or IXON and IXOFF with the
// usual DC1 and DC3), at the given rate. A pure function of its arguments.
void tty_make_line_settings(TTY_SETTINGS &settings, uint32_t baud, const LINE_FORMAT &format);
// Any rate, through BOTHER when it has no B constant.
void tty_set_rate(TTY_SETTINGS &settings, uint32_t baud);

// Discards what is waiting in both directions.
int tty_flush(int fd);

// BREAK is the transmit line held at space (TIOCSBRK) or let go (TIOCCBRK).
enum class MODEM_LINE { DTR, RTS, BREAK };
// Pseudo-terminals have no modem lines; callers ignore the result where that is harmless.
int tty_set_modem_line(int fd, MODEM_LINE line, bool on);

// The input lines of TIOCMGET, as bits of tty_get_modem_status.
enum MODEM_STATUS_BIT : int { MODEM_CTS = 1, MODEM_DSR = 2, MODEM_DCD = 4, MODEM_RI = 8 };
// A pseudo-terminal reports no modem lines (an error).
int tty_get_modem_status(int fd, int &bits_out);

// Sees every modem-line request before it is made, from the thread that makes it; null (the
// default) sees nothing. Tests use it, since a pseudo-terminal cannot show its modem lines.
using MODEM_LINE_OBSERVER = void (*)(int fd, MODEM_LINE line, bool on);
void tty_observe_modem_lines(MODEM_LINE_OBSERVER observer);
// Answers tty_get_modem_status in place of the device when it returns true, from the thread
// that asks; null (the default) lets the device answer. For tests, for the same reason.
using MODEM_STATUS_SOURCE = bool (*)(int fd, int &bits_out);
void tty_answer_modem_status(MODEM_STATUS_SOURCE source);
