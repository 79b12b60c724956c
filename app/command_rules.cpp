/*
 * Text rules for played commands. command_to_send decides whether a command is followed by
 * "*OPC?". read_played_line sorts each line into skip, wait or send. with_time_of_day inserts the
 * time stamp.
 */
#include "app/command_rules.h"

#include <cstdio>

#include "util/text_match.h"

namespace {

// Commands after which the instrument restarts, leaves SCPI or stops talking.
constexpr const char *NO_ANSWER_COMMANDS[] = {"syst:masterbridge", "syst:dbgm:dbgout off", "gps:pass STL",
                                              "syst:cpureset", "rece:nmea:out off"};

} // namespace

COMMAND_TO_SEND command_to_send(std::string_view text, bool wait)
{
    COMMAND_TO_SEND command{std::string(text), wait};
    if (!command.text.empty() && command.text.back() == '@') {
        command.text.pop_back();
        command.wait = false;
    }
    // The '!' stays in the text that is shown and sent; only the wait is dropped.
    if (!command.text.empty() && command.text.front() == '!')
        command.wait = false;
    for (const char *no_answer : NO_ANSWER_COMMANDS)
        if (equals_nocase(text, no_answer))
            command.wait = false;
    return command;
}

bool is_opc_answer(std::string_view line)
{
    return line == "1" || line == "scpi > 1";
}

PLAYED_LINE read_played_line(std::string_view line)
{
    PLAYED_LINE played;
    std::string text(trim(line));
    if (text.empty() || text.front() == ';')
        return played;
    int milliseconds = 0;
    // "wait 250" gives a 250 ms pause and "wait 10x" a 10 ms one. "waiting" or a bare "wait" has
    // no number, so it is sent as a command.
    if (std::sscanf(text.c_str(), "wait %d", &milliseconds) == 1) {
        played.kind = PLAYED_LINE_KIND::WAIT;
        played.milliseconds = milliseconds;
        return played;
    }
    played.kind = PLAYED_LINE_KIND::SEND;
    played.command = std::move(text);
    return played;
}

std::string with_time_of_day(std::string_view command, uint32_t utc_seconds)
{
    size_t tod = find_nocase(command, "$TOD");
    if (tod == std::string_view::npos)
        return std::string(command);
    // Example: "syst:time $TOD xyz" with 12345 becomes "syst:time 12345"; the text after the
    // marker is dropped.
    return std::string(command.substr(0, tod)) + std::to_string(utc_seconds);
}
