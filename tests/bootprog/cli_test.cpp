// The bootprog program: help, version, a write with its messages on standard output, and a
// usage error ending with status 1.
#include "tests/bootprog/bootprog_session.h"

#include <cstdio>

namespace {

struct RUN {
    int status = -1;
    std::string output;
};

// Runs the built program through the shell with standard error merged into the output, so usage
// messages are captured too. status stays -1 if the pipe cannot be opened or the program did not
// exit normally.
RUN run_program(const std::string &arguments)
{
    RUN run;
    const std::string command = std::string(KORVEX_BIN_DIR) + "/bootprog " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t count = 0;
    // Reads until fread returns 0 at end of output, appending only the bytes actually read.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, count);
    const int status = pclose(pipe);
    // The exit status is read only after WIFEXITED, so a run ended by a signal reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

using BOOTPROG_CLI = BOOTPROG_SESSION;

TEST_F(BOOTPROG_CLI, help_and_version_describe_the_program)
{
    const RUN help = run_program("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: bootprog [-check] <port> <speed>"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("XTAL=<kHz>"), std::string::npos);
    const RUN version = run_program("--version");
    EXPECT_EQ(version.status, 0);
    // Exact comparison, trailing newline included.
    EXPECT_EQ(version.output, "bootprog 1.41 (library version 1.41)\n");
}

TEST_F(BOOTPROG_CLI, a_write_prints_its_narration_and_ends_with_status_zero)
{
    start_part();
    const std::string hex = make_image("fw.hex", "1.00", 4096);
    // Runs the program as a separate process at 57600 with a crystal option; the part started by
    // start_part answers on its pty.
    const RUN run = run_program(simulator.path() + " 57600 WRITE,XTAL=14746 " + hex);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Crystal: 14746 kHz\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Programming bank 0 \n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Done\n"), std::string::npos) << run.output;
}

TEST_F(BOOTPROG_CLI, usage_errors_name_this_program_and_end_with_status_one)
{
    struct ROW {
        const char *arguments;
        const char *message;
    };
    // Each row is one usage error; its message is matched as a substring of the merged output.
    const ROW rows[] = {
        {"", "No input argument supplied\n"},
        {"ttyS0 115200 FLASH x.hex", "Invalid command\n"},
        {"ttyS0 115201 WRITE x.hex", "Wrong COM port speed....\n"},
        {"ttyS0 115200 WRITE,XTAL=5 x.hex", "Crystal frequency '5' is not 10 to 25000 kHz\n"},
        {"ttyS0 115200 WRITE,FAST x.hex", "Unknown command option 'FAST'\n"},
    };
    for (const ROW &row : rows) {
        const RUN run = run_program(row.arguments);
        EXPECT_EQ(run.status, 1) << row.arguments;
        EXPECT_NE(run.output.find(row.message), std::string::npos) << row.arguments << "\n" << run.output;
    }
    // The empty command line must also print the format line.
    EXPECT_NE(run_program("").output.find("Format: bootprog [-check] <COMXX> <COMSPEED> "
                                          "<COMMAND[,NOPAUSE][,MASSERASE][,XTAL=<kHz>]>"),
              std::string::npos);
}

} // namespace
