/*
 * Runs other programs as child processes. run_program waits for the program to end and collects
 * its standard output through a pipe, while start_program leaves it running until stop_program
 * ends it. Both build their execvp vector with argv_of, whose pointers borrow from the argument
 * strings. Both reap through reap_program, which polls waitpid without blocking every 20 ms until
 * a deadline.
 */
#include "tests/support/child_program.h"

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using CLOCK = std::chrono::steady_clock;

std::vector<char *> argv_of(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    // execvp takes non-const pointers; they stay valid only while arguments is left unchanged.
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    // exec requires the vector to end with a null pointer.
    argv.push_back(nullptr);
    return argv;
}

bool reap_program(pid_t pid, int timeout_ms, int &status)
{
    auto end = CLOCK::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        // A negative result is a waitpid error such as no such child; 0 means the child is still
        // running.
        if (done < 0 || CLOCK::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int run_program(const std::vector<std::string> &arguments, int timeout_ms, std::string *out)
{
    int pipe_fds[2];
    if (arguments.empty() || pipe(pipe_fds) != 0)
        return -1;
    std::vector<char *> argv = argv_of(arguments);
    pid_t pid = fork();
    if (pid == 0) {
        // Both original pipe ends are closed in the child, so only its stdout keeps the write end
        // open.
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execvp(argv[0], argv.data());
        // _exit skips the parent's exit handlers; 127 is reported when exec fails.
        _exit(127);
    }
    // The parent must close its write end, or read never sees end of file.
    close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t count;
    // Output is drained before waiting, so a child writing more than the pipe holds cannot stall
    // waiting for space.
    while ((count = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(count));
    close(pipe_fds[0]);
    if (out != nullptr)
        *out = text;
    int status = 0;
    if (pid < 0 || !reap_program(pid, timeout_ms, status)) {
        if (pid > 0)
            ::kill(pid, SIGKILL);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t start_program(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return -1;
    std::vector<char *> argv = argv_of(arguments);
    pid_t pid = fork();
    if (pid == 0) {
        // The child receives SIGTERM when its parent dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop_program(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!reap_program(pid, 5000, status)) {
        ::kill(pid, SIGKILL);
        reap_program(pid, 5000, status);
    }
}
