// Other programs run by a test (xdotool above all): to their end with their output collected,
// or in the background until the test stops them. Programs are found on PATH.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The argument vector of execv for arguments (valid while arguments lives).
std::vector<char *> argv_of(const std::vector<std::string> &arguments);
// Waits up to timeout_ms for the child pid to end; false when it has not.
bool reap_program(pid_t pid, int timeout_ms, int &status);

// Runs the program to its end (at most timeout_ms); its exit status, or -1 when it could not be
// run or took too long (it is then killed). Its standard output goes to *out when given.
int run_program(const std::vector<std::string> &arguments, int timeout_ms = 10000, std::string *out = nullptr);

// Starts the program in the background (it dies with the test); its process id, or -1.
pid_t start_program(const std::vector<std::string> &arguments);
// Ends a program of start_program (SIGTERM, then SIGKILL after 5 s) and reaps it.
void stop_program(pid_t pid);
