// The argument grammar of the entry point:
//   serflash <port> <speed> <COMMAND[,NOPAUSE][,MASSERASE]> [<file.hex[,section]> <hex address to run>] <cmd to send>
// Positions are fixed by index, so a later argument needs every earlier one.
#pragma once

#include <cstdint>

#include "serflash/call_context.h"
#include "serflash/line_sequence.h"

namespace serflash {

enum class COMMAND { WRITE, READ, WRITEREAD, ERASE, SEND, DUMP };

inline constexpr uint32_t NO_START_ADDRESS = 0xFFFFFFFF;

// Field sizes, terminating zero included. A port name without '/' is a device node name opened
// as /dev/<name>; one with '/' is a path opened as given, so names may be as long as the device
// path field allows.
inline constexpr int DEVICE_PATH_SIZE = 260;
inline constexpr int SPEED_TEXT_SIZE = 32;
// The command word with its options, which name line sequences (ENTER=, EXIT=) too.
inline constexpr int COMMAND_TEXT_SIZE = 128;

struct CALL_ARGUMENTS {
    char port_name[DEVICE_PATH_SIZE] = {};
    char device_path[DEVICE_PATH_SIZE] = {};
    char speed_text[SPEED_TEXT_SIZE] = {};
    char command_text[COMMAND_TEXT_SIZE] = {}; // upper case, cut at the first comma
    COMMAND command = COMMAND::WRITE;
    bool nopause = false;
    bool masserase = false;
    bool resume = false; // a NACK to synchronisation means the bootloader is already synchronised
    LINE_SEQUENCE enter_lines; // ENTER=: before synchronising
    LINE_SEQUENCE exit_lines;  // EXIT=: after a successful run
    bool read_only = false;
    uint32_t start_address = NO_START_ADDRESS;
    const char *file_argument = nullptr;  // argument 4: HEX file[,section], or SEND's text
    const char *pre_sync_text = nullptr;  // argument 6: text sent before synchronising

    bool has_start_address() const { return start_address != NO_START_ADDRESS; }
};

// Checks and copies the argument vector (everything except the speed, which each command
// checks itself). On failure the messages have been emitted and the call takes the exit path.
OUTCOME parse_call_arguments(int argc, const char *const argv[], CALL_ARGUMENTS &arguments);

// The speed as a number when it is one of the supported speeds, else 0 after the two speed
// messages.
int checked_speed(const CALL_ARGUMENTS &arguments);

// "Argument %d ..." usage error for a text that does not fit its field.
void report_too_long(int index, const char *text, int limit);

void emit_usage_line();

} // namespace serflash
