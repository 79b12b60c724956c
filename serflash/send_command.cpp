/*
 * SEND opens the port without ENTER= lines or a purge and writes the argument framed by CR LF. It
 * then repeatedly pauses 100 ms and reads up to FRAME_SIZE - 1 bytes within a 100 ms window,
 * printing each piece, until a window passes with nothing read. It never sets the failure flag.
 */
#include "serflash/send_command.h"

#include "serflash/port_setup.h"
#include "serflash/serial_link.h"

namespace serflash {

static constexpr int REPLY_PAUSE_MS = 100;
static constexpr int REPLY_WINDOW_MS = 100;

OUTCOME run_send_command(const CALL_ARGUMENTS &arguments)
{
    CALL_CONTEXT &call = call_context();
    const int speed = checked_speed(arguments);
    if (speed == 0)
        return OUTCOME::ABORTED;
    SERIAL_LINK link;
    if (!link.open(arguments.device_path, speed, OPEN_FAILURE_TEXT::COULD_NOT_OPEN))
        return OUTCOME::ABORTED;
    char field[TEXT_FIELD_SIZE];
    const size_t length = frame_text_line(arguments.file_argument, field);
    call.message(SERFLASH_MSG_INFO, "Transmitting: '%s'\n", arguments.file_argument);
    if (!link.write_all(reinterpret_cast<const uint8_t *>(field), length)) {
        call.message(SERFLASH_MSG_ERROR, "Couldn't write '%s' to UART\n", arguments.file_argument);
        return OUTCOME::ABORTED;
    }
    // The frame keeps one zero behind the longest read, so each piece prints as text.
    for (;;) {
        SERIAL_LINK::pause_ms(REPLY_PAUSE_MS);
        // The frame is cleared before each read, so a shorter piece is not followed by the tail of
        // the previous one.
        link.clear_frame();
        if (link.read(SERIAL_LINK::FRAME_SIZE - 1, REPLY_WINDOW_MS, READ_REPORT::SILENT) == 0)
            return OUTCOME::FINISHED;
        call.message(SERFLASH_MSG_INFO, "Received: %s\n", reinterpret_cast<const char *>(link.frame));
    }
}

} // namespace serflash
