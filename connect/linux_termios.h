// The kernel's serial line interface, kept in this one file so that the kernel's termios2
// declarations (which clash with the C library's <termios.h>) never reach the rest of the
// program. Everything else in connect/ sees plain descriptors and the TTY_SETTINGS mirror.
// Every function returns 0 or the errno value of the call that failed.
#pragma once

#include <cstdint>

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

// Raw mode, receiver on, modem control lines ignored, no flow control of any kind, no parity,
// one stop bit, byte_size data bits (5 to 8) and the given rate.
void tty_make_line_settings(TTY_SETTINGS &settings, uint32_t baud, int byte_size);
// Any rate, through BOTHER when it has no B constant.
void tty_set_rate(TTY_SETTINGS &settings, uint32_t baud);

// Discards what is waiting in both directions.
int tty_flush(int fd);

enum class MODEM_LINE { DTR, RTS };
// Pseudo-terminals have no modem lines; callers ignore the result where that is harmless.
int tty_set_modem_line(int fd, MODEM_LINE line, bool on);

// Sees every modem-line request before it is made, from the thread that makes it; null (the
// default) sees nothing. Tests use it, since a pseudo-terminal cannot show its modem lines.
using MODEM_LINE_OBSERVER = void (*)(int fd, MODEM_LINE line, bool on);
void tty_observe_modem_lines(MODEM_LINE_OBSERVER observer);
