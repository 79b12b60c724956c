// Loading the HEX image for WRITE, READ and WRITEREAD, with the run summary that precedes the
// bootloader exchange (file, section, port, speed, bank extents, erase mode, start address).
#pragma once

#include "serflash/call_arguments.h"
#include "serflash/hex_image.h"

namespace serflash {

inline constexpr int FILE_PATH_SIZE = 260;

// Splits "path[,section]" into its parts: a comma after the last '/' starts the section name, so a
// comma inside a folder name never does. False when the path does not fit its field.
bool split_file_argument(const char *argument, char (&path)[FILE_PATH_SIZE], const char *&section);

OUTCOME load_image(const CALL_ARGUMENTS &arguments, int speed, HEX_IMAGE &image);

} // namespace serflash
