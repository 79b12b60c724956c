// The serflash program: the library's standalone behaviour on a pipe, and the progress line
// updated in place on a terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/serflash/session_fixture.h"

// Passed to posix_spawn so the child runs with the test's own environment.
extern char **environ;

namespace {

struct PROGRAM_RUN {
    std::string output;
    std::string errors; // standard error, when it has a pipe of its own
    // Stays −1 when the spawn failed or the child did not exit normally.
    int status = -1;
};

void append_available(int descriptor, std::string &text, bool &open)
{
    char buffer[4096];
    // One read of at most 4,096 bytes. run_program calls again each time poll reports the
    // descriptor.
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count <= 0)
        open = false; // end of the pipe, or EIO once the terminal's last writer is gone
    else
        text.append(buffer, static_cast<size_t>(count));
}

// Runs the program with standard output on writer and standard error on error_writer (the same
// descriptor for a terminal), both closed here once the child has them, and collects what
// arrives until the end.
PROGRAM_RUN run_program(const std::vector<std::string> &arguments, int reader, int writer, int error_reader,
                        int error_writer)
{
    // The program is taken from the build's binary folder.
    const std::string program = std::string(KORVEX_BIN_DIR) + "/serflash";
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error_writer, STDERR_FILENO);
    // The child closes its copies of the read ends. Otherwise its own open ends would keep the
    // pipes alive.
    posix_spawn_file_actions_addclose(&actions, reader);
    if (error_reader >= 0)
        posix_spawn_file_actions_addclose(&actions, error_reader);
    pid_t child = -1;
    PROGRAM_RUN run;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends are closed so that read returns end of file once the child exits.
    // Without this the loop would wait for the poll timeout.
    close(writer);
    // A terminal passes one descriptor as both writers, so it is closed only once.
    if (error_writer != writer)
        close(error_writer);
    bool output_open = spawned == 0;
    bool errors_open = spawned == 0 && error_reader >= 0;
    while (output_open || errors_open) {
        // poll ignores negative descriptors, so a stream that has ended drops out while the other
        // is still read.
        pollfd entries[2] = {{output_open ? reader : -1, POLLIN, 0}, {errors_open ? error_reader : -1, POLLIN, 0}};
        // Sixty seconds without data, or a poll failure, ends the collecting.
        if (poll(entries, 2, 60000) <= 0)
            break;
        if (entries[0].revents != 0)
            append_available(reader, run.output, output_open);
        if (entries[1].revents != 0)
            append_available(error_reader, run.errors, errors_open);
    }
    close(reader);
    if (error_reader >= 0)
        close(error_reader);
    // There is no child to wait for.
    if (spawned != 0)
        return run;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal reports −1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

PROGRAM_RUN run_on_pipe(const std::vector<std::string> &arguments)
{
    int ends[2];
    int error_ends[2];
    if (pipe(ends) != 0)
        return {};
    // The first pair is closed when the second pipe cannot be made.
    if (pipe(error_ends) != 0) {
        close(ends[0]);
        close(ends[1]);
        return {};
    }
    return run_program(arguments, ends[0], ends[1], error_ends[0], error_ends[1]);
}

PROGRAM_RUN run_on_terminal(const std::vector<std::string> &arguments)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {};
    termios settings{};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings); // the bytes as written, without line-end translation
    tcsetattr(slave, TCSANOW, &settings);
    // The terminal's slave end is both standard output and standard error, and there is no
    // separate error reader. The master end is read.
    return run_program(arguments, master, slave, -1, slave);
}

const std::string USAGE = "Format: serflash <COMXX> <COMSPEED> <COMMAND[,NOPAUSE][,MASSERASE]> [<File_name.hex[,section]> "
                          "<hex address to run>] <cmd to send>\n";

TEST(SERFLASH_PROGRAM, usage_error_prints_each_message_with_a_line_end_and_exits_with_1)
{
    const PROGRAM_RUN run = run_on_pipe({});
    // With no arguments the version banner goes to standard output, the complaint and usage to
    // standard error, and the exit status is 1.
    EXPECT_EQ(run.output, "\nserflash version 3.24\n\n");
    EXPECT_EQ(run.errors, "No input argument supplied\n\n" + USAGE + "\n");
    EXPECT_EQ(run.status, 1);
}

TEST(SERFLASH_PROGRAM, help_goes_to_standard_output_and_succeeds)
{
    for (const char *option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const PROGRAM_RUN run = run_on_pipe({option});
        // rfind at position 0 checks that the help text begins with this line.
        EXPECT_EQ(run.output.rfind("Usage: serflash <port> <speed> <COMMAND[,option...]>", 0), 0u) << run.output;
        for (const char *part : {"WRITEREAD", "ERASE", "SEND", "DUMP", "MASSERASE", "RESUME", "ENTER=", "EXIT=",
                                 "Examples:\n  serflash ttyUSB0 115200 WRITEREAD firmware.hex 08000000\n"})
            EXPECT_NE(run.output.find(part), std::string::npos) << part;
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST(SERFLASH_PROGRAM, version_names_the_package_and_the_library)
{
    const PROGRAM_RUN run = run_on_pipe({"--version"});
    EXPECT_EQ(run.output, std::string("serflash ") + SERFLASH_PACKAGE_VERSION + " (library version 3.24)\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 0);
}

TEST(SERFLASH_PROGRAM, a_port_that_cannot_be_opened_says_why_on_standard_error)
{
    const PROGRAM_RUN run = run_on_pipe({"serflash-test-no-such-port", "115200", "ERASE"});
    // The port name is given without a folder, and the message shows it under /dev/.
    EXPECT_EQ(run.errors, "\nPort '/dev/serflash-test-no-such-port' can't be opened\n\n\n"
                          "Reason: No such file or directory\n\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(SERFLASH_SESSION, program_shows_progress_in_place_on_a_terminal)
{
    start_bootloader();
    const PROGRAM_RUN run = run_on_terminal({simulator.path(), "115200", "WRITE", serflash_data("bank0_small.hex")});
    // On a terminal each percentage ends with a bare carriage return, so the next one overwrites
    // it.
    EXPECT_NE(run.output.find("Uploading bank 0 data...\r\n\n25% complete       \r50% complete       \r"
                              "75% complete       \r100% complete       \r\nBank 0 data successfully uploaded\r\n\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.status, 0);
}

TEST_F(SERFLASH_SESSION, program_keeps_the_last_percentage_before_a_failure)
{
    start_bootloader({"--nack-at", "8"}); // the first write data block
    const PROGRAM_RUN run = run_on_terminal({simulator.path(), "115200", "WRITE", serflash_data("bank0_small.hex")});
    // After the failure the last shown percentage, 25, stays in the output, followed by the
    // failure message.
    EXPECT_NE(run.output.find("25% complete       \r\nACK not received for write data, terminating...\r\n\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.status, 1);
}

// 256 blocks: a line for the first block, then one each time the value has grown by ten.
TEST_F(SERFLASH_SESSION, program_on_a_pipe_prints_every_tenth_percent)
{
    start_bootloader();
    const std::string file = simulator.temp_path("64k.hex");
    // 0x10000 bytes are written starting at 0x08000000.
    write_hex_file(file, 0x08000000, image_pattern(0x10000, 1));
    const PROGRAM_RUN run = run_on_pipe({simulator.path(), "115200", "WRITE", file});
    std::string percentages;
    // Each match is cut from the start of its line, so only the number before "% complete" is
    // collected.
    for (size_t at = run.output.find("% complete"); at != std::string::npos; at = run.output.find("% complete", at + 1)) {
        const size_t start = run.output.rfind('\n', at) + 1;
        percentages += run.output.substr(start, at - start) + " ";
    }
    EXPECT_EQ(percentages, "0 10 20 30 40 50 60 70 80 90 100 ");
    EXPECT_EQ(run.status, 0);
}

TEST_F(SERFLASH_SESSION, program_shows_unprintable_reply_bytes_escaped)
{
    start_simulator({"--baud", "0"});
    const PROGRAM_RUN run = run_on_pipe({simulator.path(), "115200", "SEND", "*OPC?"});
    // The reply's carriage return and line feed appear as \x0D\x0A escapes in the printed text.
    EXPECT_NE(run.output.find("Received: 1\\x0D\\x0A\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.status, 0);
}

TEST_F(SERFLASH_SESSION, program_on_a_pipe_prints_percentages_as_lines)
{
    start_bootloader();
    const PROGRAM_RUN run = run_on_pipe({simulator.path(), "115200", "WRITE", serflash_data("bank0_small.hex")});
    // On a pipe each percentage is followed by a line end, so every one appears on a line of its
    // own.
    EXPECT_NE(run.output.find("25% complete       \r\n50% complete       \r\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.status, 0);
}

} // namespace
