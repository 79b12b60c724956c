// The rules for commands the program plays to an instrument: which ones wait for "*OPC?",
// how a completion answer looks, and how lines of a text file or strings of an action are
// read ("wait %d" pauses, ';' comments, the "$TOD" time stamp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct COMMAND_TO_SEND {
    std::string text; // what is shown and sent
    bool wait;        // follow it with "*OPC?" and wait for the answer
};

// A trailing '@' is removed and means no wait; a leading '!' (kept) means no wait; a few
// commands that restart or re-route the instrument never get an answer and never wait.
COMMAND_TO_SEND command_to_send(std::string_view text, bool wait);

// A received line (trailing white space already removed) that completes an "*OPC?" wait.
bool is_opc_answer(std::string_view line);

enum class PLAYED_LINE_KIND { SKIP, WAIT, SEND };

struct PLAYED_LINE {
    PLAYED_LINE_KIND kind = PLAYED_LINE_KIND::SKIP;
    int milliseconds = 0; // WAIT
    std::string command;  // SEND: trimmed
};

// One line of a sent file or one string of an action: blank and ';' lines are skipped,
// "wait N" pauses N milliseconds, anything else is a command.
PLAYED_LINE read_played_line(std::string_view line);

// An action string with its first "$TOD" (any letter case) and everything after it replaced
// by the UTC time in seconds since 1970.
std::string with_time_of_day(std::string_view command, uint32_t utc_seconds);
