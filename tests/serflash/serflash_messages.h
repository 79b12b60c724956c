// Shorthands for expected message sequences.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "serflash/serflash.h"
#include "tests/serflash/serflash_capture.h"

inline SERFLASH_MESSAGE error_line(std::string text) { return {SERFLASH_MSG_ERROR, std::move(text)}; }
inline SERFLASH_MESSAGE info_line(std::string text) { return {SERFLASH_MSG_INFO, std::move(text)}; }
inline SERFLASH_MESSAGE done_line(std::string text) { return {SERFLASH_MSG_DONE, std::move(text)}; }

inline const SERFLASH_MESSAGE USAGE_LINE = error_line(
    "Format: serflash <COMXX> <COMSPEED> <COMMAND[,NOPAUSE][,MASSERASE]> [<File_name.hex[,section]> <hex address to "
    "run>] <cmd to send>\n");
inline const SERFLASH_MESSAGE VERSION_LINE = info_line("\nserflash version 3.24\n");

// A message sequence; usable inside test macros, where a braced list would split at its commas.
inline std::vector<SERFLASH_MESSAGE> lines(std::initializer_list<SERFLASH_MESSAGE> messages) { return messages; }
