// FIRMWARE_PLAN: what the strings of a program or verify action mean for one HEX file.
//
// Each string either applies to the chosen file or not (its file-name filter), and an
// applying string is a library argument or a directive. Arguments are collected; a
// directive, and the end of the list, turn the collected arguments into one library run.
// The plan is worked out before anything is sent, so an action that would overflow the
// library's 16-entry argument vector is refused before the instrument is disturbed. The
// "$" values of a run are filled in only when the run is reached (resolve_arguments): the
// connection a run sees may not be the one the procedure started with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/firmware/device_entry.h"

enum class FIRMWARE_STEP_KIND { RUN, MSWAIT, XMIT, RED };

struct FIRMWARE_STEP {
    FIRMWARE_STEP_KIND kind = FIRMWARE_STEP_KIND::RUN;
    std::vector<std::string> values;    // RUN: the argument strings as the action gives them
    int postdelay_s = 0;                // RUN: seconds to wait before reconnecting
    bool force_serflash = false;        // RUN: use serflash whatever the platform
    int milliseconds = 0;               // MSWAIT
    std::string text;                   // XMIT: the command; RED: the line
};

struct FIRMWARE_CONTEXT {
    std::string hex_path;
    std::string port;
    int baud = 0;
    bool check = false; // LPC "-check" run (Shift held in development mode on a KITE)
};

struct FIRMWARE_PLAN {
    std::vector<FIRMWARE_STEP> steps;
    bool something_done = false; // at least one string applied to the file
    std::string error;           // not empty: the action cannot be run for this file
};

namespace firmware_limits {
constexpr size_t ARGUMENTS = 16;
constexpr size_t ARGUMENT_LENGTH = 259;
constexpr int DEFAULT_POSTDELAY_S = 5;
} // namespace firmware_limits

// The part of a path after its last '/' (the whole path when there is none).
std::string_view hex_file_name(std::string_view path);

// The action's own compatibility test: an empty filter accepts every file.
bool file_name_compatible(std::string_view filter, std::string_view file_name);

// Whether a string with this filter applies to the file; a plain filter that applies sets
// filter_matched, which shuts out unfiltered and " only" strings after it.
bool string_applies(std::string_view filter, std::string_view file_name, bool &filter_matched);

// Only the file name and the "-check" flag of the context are used here.
FIRMWARE_PLAN plan_firmware(const std::vector<DEVICE_STRING> &strings, const FIRMWARE_CONTEXT &context);

// One argument string rewritten with the context as it is now ("$filename[,section]", "$port",
// "$baud"; anything else as it stands), cut to the argument length.
std::string resolve_argument(std::string_view value, const FIRMWARE_CONTEXT &context);

// The argument vector of a RUN step as the context is now: "korvex.exe" (and "-check") first.
std::vector<std::string> resolve_arguments(const FIRMWARE_STEP &run, const FIRMWARE_CONTEXT &context);
