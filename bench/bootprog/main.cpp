// Measures the bootprog program against the simulated LPC2138 on a pseudo-terminal:
//  - WRITEREAD of a 64 KiB image with the simulator pacing at 115200 baud (8N1, 10 bits a
//    byte), against the wire-time bound of the bytes the protocol moves: both directions run
//    at once, so the longer one counts, plus the simulated erase and copy times;
//  - the CPU share of the bootprog process during that run.
// The programs are found next to this one (the build's bin folder).
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int BAUD = 115200;
constexpr int BITS_PER_BYTE = 10;
constexpr int IMAGE_BYTES = 64 * 1024;
constexpr int BLOCK_BYTES = 4096;
constexpr int BLOCKS = IMAGE_BYTES / BLOCK_BYTES;
constexpr int SECTORS = 9; // eight 4 KiB sectors and the first 32 KiB one
constexpr int COPY_MS = 4;
constexpr int SECTOR_ERASE_MS = 100;
constexpr int LINE_BYTES = 45;
constexpr int LINES_PER_CHECKSUM = 20;
constexpr long RAM_BUFFER = 0x40000200;
constexpr double TARGET_RATIO = 1.15;
constexpr double TARGET_CPU_PERCENT = 10.0;

struct CHILD_RUN {
    double wall_s = 0;
    double cpu_s = 0;
    int status = -1;
};

std::string bin_folder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

double now_s()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

pid_t spawn(const std::vector<std::string> &arguments, int stdout_descriptor)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdout_descriptor, STDOUT_FILENO);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

CHILD_RUN run_measured(const std::vector<std::string> &arguments)
{
    CHILD_RUN run;
    FILE *sink = std::fopen("/dev/null", "w");
    const double start = now_s();
    const pid_t child = spawn(arguments, fileno(sink));
    std::fclose(sink);
    if (child < 0)
        return run;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.wall_s = now_s() - start;
    run.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The simulator as a child, ended with SIGTERM when the object goes.
class SIMULATOR {
public:
    bool start(const std::vector<std::string> &options)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return false;
        std::vector<std::string> arguments = {bin_folder() + "/korvex-sim"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        pid = spawn(arguments, ends[1]);
        close(ends[1]);
        char line[512] = {};
        FILE *output = fdopen(ends[0], "r");
        const bool ready = pid > 0 && std::fgets(line, sizeof line, output) != nullptr &&
                           std::string(line).rfind("ready ", 0) == 0;
        std::fclose(output);
        return ready;
    }
    ~SIMULATOR()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

private:
    pid_t pid = -1;
};

long text_length(const char *format, long a, long b = 0, long c = 0)
{
    char text[128];
    return std::snprintf(text, sizeof text, format, a, b, c);
}

// The host's bytes: handshake, identification, one prepare and erase, then per block W with its
// UU lines and a checksum line (at most 8 characters) per 20 lines, prepare, copy and compare.
long bytes_to_part()
{
    long bytes = 1 + 14 + 7 + 5 + 9 + 3 + 3 + text_length("P 0 %ld\r\n", SECTORS - 1) * 2;
    const int lines = (BLOCK_BYTES + LINE_BYTES - 1) / LINE_BYTES;
    const int full_lines = BLOCK_BYTES / LINE_BYTES;
    const int last_line = BLOCK_BYTES % LINE_BYTES;
    const long line_bytes = full_lines * (1 + LINE_BYTES / 3 * 4 + 2) + (last_line > 0 ? 1 + (last_line + 2) / 3 * 4 + 2 : 0);
    const long groups = (lines + LINES_PER_CHECKSUM - 1) / LINES_PER_CHECKSUM;
    for (long block = 0; block < BLOCKS; ++block) {
        const long address = block * BLOCK_BYTES;
        const long sector = address / 4096 < 8 ? address / 4096 : 8;
        bytes += text_length("W %ld %ld\r\n", RAM_BUFFER, BLOCK_BYTES) + line_bytes + groups * 8;
        bytes += text_length("P %ld %ld\r\n", sector, sector);
        bytes += text_length("C %ld %ld %ld\r\n", address, RAM_BUFFER, BLOCK_BYTES);
        bytes += text_length("M %ld %ld %ld\r\n", address, RAM_BUFFER, BLOCK_BYTES);
    }
    return bytes;
}

// The part's bytes: the handshake with its echoes, the identification, then return codes and
// one "OK" per checksum.
long bytes_from_part()
{
    const int lines = (BLOCK_BYTES + LINE_BYTES - 1) / LINE_BYTES;
    const long groups = (lines + LINES_PER_CHECKSUM - 1) / LINES_PER_CHECKSUM;
    return 14 + 14 + 4 + 7 + 4 + 5 + 3 + 3 + 11 + 10 + 3 + 3 + BLOCKS * (3 + groups * 4 + 3 + 3 + 3);
}

double flash_s()
{
    return (SECTORS * SECTOR_ERASE_MS + BLOCKS * COPY_MS) / 1000.0;
}

} // namespace

int main()
{
    const std::string folder = std::filesystem::temp_directory_path() / ("bootprog-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string image = folder + "/image.hex";
    const std::string link = folder + "/port";
    CHILD_RUN made = run_measured({bin_folder() + "/korvex-sim", "--make-hex", image, "--fw-version", "9.99", "--size",
                                   std::to_string(IMAGE_BYTES), "--lpc", "LPC2138"});
    SIMULATOR simulator;
    bool ok = made.status == 0 &&
              simulator.start({"--pty", link, "--lpc", "LPC2138", "--mode", "boot", "--baud", std::to_string(BAUD),
                               "--write-ms", std::to_string(COPY_MS), "--sector-erase-ms",
                               std::to_string(SECTOR_ERASE_MS)});
    if (!ok) {
        std::printf("simulator did not start\n");
        return 1;
    }
    const CHILD_RUN run = run_measured({bin_folder() + "/bootprog", link, std::to_string(BAUD), "WRITEREAD", image});
    const long to_part = bytes_to_part();
    const long from_part = bytes_from_part();
    const double bound = static_cast<double>(std::max(to_part, from_part)) * BITS_PER_BYTE / BAUD + flash_s();
    const double ratio = run.wall_s / bound;
    const double cpu_percent = run.cpu_s / run.wall_s * 100.0;
    std::printf("WRITEREAD 64 KiB at %d baud: %.2f s; bytes to the part %ld, from it %ld; flash %.2f s; "
                "bound %.2f s; ratio %.3f (target <= %.2f) %s\n",
                BAUD, run.wall_s, to_part, from_part, flash_s(), bound, ratio, TARGET_RATIO,
                run.status == 0 && ratio <= TARGET_RATIO ? "ok" : "MISSED");
    std::printf("    CPU %.3f s = %.2f %% of wall time (target < %.0f %%) %s; result %d\n", run.cpu_s, cpu_percent,
                TARGET_CPU_PERCENT, cpu_percent < TARGET_CPU_PERCENT ? "ok" : "MISSED", run.status);
    std::filesystem::remove_all(folder);
    return run.status == 0 && ratio <= TARGET_RATIO && cpu_percent < TARGET_CPU_PERCENT ? 0 : 1;
}
