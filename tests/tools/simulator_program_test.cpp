// The simulator as a program: its command line, its flash files, and its lifetime under the
// test support that starts it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/simulator_process.h"

namespace {

using BYTES = std::vector<uint8_t>;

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
        EXPECT_EQ(SIMULATOR_PROCESS::run_to_end(arguments), 2) << joined;
    }
    EXPECT_EQ(SIMULATOR_PROCESS::run_to_end({"--help"}), 0);
    EXPECT_EQ(SIMULATOR_PROCESS::run_to_end({"--version"}), 0);
}

// A test process that dies without cleaning up must not leave its simulator running.
TEST(SIMULATOR_PROCESS_LIFETIME, TheSimulatorEndsWithTheProcessThatStartedIt) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    if (child == 0) {
        SIMULATOR_PROCESS orphan;
        pid_t sim = orphan.start({"--tcp", "0"}) ? orphan.pid() : -1;
        (void)!write(pipe_fds[1], &sim, sizeof sim);
        _exit(0); // no destructors: only the kernel can end the simulator now
    }
    close(pipe_fds[1]);
    pid_t sim = -1;
    ASSERT_EQ(read(pipe_fds[0], &sim, sizeof sim), static_cast<ssize_t>(sizeof sim));
    close(pipe_fds[0]);
    waitpid(child, nullptr, 0);
    ASSERT_GT(sim, 0);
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
    for (int i = 0; i < 200 && alive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive());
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
        std::string path = sim.temp_path("broken.hex");
        FILE *file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
        EXPECT_FALSE(sim.start({"--tcp", "0", "--load", path})) << text;
    }
    std::string good = sim.temp_path("good.hex");
    FILE *file = std::fopen(good.c_str(), "w");
    std::fputs(":020000040800F2\n:0400000001020304F2\n:00000001FF\n", file);
    std::fclose(file);
    EXPECT_TRUE(sim.start({"--tcp", "0", "--load", good, "--dump", sim.temp_path("out.bin")}));
    EXPECT_TRUE(sim.stop());
    auto dump = SIMULATOR_PROCESS::read_dump(sim.temp_path("out.bin"));
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(dump, 0x08000000, 5), (BYTES{1, 2, 3, 4, 0xFF}));
}

} // namespace
