// serflash: programs, verifies, erases, reads out or talks to an STM32 through its UART
// bootloader. The library does the work; this program adds --help and --version, and shows
// the library's messages through CONSOLE_OUTPUT. With no exit callback the library ends the
// process with status 1 on a usage, file, port or verification failure, as a tool should.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "serflash/serflash.h"
#include "tools/serflash/console_output.h"

#ifndef SERFLASH_PACKAGE_VERSION
#error "SERFLASH_PACKAGE_VERSION comes from the build (the project version)"
#endif

namespace {

// Printed only for --help and -h; the library parses the arguments itself, so this text does not
// change what is accepted.
const char USAGE[] =
    "Usage: serflash <port> <speed> <COMMAND[,option...]> [<file> [<hex address to run> [<cmd to send>]]]\n"
    "       serflash --help | -h | --version\n"
    "\n"
    "Programs, verifies, erases or reads out an STM32 through its UART bootloader (8 data bits,\n"
    "even parity, one stop bit).\n"
    "\n"
    "  <port>   a device node under /dev (ttyUSB0, ttyACM0), or a path with a '/' in it\n"
    "  <speed>  9600, 14400, 19200, 38400, 57600, 115200, 230400, 460800 or 921600\n"
    "\n"
    "Commands (any letter case); <file> is:\n"
    "  WRITE      an Intel HEX file[,section]: erase what the image needs, write it\n"
    "  READ       an Intel HEX file[,section]: compare the device with it (nothing is written)\n"
    "  WRITEREAD  an Intel HEX file[,section]: WRITE, then read back and compare\n"
    "  ERASE      (none): erase the whole flash\n"
    "  SEND       a text line to send; the replies are printed (unprintable bytes as \\xHH)\n"
    "  DUMP       <file>[,<start hex>[,<length hex>]]: read flash into an Intel HEX file, or a\n"
    "             raw binary when the name ends in .bin; without a range, the part's whole flash\n"
    "\n"
    "Options, comma-separated after the command (any letter case):\n"
    "  NOPAUSE        accepted, no effect\n"
    "  MASSERASE      WRITE and WRITEREAD erase the whole flash and verify all of it\n"
    "  RESUME         a bootloader still synchronised by an earlier run is used as it is\n"
    "  ENTER=<steps>  set DTR and RTS to start the bootloader before synchronising\n"
    "  EXIT=<steps>   set DTR and RTS to start the application after a successful run\n"
    "     Steps are separated by '/' and 100 ms apart; a step sets one or more lines joined by\n"
    "     '+': DTR or RTS asserts the line (its pin goes low on most adapters), -DTR or -RTS\n"
    "     releases it (pin high). For DTR on RESET and RTS on BOOT0, both wired directly:\n"
    "     ENTER=-RTS+DTR/-DTR and EXIT=RTS+DTR/-DTR.\n"
    "\n"
    "  <hex address to run>  Go to this address at the end (FFFFFFFF: no jump)\n"
    "  <cmd to send>         text sent before synchronising, for firmware that then starts the\n"
    "                        bootloader itself\n"
    "\n"
    "Examples:\n"
    "  serflash ttyUSB0 115200 WRITEREAD firmware.hex 08000000\n"
    "  serflash ttyUSB0 115200 WRITE,ENTER=-RTS+DTR/-DTR,EXIT=RTS+DTR/-DTR firmware.hex\n"
    "  serflash ttyACM0 57600 DUMP backup.bin,08000000,20000\n";

// The version of the library actually loaded: the first line of any call names it.
int capture_version(void *user, int level, const char *text)
{
    // user is print_version's 32-byte buffer, so %31s leaves room for the terminating zero.
    char *version = static_cast<char *>(user);
    // Only the first matching line is kept; once version is filled, later lines are ignored. This
    // relies on the buffer starting out zeroed.
    if (level == SERFLASH_MSG_INFO && version[0] == 0)
        std::sscanf(text, " serflash version %31s", version);
    return 1;
}

// Passed as the exit callback so the failing version call returns and the version line can still
// be printed.
void ignore_exit(void *, int) {}

void print_version()
{
    // Zeroed both for capture_version's first-line check and so the version prints as empty if no
    // line matched.
    char library_version[32] = {};
    // Only the program name and no command: the call is made just for its first message, and its
    // result is not used.
    const char *const arguments[] = {"serflash"};
    SERFLASH_ProgramArgs(1, arguments, library_version, capture_version, ignore_exit, nullptr, nullptr);
    std::printf("serflash %s (library version %s)\n", SERFLASH_PACKAGE_VERSION, library_version);
}

} // namespace

int main(int argc, char **argv)
{
    // Only a lone argument counts here; --help together with other arguments goes to the library
    // unchanged.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        print_version();
        return 0;
    }
    // A terminal gets one percentage line rewritten in place; a pipe or file gets every tenth
    // percent.
    CONSOLE_OUTPUT output(stdout, stderr,
                          isatty(STDOUT_FILENO) ? PROGRESS_STYLE::UPDATE_IN_PLACE : PROGRESS_STYLE::EVERY_TENTH_PERCENT);
    // output lives on main's stack for the whole call. With a null exit callback the library ends
    // the process itself on failure, and otherwise its return value becomes the exit status.
    return SERFLASH_ProgramArgs(argc, argv, &output, CONSOLE_OUTPUT::message_cb, nullptr, nullptr, nullptr);
}
