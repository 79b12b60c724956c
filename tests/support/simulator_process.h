// SIMULATOR_PROCESS: runs the project's simulator (korvex-sim) as a child process for a test.
//
//   SIMULATOR_PROCESS sim;
//   ASSERT_TRUE(sim.start({"--pty", sim.temp_path("dev"), "--mode", "boot"}));
//   ... open sim.path() (or connect to 127.0.0.1:sim.port() with --tcp 0) ...
//   sim.stop();                          // or let the destructor do it
//
// start() finds the binary as KORVEX_BIN_DIR/korvex-sim (the library's public compile
// definition; tests must add_dependencies(<test> korvex-sim)), waits up to 10 s for its
// "ready <path-or-port>" line and fails (with last_error()) if it exits or stays silent.
// stop() sends SIGTERM, waits up to 5 s, then kills; the destructor stops too, and the child
// is also killed by the kernel if the test process dies (PR_SET_PDEATHSIG), so a test never
// leaves a stray simulator behind. Use one object from one thread; the thread that called
// start() must outlive the child.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class SIMULATOR_PROCESS {
public:
    SIMULATOR_PROCESS();
    ~SIMULATOR_PROCESS();
    SIMULATOR_PROCESS(const SIMULATOR_PROCESS &) = delete;
    SIMULATOR_PROCESS &operator=(const SIMULATOR_PROCESS &) = delete;

    // Spawns korvex-sim with the arguments (not including the program name).
    bool start(const std::vector<std::string> &arguments);
    // Ends the simulator (SIGTERM; a --dump file is complete when this returns true).
    // Returns true when it exited by itself with status 0 within the time limit.
    bool stop();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The published pseudo-terminal path (after --pty), or empty.
    const std::string &path() const { return path_; }
    // The TCP port it listens on (after --tcp), or 0.
    int port() const { return port_; }
    const std::string &last_error() const { return error_; }

    // A fresh path inside a private temporary folder that is removed with the object, for
    // --pty links, --load and --dump files and HEX images.
    std::string temp_path(const std::string &name);

    // The simulator binary: KORVEX_BIN_DIR/korvex-sim.
    static std::string binary();
    // Runs korvex-sim with the arguments to completion (for --make-hex); its exit status, or
    // -1 when it could not be run or took longer than 30 s.
    static int run_to_end(const std::vector<std::string> &arguments);

    // Reads a --dump file (2 MiB, bank 0 then bank 1); empty when unreadable.
    static std::vector<uint8_t> read_dump(const std::string &path);
    // The bytes of a dump at a flash address (0x08000000 upward); empty when out of range.
    static std::vector<uint8_t> dump_bytes(const std::vector<uint8_t> &dump, uint32_t address,
                                           uint32_t length);

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string path_;
    int port_ = 0;
    std::string error_;
    std::string temp_folder_;

    bool wait_ready();
    bool reap(int timeout_ms, int &status);
};
