// DUMP: reads a range of the device's memory into a file, an Intel HEX file or, for a name
// ending in ".bin", raw bytes. Argument 4 is <file>[,<start hex>[,<length hex>]]; without a
// range the whole flash of a known part is read, and an unknown part needs the range.
#pragma once

#include "serflash/call_arguments.h"
#include "serflash/image_loading.h"

namespace serflash {

struct DUMP_REQUEST {
    char path[FILE_PATH_SIZE] = {};
    bool has_start = false;
    bool has_length = false;
    uint32_t start = 0;
    uint32_t length = 0;
};

// Splits the argument: commas after the last '/' start the range, so a folder name may hold
// one. False, after the level-1 message, when it is malformed.
bool parse_dump_argument(const char *argument, DUMP_REQUEST &request);

OUTCOME run_dump_command(const CALL_ARGUMENTS &arguments);

} // namespace serflash
