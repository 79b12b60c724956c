// Measures the serflash program against the bootloader simulator on a pseudo-terminal:
//  - WRITEREAD of a 256 KiB image with the simulator pacing at 115200 and 921600 baud, against
//    the protocol's wire-time limit (every byte both ways at 11 bits, plus the simulated flash
//    times);
//  - the CPU share of the serflash process during a long mass erase and during the WRITEREAD;
//  - the peak resident memory of the program.
// The two programs are found next to this one (the build's bin folder).
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int IMAGE_BYTES = 256 * 1024;
constexpr int BLOCKS = IMAGE_BYTES / 256;
constexpr int SECTORS = IMAGE_BYTES / (128 * 1024);
constexpr int WRITE_MS = 1;         // simulated time of one Write Memory command
constexpr int SECTOR_ERASE_MS = 400; // simulated time of one 128 KiB sector erase
constexpr int MASS_ERASE_MS = 15000;

struct CHILD_RUN {
    double wall_s = 0;
    double cpu_s = 0;
    long peak_rss_kib = 0;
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

// Runs a program to its end with its output discarded; wall time, CPU time and peak memory.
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
    run.peak_rss_kib = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The simulator as a child, ended with SIGTERM when the object goes.
class SIMULATOR {
public:
    bool start(const std::string &link, const std::vector<std::string> &options)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return false;
        std::vector<std::string> arguments = {bin_folder() + "/korvex-sim", "--pty", link, "--mode", "boot"};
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

// Bytes on the line for a sector-erase WRITEREAD of the image, both directions together.
long wire_bytes()
{
    const long to_target = 1 + 2 + 2 + 2 + (2 + 2 * SECTORS + 1) + BLOCKS * (2 + 5 + 258) + BLOCKS * (2 + 5 + 2);
    const long from_target = 1 + 15 + 5 + 1 + 1 + BLOCKS * 3 + BLOCKS * (1 + 1 + 257);
    return to_target + from_target;
}

double wire_limit_s(int baud)
{
    return static_cast<double>(wire_bytes()) * 11.0 / baud + (BLOCKS * WRITE_MS + SECTORS * SECTOR_ERASE_MS) / 1000.0;
}

bool bench_writeread(const std::string &folder, const std::string &image, int baud, double target_ratio, long &peak_rss)
{
    const std::string link = folder + "/port-" + std::to_string(baud);
    SIMULATOR simulator;
    if (!simulator.start(link, {"--baud", std::to_string(baud), "--write-ms", std::to_string(WRITE_MS),
                                "--sector-erase-ms", std::to_string(SECTOR_ERASE_MS)})) {
        std::printf("simulator did not start\n");
        return false;
    }
    const CHILD_RUN run =
        run_measured({bin_folder() + "/serflash", link, std::to_string(baud), "WRITEREAD", image});
    const double limit = wire_limit_s(baud);
    const double ratio = run.wall_s / limit;
    const double cpu_share = run.cpu_s / run.wall_s * 100.0;
    std::printf("WRITEREAD 256 KiB at %6d baud: %7.2f s, wire limit %7.2f s, ratio %.3f (target <= %.2f) %s\n", baud,
                run.wall_s, limit, ratio, target_ratio, run.status == 0 && ratio <= target_ratio ? "ok" : "MISSED");
    std::printf("    CPU %.3f s = %.2f %% of wall time (target < 10 %%) %s; peak RSS %ld KiB; result %d\n", run.cpu_s,
                cpu_share, cpu_share < 10.0 ? "ok" : "MISSED", run.peak_rss_kib, run.status);
    if (run.peak_rss_kib > peak_rss)
        peak_rss = run.peak_rss_kib;
    return run.status == 0;
}

bool bench_mass_erase(const std::string &folder, long &peak_rss)
{
    const std::string link = folder + "/port-erase";
    SIMULATOR simulator;
    if (!simulator.start(link, {"--baud", "115200", "--mass-erase-ms", std::to_string(MASS_ERASE_MS)})) {
        std::printf("simulator did not start\n");
        return false;
    }
    const CHILD_RUN run = run_measured({bin_folder() + "/serflash", link, "115200", "ERASE"});
    const double cpu_share = run.cpu_s / run.wall_s * 100.0;
    std::printf("ERASE waiting %d ms for the mass erase: %.2f s, CPU %.4f s = %.3f %% (target < 2 %%) %s; result %d\n",
                MASS_ERASE_MS, run.wall_s, run.cpu_s, cpu_share, cpu_share < 2.0 ? "ok" : "MISSED", run.status);
    if (run.peak_rss_kib > peak_rss)
        peak_rss = run.peak_rss_kib;
    return run.status == 0;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/serflash-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    const std::string image = folder + "/image.hex";
    const std::string make_hex = bin_folder() + "/korvex-sim --make-hex " + image + " --fw-version 9.99 --size " +
                                 std::to_string(IMAGE_BYTES);
    if (std::system(make_hex.c_str()) != 0) {
        std::printf("could not make the image\n");
        return 1;
    }
    long peak_rss = 0;
    bool ok = bench_writeread(folder, image, 115200, 1.10, peak_rss);
    ok = bench_writeread(folder, image, 921600, 1.25, peak_rss) && ok;
    ok = bench_mass_erase(folder, peak_rss) && ok;
    std::printf("peak RSS of the serflash program: %ld KiB = %.2f MiB (target < 16 MiB) %s\n", peak_rss,
                peak_rss / 1024.0, peak_rss < 16 * 1024 ? "ok" : "MISSED");
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
