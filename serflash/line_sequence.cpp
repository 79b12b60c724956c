/*
 * Parses ENTER=/EXIT= text into at most MAX_STEPS steps, each a set of modem bits to assert and a
 * set to release, and plays them on a descriptor. Every line change goes through the modem_control
 * pointer. set_modem_control can point it at a test function, and a null argument restores the
 * ioctl wrapper. parse resets the object before reading the text.
 */
#include "serflash/line_sequence.h"

#include <sys/ioctl.h>

#include <cstdio>
#include <cstring>

#include "serflash/serial_link.h"

namespace serflash {

namespace {

int real_modem_control(int descriptor, unsigned long request, int bits)
{
    return ioctl(descriptor, request, &bits);
}

MODEM_CONTROL modem_control = real_modem_control;

constexpr int STEP_TEXT_SIZE = 128;

} // namespace

void set_modem_control(MODEM_CONTROL control)
{
    modem_control = control != nullptr ? control : real_modem_control;
}

bool LINE_SEQUENCE::parse_step(const char *text, STEP &step)
{
    char copy[STEP_TEXT_SIZE];
    // The step is copied because strtok_r writes into its buffer; parse already limited the text
    // to fit.
    std::snprintf(copy, sizeof copy, "%s", text);
    char *save = nullptr;
    for (char *line = strtok_r(copy, "+", &save); line != nullptr; line = strtok_r(nullptr, "+", &save)) {
        const bool release = line[0] == '-';
        const char *name = release ? line + 1 : line;
        // An unknown name gives 0 and fails the step. Example: "DTR+-RTS" sets asserted to
        // TIOCM_DTR and released to TIOCM_RTS, while "DTR+-DTR" fails because DTR appears twice.
        const int bit = std::strcmp(name, "DTR") == 0 ? TIOCM_DTR : std::strcmp(name, "RTS") == 0 ? TIOCM_RTS : 0;
        if (bit == 0 || ((step.asserted | step.released) & bit) != 0)
            return false;
        (release ? step.released : step.asserted) |= bit;
    }
    // A step with no tokens, such as the empty text after a trailing '/', names no line and fails.
    return (step.asserted | step.released) != 0;
}

bool LINE_SEQUENCE::parse(const char *text)
{
    *this = LINE_SEQUENCE{};
    // Whole text under STEP_TEXT_SIZE means every step substring fits step_text uncut.
    if (std::strlen(text) >= STEP_TEXT_SIZE)
        return false;
    const char *start = text;
    for (;;) {
        const char *end = std::strchr(start, '/');
        char step_text[STEP_TEXT_SIZE];
        // Example: "DTR/-DTR" gives the steps "DTR" and "-DTR".
        const int length = end != nullptr ? static_cast<int>(end - start) : static_cast<int>(std::strlen(start));
        std::snprintf(step_text, sizeof step_text, "%.*s", length, start);
        // A seventeenth step is rejected.
        if (step_count == MAX_STEPS || !parse_step(step_text, steps[step_count]))
            return false;
        ++step_count;
        if (end == nullptr)
            return true;
        start = end + 1;
    }
}

void LINE_SEQUENCE::run(int descriptor) const
{
    for (int index = 0; index < step_count; ++index) {
        // Within a step, lines are asserted before they are released. Results are ignored so a
        // port without modem lines does not stop the run.
        if (steps[index].asserted != 0)
            modem_control(descriptor, TIOCMBIS, steps[index].asserted);
        if (steps[index].released != 0)
            modem_control(descriptor, TIOCMBIC, steps[index].released);
        // The pause follows every step, the last one included.
        SERIAL_LINK::pause_ms(STEP_PAUSE_MS);
    }
}

} // namespace serflash
