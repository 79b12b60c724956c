/*
 * Measuring helpers for the benchmarks: elapsed wall milliseconds, processor seconds of the whole
 * process or of one named thread, resident memory, an integer option from the command line, a
 * median and a title line. The thread and memory figures come from reading /proc on each call. The
 * functions are independent of one another and keep no state between calls.
 */
#include "bench/support/process_usage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

double milliseconds_since(CLOCK::time_point start)
{
    return std::chrono::duration<double, std::milli>(CLOCK::now() - start).count();
}

double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Scans every thread of the process and takes those whose comm name equals thread_name exactly;
// with several matches the last one read wins, and -1 means no match or no readable task folder.
double thread_cpu_seconds(const char *thread_name)
{
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1.0;
    double seconds = -1.0;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(folder + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != thread_name)
            continue;
        std::ifstream stat(folder + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Fields 14 and 15 (utime, stime), counted after the name in parentheses, which may
        // hold blanks itself.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        unsigned long long user = 0;
        unsigned long long system = 0;
        // The text after ") " starts at field 3 (the state), hence the count from 3; fields 14 and
        // 15 are clock ticks.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                user = std::stoull(field);
            if (i == 15)
                system = std::stoull(field);
        }
        // Ticks become seconds through the kernel's tick rate, for example 250 ticks at 100 per
        // second give 2.5 s.
        seconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    closedir(tasks);
    return seconds;
}

long resident_kib()
{
    // Returns the VmRSS figure in kB; atol skips the blanks after the label, and -1 means the line
    // was not found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The first match wins, and a name in the last position is ignored because it has no value after
// it.
int argument(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values: 4 values give index 2.
    return values[values.size() / 2];
}

void print_title(const char *bench_name)
{
#ifdef NDEBUG
    const char *build = "release";
#else
    const char *build = "debug";
#endif
    // Prints x11 when QT_QPA_PLATFORM is unset.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("%s (%s build, %s)\n", bench_name, build, platform != nullptr ? platform : "x11");
}

} // namespace bench
