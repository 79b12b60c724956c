// Bringing the port up for a bootloader exchange (WRITE, READ, WRITEREAD, ERASE): open and
// configure it, set the ENTER= lines, send the optional text that makes the target's firmware enter its bootloader,
// and start from empty buffers.
#pragma once

#include "serflash/bootloader.h"
#include "serflash/call_arguments.h"
#include "serflash/serial_link.h"

namespace serflash {

// A text line goes out framed by CR LF in a field of this size (longer text is cut).
inline constexpr int TEXT_FIELD_SIZE = 128;

// Formats "\r\n<text>\r\n" into the field; returns its length.
size_t frame_text_line(const char *text, char (&field)[TEXT_FIELD_SIZE]);

inline SYNC_NACK sync_nack(const CALL_ARGUMENTS &arguments)
{
    return arguments.resume ? SYNC_NACK::MEANS_SYNCHRONIZED : SYNC_NACK::FAILS;
}

// Sets the EXIT= lines when the run succeeded, so the board starts its application.
void leave_bootloader(const SERIAL_LINK &link, const CALL_ARGUMENTS &arguments);

OUTCOME prepare_bootloader_port(SERIAL_LINK &link, const CALL_ARGUMENTS &arguments, int speed,
                                OPEN_FAILURE_TEXT failure_text);

} // namespace serflash
