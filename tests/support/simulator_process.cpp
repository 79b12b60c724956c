/*
 * Runs the korvex-sim binary as a child process and learns where it listens. start stops any
 * previous child and spawns a new one with its standard output on a pipe. wait_ready then reads up
 * to the first newline: "ready <where>" gives a pty path when <where> starts with '/' and a TCP
 * port otherwise. stop sends SIGTERM, sends SIGKILL if the child is still running after 5 s, and
 * returns true only for exit status 0; the destructor stops the child and removes the folder made
 * by temp_path. run_to_end runs a separate instance to completion without a pipe, and dump_bytes
 * addresses a dump from 0x08000000.
 */
#include "tests/support/simulator_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Limits for the ready line, for each reap in stop and for run_to_end.
constexpr int READY_TIMEOUT_MS = 10000;
constexpr int STOP_TIMEOUT_MS = 5000;
constexpr int RUN_TIMEOUT_MS = 30000;

int64_t milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Forks and execs the simulator with stdout on a pipe (when output is given). Everything the
// child needs is built before the fork, which then only makes async-signal-safe calls.
pid_t spawn(const std::vector<std::string> &arguments, int *output, std::string &error) {
    // The program path and argv are built before the fork; argv points into program and arguments.
    std::string program = SIMULATOR_PROCESS::binary();
    std::vector<char *> argv;
    argv.push_back(program.data());
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe out of other children; the stdout copy made by dup2 does not carry
    // the flag, so it survives exec.
    if (output && pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    // The parent's pid is taken before the fork, so a child whose parent died before prctl took
    // effect sees a different getppid and exits.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        if (output)
            dup2(pipe_fds[1], STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (output) {
        // Closing the parent's write end lets wait_ready see end of file when the child exits
        // before it is ready.
        close(pipe_fds[1]);
        if (pid < 0)
            close(pipe_fds[0]);
        else
            *output = pipe_fds[0];
    }
    if (pid < 0)
        error = std::string("fork: ") + std::strerror(errno);
    return pid;
}

} // namespace

SIMULATOR_PROCESS::SIMULATOR_PROCESS() = default;

SIMULATOR_PROCESS::~SIMULATOR_PROCESS() {
    stop();
    if (!temp_folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temp_folder_, ignored);
    }
}

std::string SIMULATOR_PROCESS::binary() { return std::string(KORVEX_BIN_DIR) + "/korvex-sim"; }

std::string SIMULATOR_PROCESS::temp_path(const std::string &name) {
    if (temp_folder_.empty()) {
        char pattern[] = "/tmp/korvex-sim-XXXXXX";
        if (mkdtemp(pattern))
            temp_folder_ = pattern;
    }
    return temp_folder_ + "/" + name;
}

bool SIMULATOR_PROCESS::start(const std::vector<std::string> &arguments) {
    // Restarting stops the old child and clears its path, port and error first.
    stop();
    error_.clear();
    path_.clear();
    port_ = 0;
    pid_ = spawn(arguments, &output_, error_);
    // 0 never comes back on the parent side, so any value up to 0 means the spawn failed.
    if (pid_ <= 0) {
        pid_ = -1;
        return false;
    }
    if (wait_ready())
        return true;
    stop();
    return false;
}

bool SIMULATOR_PROCESS::wait_ready() {
    std::string text;
    int64_t deadline = milliseconds() + READY_TIMEOUT_MS;
    // The ready line may arrive over several reads; any bytes after its newline are discarded.
    while (text.find('\n') == std::string::npos) {
        int64_t left = deadline - milliseconds();
        pollfd fd{output_, POLLIN, 0};
        // A poll result of 0 is a timeout and a negative one an error; both are reported as not
        // ready.
        if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) {
            error_ = "korvex-sim did not report ready";
            return false;
        }
        char buffer[256];
        ssize_t count = read(output_, buffer, sizeof buffer);
        // End of file means the child closed its stdout before writing a full line.
        if (count <= 0) {
            error_ = "korvex-sim (" + binary() + ") exited before it was ready";
            return false;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    text.resize(text.find('\n'));
    // rfind at position 0 tests for the "ready " prefix.
    if (text.rfind("ready ", 0) != 0) {
        error_ = "unexpected first line from korvex-sim: " + text;
        return false;
    }
    std::string where = text.substr(6);
    if (!where.empty() && where[0] == '/')
        path_ = where;
    else
        port_ = std::atoi(where.c_str());
    return true;
}

bool SIMULATOR_PROCESS::reap(int timeout_ms, int &status) {
    int64_t deadline = milliseconds() + timeout_ms;
    do {
        pid_t done = waitpid(pid_, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which is treated as ended.
        if (done == pid_ || (done < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (milliseconds() < deadline);
    return false;
}

bool SIMULATOR_PROCESS::stop() {
    bool clean = false;
    if (pid_ > 0) {
        int status = 0;
        kill(pid_, SIGTERM);
        if (reap(STOP_TIMEOUT_MS, status)) {
            // A child killed by SIGTERM does not count as clean; only a normal exit with status 0
            // does, which is what final_flash's check relies on.
            clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        } else {
            kill(pid_, SIGKILL);
            reap(STOP_TIMEOUT_MS, status);
            // error_ is set only on this path; a normal exit with a nonzero status leaves it
            // unchanged.
            error_ = "korvex-sim did not stop on SIGTERM";
        }
        pid_ = -1;
    }
    // The pipe is closed even when no child was running.
    if (output_ >= 0)
        close(output_);
    output_ = -1;
    return clean;
}

int SIMULATOR_PROCESS::run_to_end(const std::vector<std::string> &arguments) {
    std::string error;
    SIMULATOR_PROCESS process;
    // A local instance is used so that, on a timeout, its destructor kills and reaps the child.
    process.pid_ = spawn(arguments, nullptr, error);
    if (process.pid_ <= 0) {
        process.pid_ = -1;
        return -1;
    }
    int status = 0;
    if (!process.reap(RUN_TIMEOUT_MS, status))
        return -1; // the destructor kills it
    // pid_ is cleared so the destructor does not signal a pid that has already been reaped.
    process.pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> SIMULATOR_PROCESS::read_dump(const std::string &path) {
    std::vector<uint8_t> data;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return data;
    // Reads in 64 KiB chunks; a missing file yields an empty vector.
    uint8_t buffer[65536];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        data.insert(data.end(), buffer, buffer + count);
    std::fclose(file);
    return data;
}

std::vector<uint8_t> SIMULATOR_PROCESS::dump_bytes(const std::vector<uint8_t> &dump,
                                                   uint32_t address, uint32_t length) {
    static constexpr uint32_t FLASH_BASE = 0x08000000;
    // The base is checked before subtracting, so the offset cannot wrap, and the length is
    // compared with the remaining size instead of adding. For a 1 MiB dump, address 0x08100000
    // gives offset 0x100000, equal to the size, so any nonzero length returns empty.
    if (address < FLASH_BASE || address - FLASH_BASE > dump.size() ||
        length > dump.size() - (address - FLASH_BASE))
        return {};
    auto first = dump.begin() + (address - FLASH_BASE);
    return std::vector<uint8_t>(first, first + length);
}
