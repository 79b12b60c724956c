// The figures the benchmarks print about themselves: elapsed time, the processor time of the
// process and of one of its threads (by the name the thread gave itself), resident memory,
// and the small helpers every benchmark's main needs.
#pragma once

#include <chrono>
#include <vector>

namespace bench {

using CLOCK = std::chrono::steady_clock;

double milliseconds_since(CLOCK::time_point start);
// User plus system time of the whole process.
double process_cpu_seconds();
// User plus system time of this process's thread with that name, or -1 when there is none.
double thread_cpu_seconds(const char *thread_name);
// VmRSS, or -1.
long resident_kib();
// The number after the argument `name` ("--lines 1000"), or fallback.
int argument(int argc, char **argv, const char *name, int fallback);
double median(std::vector<double> values);
// The first line of a benchmark's figures: its name, the build type and the display platform.
void print_title(const char *bench_name);

} // namespace bench
