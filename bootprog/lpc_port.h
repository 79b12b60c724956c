// LPC_PORT: the serial port of one call, opened exclusively (flock and TIOCEXCL, like serflash)
// and set to raw 8N1, the only framing the LPC2000 boot loader speaks. The ISP protocol is made
// of text lines, so the port reads lines; every wait is a poll() wait with a limit, so a silent
// part costs no CPU and never hangs the call. The port is closed when the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bootprog {

class LPC_PORT {
public:
    LPC_PORT() = default;
    LPC_PORT(const LPC_PORT &) = delete;
    LPC_PORT &operator=(const LPC_PORT &) = delete;
    ~LPC_PORT() { close(); }

    // The text of a failed open differs between the commands, as in serflash.
    enum class OPEN_FAILURE_TEXT { COULD_NOT_OPEN, PORT_CANNOT_BE_OPENED };

    // Opens and configures the port; on failure the level-1 message has been emitted.
    bool open(const char *device_path, int speed, OPEN_FAILURE_TEXT failure_text = OPEN_FAILURE_TEXT::COULD_NOT_OPEN);
    void close();

    // On failure reports and sets the call's failure flag.
    bool write(const std::string &text);

    // The next non-empty line (CR or LF ends one), waiting at most timeout_ms for it. False
    // on a time-out (what arrived so far stays for the next read).
    bool read_line(std::string &line, int timeout_ms);
    // Whatever arrives within the window (and was pending), as it came; false when nothing did.
    bool read_text(std::string &text, int window_ms);
    // Drops whatever is pending in both directions.
    void purge();

    // Milliseconds the bytes take on the line at the port's speed (10 bits a byte), rounded up.
    int wire_ms(size_t bytes) const;

    static int64_t now_ms();
    static void pause_ms(int milliseconds);

private:
    int descriptor_ = -1;
    int speed_ = 0;
    std::string pending_;

    bool fill(int64_t deadline_ms);
};

enum class LPC_LINE_SETTINGS_RESULT { APPLIED, READ_FAILED, WRITE_FAILED };

// Raw 8N1 at any speed (termios2 with BOTHER where there is no Bxxx constant).
LPC_LINE_SETTINGS_RESULT apply_lpc_line_settings(int descriptor, int speed);

} // namespace bootprog
