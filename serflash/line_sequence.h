// LINE_SEQUENCE: a sequence of DTR/RTS settings that takes a board with RESET and BOOT0 wired to
// the adapter's modem lines into its bootloader (option ENTER=) or back into its application
// (option EXIT=). Spelling, made to sit in the comma-separated option word: steps separated by
// '/', each a '+'-joined list of lines, DTR or RTS to assert a line (TIOCMBIS), -DTR or -RTS to
// release it (TIOCMBIC). Every step is followed by a 100 ms pause.
#pragma once

#include <cstdint>

namespace serflash {

// Changes modem lines like ioctl(descriptor, request, &bits) with TIOCMBIS or TIOCMBIC. The
// library drives the lines only through this function, so a test can watch them on a
// pseudo-terminal, which has none.
using MODEM_CONTROL = int (*)(int descriptor, unsigned long request, int bits);
void set_modem_control(MODEM_CONTROL control); // null restores the real ioctl

class LINE_SEQUENCE {
public:
    static constexpr int MAX_STEPS = 16;
    static constexpr int STEP_PAUSE_MS = 100;

    // False when the text is not a sequence (an empty one included).
    bool parse(const char *text);
    bool empty() const { return step_count == 0; }

    // Sets every step in order with its pause. A port without modem lines (a pseudo-terminal)
    // refuses the changes; that is no reason to stop.
    void run(int descriptor) const;

private:
    struct STEP {
        int asserted = 0; // TIOCM_DTR and TIOCM_RTS bits
        int released = 0;
    };
    STEP steps[MAX_STEPS];
    int step_count = 0;

    static bool parse_step(const char *text, STEP &step);
};

} // namespace serflash
