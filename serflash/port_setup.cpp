/*
 * Brings a port up for the bootloader exchange: open and configure it, drive the ENTER= lines if
 * given, optionally send a text line and drain the firmware's answer, then purge so
 * synchronisation starts from empty buffers. frame_text_line is shared with SEND. leave_bootloader
 * is the counterpart after the exchange.
 */
#include "serflash/port_setup.h"

#include <cstdio>
#include <cstring>

namespace serflash {

static constexpr int BOOTLOADER_START_WAIT_MS = 1000;
static constexpr int DRAIN_WINDOW_MS = 100;

size_t frame_text_line(const char *text, char (&field)[TEXT_FIELD_SIZE])
{
    // snprintf cuts long text, and with it the trailing CR LF. strlen gives what the field really
    // holds, at most 127 bytes.
    std::snprintf(field, sizeof field, "\r\n%s\r\n", text);
    return std::strlen(field);
}

// Whatever the firmware answers to the text, until the line has been quiet for a moment, is
// not for the bootloader exchange and is dropped.
static OUTCOME send_pre_sync_text(SERIAL_LINK &link, const char *text)
{
    CALL_CONTEXT &call = call_context();
    char field[TEXT_FIELD_SIZE];
    const size_t length = frame_text_line(text, field);
    call.message(SERFLASH_MSG_INFO, "Transmitting '%s' ...\n", text);
    if (!link.write_all(reinterpret_cast<const uint8_t *>(field), length)) {
        call.message(SERFLASH_MSG_ERROR, "Couldn't write '%s' to UART\n", text);
        return OUTCOME::ABORTED;
    }
    // The firmware gets 1000 ms to switch into its bootloader. Reads then repeat until a 100 ms
    // window brings nothing.
    SERIAL_LINK::pause_ms(BOOTLOADER_START_WAIT_MS);
    while (link.read(SERIAL_LINK::FRAME_SIZE - 1, DRAIN_WINDOW_MS, READ_REPORT::SILENT) > 0) {
    }
    return OUTCOME::FINISHED;
}

void leave_bootloader(const SERIAL_LINK &link, const CALL_ARGUMENTS &arguments)
{
    // With the failure flag set, the lines are left alone, so the board stays in its bootloader.
    if (arguments.exit_lines.empty() || call_context().failure() != 0)
        return;
    call_context().message(SERFLASH_MSG_INFO, "Starting the application through DTR/RTS...\n");
    link.drive_lines(arguments.exit_lines);
}

OUTCOME prepare_bootloader_port(SERIAL_LINK &link, const CALL_ARGUMENTS &arguments, int speed,
                                OPEN_FAILURE_TEXT failure_text)
{
    if (!link.open(arguments.device_path, speed, failure_text))
        return OUTCOME::ABORTED;
    if (!arguments.enter_lines.empty()) {
        call_context().message(SERFLASH_MSG_INFO, "Starting the bootloader through DTR/RTS...\n");
        link.drive_lines(arguments.enter_lines);
    }
    if (arguments.pre_sync_text != nullptr && send_pre_sync_text(link, arguments.pre_sync_text) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    // The purge drops anything that arrived during the line changes or the text exchange.
    link.purge();
    return OUTCOME::FINISHED;
}

} // namespace serflash
