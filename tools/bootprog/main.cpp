// bootprog: programs, verifies, erases or talks to an NXP LPC2000 part through its UART ISP
// boot loader.
//
// The library's own standalone behaviour is the program: every message on standard output
// followed by a line end, and the process ending with status 1 on a usage, file, port or
// verification failure. Only on a terminal does it take over the messages, to show the
// percentage lines as one line updated in place. --help and --version are the program's own.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bootprog/bootprog.h"

namespace {

constexpr const char *PROGRAM_VERSION = "1.41";
constexpr const char *LIBRARY_VERSION_PREFIX = "\nbootprog version ";

constexpr const char *HELP = R"(Usage: bootprog [-check] <port> <speed> <COMMAND[,options]> [<file.hex[,section]> <hex address to run>] [<cmd to send>]
       bootprog --help | --version

Programs, verifies or erases the flash of an NXP LPC2000 part (LPC2103, LPC213x, LPC214x,
LPC23xx and kin) through its UART in-system programming boot loader (8N1).

  <port>        device node name (ttyUSB0 opens /dev/ttyUSB0) or a path
  <speed>       9600, 14400, 19200, 38400, 57600, 115200, 230400, 460800 or 921600
  COMMAND       WRITE      erase the sectors the image touches, write it
                READ       compare the part's flash with the image
                WRITEREAD  WRITE, comparing every block in the part once written
                ERASE      erase every user sector (never the boot block)
                SEND       send <file.hex> as a line of text and show the answers
  options       NOPAUSE, MASSERASE (erase every user sector before writing),
                XTAL=<kHz> (the crystal frequency for the handshake, default 12000)
  -check        identify the part and report what the run would erase and write,
                changing nothing
  <hex address to run>  start the code there once done (Go)
  <cmd to send>         text sent first, to make the firmware enter its boot loader

The word at 0x14 of the image is set so that the eight vector words sum to zero (the boot
loader's valid-user-code check) before writing; verification compares against that image.
The exit status is 0 on success, 1 on any failure.
)";

bool progress_line_open = false;

int show_on_terminal(void *, int level, const char *text)
{
    if (level == BOOTPROG_MSG_PROGRESS) {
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

// The library names its version in the first message of every call; a call without arguments
// does nothing else.
int keep_library_version(void *user, int, const char *text)
{
    auto &version = *static_cast<std::string *>(user);
    const size_t prefix = std::strlen(LIBRARY_VERSION_PREFIX);
    if (version.empty() && std::strncmp(text, LIBRARY_VERSION_PREFIX, prefix) == 0) {
        version = text + prefix;
        while (!version.empty() && version.back() == '\n')
            version.pop_back();
    }
    return 1;
}

void ignore_exit(void *, int) {}

void print_version()
{
    std::string library_version;
    const char *const argv[] = {"bootprog", nullptr};
    BOOTPROG_ProgramArgs(1, argv, &library_version, keep_library_version, ignore_exit, nullptr, nullptr, 0, 0, 0,
                         0, 0);
    std::printf("bootprog %s (library version %s)\n", PROGRAM_VERSION,
                library_version.empty() ? "unknown" : library_version.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(HELP, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        print_version();
        return 0;
    }
    const BOOTPROG_MESSAGE_CB message_cb = isatty(STDOUT_FILENO) ? show_on_terminal : nullptr;
    return BOOTPROG_ProgramArgs(argc, argv, nullptr, message_cb, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0);
}
