// The simulator as a program: its command line, its flash files, and its lifetime under the
// test support that starts it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/line_client.h"
#include "tests/support/simulator_process.h"

namespace {

using BYTES = std::vector<uint8_t>;

// Every argument list here must make the program exit with status 2, while --help and --version
// given alone exit with 0; run_to_end returns the exit status of the finished program.
TEST(SIMULATOR_COMMAND_LINE, RefusesBadOptionsWithStatus2) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--pty"},
        {"--pty", "/tmp/x", "--tcp", "0"},
        {"--tcp", "65536"},
        {"--tcp", "0", "--mode", "dfu"},
        {"--tcp", "0", "--pid", "xyz"},
        {"--tcp", "0", "--family", "Z9"},
        {"--tcp", "0", "--nack-at", "0"},
        {"--tcp", "0", "--stream", "-5"},
        {"--tcp", "0", "--isp-command", ""},
        {"--tcp", "0", "--frobnicate"},
        {"--make-hex", "/tmp/x.hex", "--fw-version", "1", "--size", "0"},
        {"--make-hex", "/tmp/x.hex", "--version", "1"},
    };
    for (const auto &arguments : bad) {
        std::string joined;
        for (const std::string &argument : arguments)
            joined += argument + " ";
        // joined exists only for the failure message, so a failing case shows its own arguments.
        EXPECT_EQ(SIMULATOR_PROCESS::run_to_end(arguments), 2) << joined;
    }
    EXPECT_EQ(SIMULATOR_PROCESS::run_to_end({"--help"}), 0);
    EXPECT_EQ(SIMULATOR_PROCESS::run_to_end({"--version"}), 0);
}

// A test process that dies without cleaning up must not leave its simulator running.
TEST(SIMULATOR_PROCESS_LIFETIME, TheSimulatorEndsWithTheProcessThatStartedIt) {
    int pipe_fds[2];
    // The pipe carries the simulator's pid from the forked child to this process, or -1 if the
    // child could not start it.
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    if (child == 0) {
        SIMULATOR_PROCESS orphan;
        pid_t sim = orphan.start({"--tcp", "0"}) ? orphan.pid() : -1;
        (void)!write(pipe_fds[1], &sim, sizeof sim);
        _exit(0); // no destructors: only the kernel can end the simulator now
    }
    // Closing the parent's write end means the read sees end of file, rather than blocking, if the
    // child exits without writing.
    close(pipe_fds[1]);
    pid_t sim = -1;
    ASSERT_EQ(read(pipe_fds[0], &sim, sizeof sim), static_cast<ssize_t>(sizeof sim));
    close(pipe_fds[0]);
    // The child is reaped first, so by the time of the checks below its exit is complete and only
    // the simulator's fate is in question.
    waitpid(child, nullptr, 0);
    ASSERT_GT(sim, 0);
    // alive reads the state letter, the third field of /proc/<pid>/stat; a missing file means the
    // process is gone, and a 'Z' (exited but not yet reaped) also counts as ended.
    auto alive = [sim] {
        std::string stat_path = "/proc/" + std::to_string(sim) + "/stat";
        FILE *file = std::fopen(stat_path.c_str(), "r");
        if (!file)
            return false;
        char state = 0;
        int scanned = std::fscanf(file, "%*d %*s %c", &state);
        std::fclose(file);
        return scanned == 1 && state != 'Z';
    };
    // The check polls at most 200 times, 10 ms apart, about two seconds, before the final verdict.
    for (int i = 0; i < 200 && alive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive());
}

// wait_until tests the condition every 10 ms and gives up once its sleeps add up to timeout_ms;
// with the default 10000 that is at most 1001 checks, and time spent inside the condition is not
// counted.
template <typename CONDITION> bool wait_until(CONDITION condition, int timeout_ms = 10000) {
    for (int waited = 0; !condition(); waited += 10) {
        if (waited >= timeout_ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// SIGUSR1 pulls the pty out from under its client (a hang-up, the link gone), SIGUSR2 makes a
// new one at the same link; the instrument behind it keeps its settings.
TEST(SIMULATOR_PLUG_SIGNALS, ThePtyIsUnpluggedAndPluggedBackWithTheDeviceUnchanged) {
    SIMULATOR_PROCESS sim;
    ASSERT_TRUE(sim.start({"--pty", sim.temp_path("kvx")})) << sim.last_error();
    LINE_CLIENT client;
    ASSERT_TRUE(client.open_pty(sim.path()));
    ASSERT_TRUE(client.write_line("VOLT 2.5"));
    ASSERT_EQ(client.query("VOLT?"), "2.5");

    ASSERT_EQ(kill(sim.pid(), SIGUSR1), 0);
    EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(sim.path()); }));
    // POLLHUP is reported in revents even though only POLLIN was asked for, so this poll wakes on
    // the hang-up.
    pollfd hang_up{client.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&hang_up, 1, 10000), 1);
    EXPECT_NE(hang_up.revents & POLLHUP, 0);
    // The old client is closed before the replug; its descriptor belongs to a pty that no longer
    // exists.
    client.close();

    ASSERT_EQ(kill(sim.pid(), SIGUSR2), 0);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(sim.path()); }));
    LINE_CLIENT again;
    ASSERT_TRUE(again.open_pty(sim.path()));
    // The voltage set before the unplug must survive, showing the device state outlives the link.
    EXPECT_EQ(again.query("VOLT?"), "2.5");
    EXPECT_TRUE(sim.stop());
}

TEST(SIMULATOR_PLUG_SIGNALS, TheTcpListenerClosesAndListensAgainOnTheSamePort) {
    SIMULATOR_PROCESS sim;
    ASSERT_TRUE(sim.start({"--tcp", "0"})) << sim.last_error();
    LINE_CLIENT client;
    ASSERT_TRUE(client.open_tcp(sim.port()));
    ASSERT_TRUE(client.query("*IDN?").has_value());

    // The port number is read once from sim.port() and reused after the replug, because the
    // listener must come back on the same port.
    ASSERT_EQ(kill(sim.pid(), SIGUSR1), 0);
    // The client is cut off: its next read ends without an answer, and nobody listens.
    EXPECT_TRUE(wait_until([&] {
        // A fresh probe on each try: the wait ends once a connection is refused.
        LINE_CLIENT probe;
        return !probe.open_tcp(sim.port());
    }));
    EXPECT_FALSE(client.query("*IDN?", 1000).has_value());

    ASSERT_EQ(kill(sim.pid(), SIGUSR2), 0);
    LINE_CLIENT again;
    // again is reused across tries; the wait ends at the first successful connection.
    ASSERT_TRUE(wait_until([&] { return again.open_tcp(sim.port()); }));
    EXPECT_TRUE(again.query("*IDN?").has_value());
}

TEST(SIMULATOR_FLASH_FILES, RefusesABrokenHexImage) {
    SIMULATOR_PROCESS sim;
    const char *const broken[] = {
        ":020000040800F2\n:0400000001020304F1\n:00000001FF\n", // checksum
        ":020000040800F2\n:04000000010203\n",                  // short record
        ":020000040900F1\n:0400000001020304F2\n",              // outside the flash
        ":020000040800F2\n:04000000010G0304F2\n",      // not hexadecimal
    };
    for (const char *text : broken) {
        // Each broken image overwrites the same file, and every start must fail on it.
        std::string path = sim.temp_path("broken.hex");
        FILE *file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
        EXPECT_FALSE(sim.start({"--tcp", "0", "--load", path})) << text;
    }
    std::string good = sim.temp_path("good.hex");
    FILE *file = std::fopen(good.c_str(), "w");
    // An extended linear address record sets the base to 0x08000000, then four data bytes and an
    // end-of-file record follow.
    std::fputs(":020000040800F2\n:0400000001020304F2\n:00000001FF\n", file);
    std::fclose(file);
    EXPECT_TRUE(sim.start({"--tcp", "0", "--load", good, "--dump", sim.temp_path("out.bin")}));
    EXPECT_TRUE(sim.stop());
    auto dump = SIMULATOR_PROCESS::read_dump(sim.temp_path("out.bin"));
    // The fifth byte, never written, must read as erased 0xFF; the dump is read only after stop,
    // once the simulator has ended.
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(dump, 0x08000000, 5), (BYTES{1, 2, 3, 4, 0xFF}));
}

} // namespace
