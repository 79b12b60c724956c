// serflash: programs, verifies, erases or talks to an STM32 through its UART bootloader.
//
// The library's own standalone behaviour is the program: every message on standard output
// followed by a line end, and the process ending with status 1 on a usage, file, port or
// verification failure. Only on a terminal does it take over the messages, to show the
// percentage lines as one line updated in place; everything else prints exactly as the library
// would print it.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "serflash/serflash.h"

namespace {

bool progress_line_open = false;

int show_on_terminal(void *, int level, const char *text)
{
    if (level == SERFLASH_MSG_PROGRESS) {
        std::fputs(text, stdout); // ends in "\r": the next percentage overwrites it
        std::fflush(stdout);
        progress_line_open = true;
        return 1;
    }
    // Keep the last percentage visible when the text that follows would start on its line.
    if (progress_line_open && text[0] != '\n')
        std::fputc('\n', stdout);
    progress_line_open = false;
    std::printf("%s\n", text);
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const SERFLASH_MESSAGE_CB message_cb = isatty(STDOUT_FILENO) ? show_on_terminal : nullptr;
    return SERFLASH_ProgramArgs(argc, argv, nullptr, message_cb, nullptr, nullptr, nullptr);
}
