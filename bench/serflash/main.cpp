// Measures the serflash program against the bootloader simulator on a pseudo-terminal:
//  - WRITEREAD of a 256 KiB image on 0x450 with the simulator pacing at 115200 and 921600 baud,
//    of a 128 KiB image on 0x413 (STM32F405/407) at 115200, and of a 32 KiB image on one part
//    of each family at 115200, each against the protocol's wire-time limit of what the image
//    needs (every byte both ways at 11 bits, plus the simulated flash times);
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

#include "serflash/bootloader.h"
#include "serflash/flash_layout.h"

extern char **environ;

namespace {

constexpr int IMAGE_BYTES = 256 * 1024;
// Large enough that starting the program does not weigh in the ratio, small enough to keep
// sixteen runs at 115200 baud short.
constexpr int FAMILY_IMAGE_BYTES = 32 * 1024;
constexpr int WRITE_MS = 1;         // simulated time of one Write Memory command
constexpr int SECTOR_ERASE_MS = 20;  // simulated time of one erase unit (sector or page)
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

// One WRITEREAD measured: the part, the image size and the line rate.
struct WRITEREAD_CASE {
    uint16_t product_id = 0x450;
    int image_bytes = IMAGE_BYTES;
    int baud = 115200;
    double target_ratio = 1.10;
};

// The erase units (sectors or pages) under an image at the start of flash.
int units_under(const serflash::FLASH_LAYOUT &layout, int image_bytes)
{
    int count = 0;
    serflash::FLASH_LAYOUT::UNIT unit;
    for (uint32_t address = 0x08000000; address < 0x08000000u + static_cast<uint32_t>(image_bytes) &&
                                        layout.unit_at(address, unit);
         address = unit.address + unit.size)
        ++count;
    return count;
}

// Bytes on the line for a WRITEREAD of the image that erases only its units, both directions
// together: synchronisation, Get, Get ID, the erase requests (at most 128 units each), then per
// 256-byte block a Write Memory and a Read Memory exchange.
long wire_bytes(const serflash::FLASH_LAYOUT &layout, int blocks, int units)
{
    const long unit_bytes = layout.erase_command == serflash::ERASE_COMMAND::LEGACY ? 1 : 2;
    const long requests = (units + serflash::MAX_ERASE_UNITS - 1) / serflash::MAX_ERASE_UNITS;
    const long to_target = 1 + 2 + 2 + requests * (2 + unit_bytes + 1) + unit_bytes * units +
                           blocks * (2 + 5 + 258) + blocks * (2 + 5 + 2);
    const long from_target = 1 + 15 + 5 + requests * 2 + blocks * 3 + blocks * (1 + 1 + 257);
    return to_target + from_target;
}

bool bench_writeread(const std::string &folder, const WRITEREAD_CASE &bench, long &peak_rss)
{
    const serflash::FLASH_LAYOUT *layout = serflash::find_flash_layout(bench.product_id);
    const std::string image = folder + "/image-" + std::to_string(bench.image_bytes) + ".hex";
    const std::string make_hex = bin_folder() + "/korvex-sim --make-hex " + image + " --fw-version 9.99 --size " +
                                 std::to_string(bench.image_bytes);
    if (layout == nullptr || std::system(make_hex.c_str()) != 0) {
        std::printf("could not make the image\n");
        return false;
    }
    const std::string link = folder + "/port-" + std::to_string(bench.product_id) + "-" + std::to_string(bench.baud);
    char product[8];
    std::snprintf(product, sizeof product, "%X", bench.product_id);
    SIMULATOR simulator;
    if (!simulator.start(link, {"--pid", product, "--baud", std::to_string(bench.baud), "--write-ms",
                                std::to_string(WRITE_MS), "--sector-erase-ms", std::to_string(SECTOR_ERASE_MS)})) {
        std::printf("simulator did not start\n");
        return false;
    }
    const CHILD_RUN run =
        run_measured({bin_folder() + "/serflash", link, std::to_string(bench.baud), "WRITEREAD", image});
    const int blocks = bench.image_bytes / 256;
    const int units = units_under(*layout, bench.image_bytes);
    const double limit = static_cast<double>(wire_bytes(*layout, blocks, units)) * 11.0 / bench.baud +
                         (blocks * WRITE_MS + units * SECTOR_ERASE_MS) / 1000.0;
    const double ratio = run.wall_s / limit;
    const double cpu_share = run.cpu_s / run.wall_s * 100.0;
    std::printf("WRITEREAD %4d KiB on 0x%03X (%s) at %6d baud: %7.2f s, wire limit %7.2f s, ratio %.3f (target <= %.2f) "
                "%s\n",
                bench.image_bytes / 1024, bench.product_id, layout->family, bench.baud, run.wall_s, limit, ratio,
                bench.target_ratio, run.status == 0 && ratio <= bench.target_ratio ? "ok" : "MISSED");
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
    long peak_rss = 0;
    bool ok = bench_writeread(folder, {0x450, IMAGE_BYTES, 115200, 1.10}, peak_rss);
    ok = bench_writeread(folder, {0x450, IMAGE_BYTES, 921600, 1.25}, peak_rss) && ok;
    ok = bench_writeread(folder, {0x413, 128 * 1024, 115200, 1.10}, peak_rss) && ok;
    // One part of each family; small images keep the 115200-baud runs short.
    for (uint16_t product_id : {0x440, 0x410, 0x411, 0x438, 0x423, 0x449, 0x460, 0x468, 0x417, 0x416, 0x435, 0x472,
                                0x482, 0x495, 0x497, 0x483})
        ok = bench_writeread(folder, {product_id, FAMILY_IMAGE_BYTES, 115200, 1.10}, peak_rss) && ok;
    ok = bench_mass_erase(folder, peak_rss) && ok;
    std::printf("peak RSS of the serflash program: %ld KiB = %.2f MiB (target < 16 MiB) %s\n", peak_rss,
                peak_rss / 1024.0, peak_rss < 16 * 1024 ? "ok" : "MISSED");
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
