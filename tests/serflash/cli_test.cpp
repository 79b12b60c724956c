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

extern char **environ;

namespace {

struct PROGRAM_RUN {
    std::string output;
    int status = -1;
};

// Runs the program with standard output on the given descriptor (closed here once the child
// has it) and collects what arrives on reader until the end.
PROGRAM_RUN run_program(const std::vector<std::string> &arguments, int reader, int writer)
{
    const std::string program = std::string(KORVEX_BIN_DIR) + "/serflash";
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, reader);
    pid_t child = -1;
    PROGRAM_RUN run;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(writer);
    if (spawned != 0)
        return run;
    char buffer[4096];
    for (;;) {
        pollfd entry{reader, POLLIN, 0};
        if (poll(&entry, 1, 60000) <= 0)
            break;
        const ssize_t count = read(reader, buffer, sizeof buffer);
        if (count <= 0)
            break; // end of the pipe, or EIO once the terminal's last writer is gone
        run.output.append(buffer, static_cast<size_t>(count));
    }
    close(reader);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

PROGRAM_RUN run_on_pipe(const std::vector<std::string> &arguments)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    return run_program(arguments, ends[0], ends[1]);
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
    return run_program(arguments, master, slave);
}

const std::string USAGE = "Format: serflash <COMXX> <COMSPEED> <COMMAND[,NOPAUSE][,MASSERASE]> [<File_name.hex[,section]> "
                          "<hex address to run>] <cmd to send>\n";

TEST(SERFLASH_PROGRAM, usage_error_prints_each_message_with_a_line_end_and_exits_with_1)
{
    const PROGRAM_RUN run = run_on_pipe({});
    EXPECT_EQ(run.output, "\nserflash version 3.24\n\nNo input argument supplied\n\n" + USAGE + "\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(SERFLASH_SESSION, program_shows_progress_in_place_on_a_terminal)
{
    start_bootloader();
    const PROGRAM_RUN run = run_on_terminal({simulator.path(), "115200", "WRITE", serflash_data("bank0_small.hex")});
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
    EXPECT_NE(run.output.find("25% complete       \r\nACK not received for write data, terminating...\r\n\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.status, 1);
}

TEST_F(SERFLASH_SESSION, program_on_a_pipe_prints_percentages_as_lines)
{
    start_bootloader();
    const PROGRAM_RUN run = run_on_pipe({simulator.path(), "115200", "WRITE", serflash_data("bank0_small.hex")});
    EXPECT_NE(run.output.find("25% complete       \r\n50% complete       \r\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.status, 0);
}

} // namespace
