// Figures of the console with a long scrollback while an instrument streams 80-character lines
// at 921600 baud (the simulator's stream, one line a millisecond): the median frame at
// 1600 x 1000, resident memory, a search that scans every kept line, the frame that takes the
// hex view's key (Alt+X), and the processor use of the hardware thread and of the whole process
// while the main loop runs as the program's does (poll, then 10 ms of sleep).
//
//   console_bench [--lines N] [--seconds S]
//
// --lines N passes -lines=N to the application (without it the console keeps its default);
// the console is filled with N lines of 80 characters before the stream starts. Run it on a
// real X server (DISPLAY), as the window's figures depend on it; without one it uses Qt's
// offscreen platform.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/support/process_usage.h"
#include "app/console_search.h"
#include "app/korvex.h"
#include "app/shared_fonts.h"
#include "tests/support/line_client.h"
#include "tests/support/simulator_process.h"
#include "util/settings.h"
#include "window/osw.h"

namespace {

using bench::argument;
using bench::median;
using bench::print_title;
using bench::milliseconds_since;
using bench::process_cpu_seconds;
using bench::resident_kib;
using bench::thread_cpu_seconds;

using CLOCK = std::chrono::steady_clock;
constexpr int LINE_LENGTH = 80;

void fill_console(KORVEX &app, int lines)
{
    char line[LINE_LENGTH + 1];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "%08d MEAS:VOLT:DC? -> +1.234567E+00 V  channel %d range AUTO NPLC 10 ......",
                      i, i % 4 + 1);
        app.add_received_line(line);
    }
}

struct LOAD {
    double process_percent = 0.0;
    double hardware_percent = 0.0;
    long lines = 0;
};

// The program's own main loop for a while, counting the lines that reached the console.
LOAD run_main_loop(BV::CORE &core, KORVEX &app, int seconds)
{
    LOAD load;
    int64_t first = app.console().lines().number(app.console().lines().count());
    double process_start = process_cpu_seconds();
    double hardware_start = thread_cpu_seconds("HW thread");
    CLOCK::time_point start = CLOCK::now();
    while (milliseconds_since(start) < seconds * 1000.0) {
        core.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double wall = milliseconds_since(start) / 1000.0;
    load.process_percent = 100.0 * (process_cpu_seconds() - process_start) / wall;
    load.hardware_percent = 100.0 * (thread_cpu_seconds("HW thread") - hardware_start) / wall;
    load.lines = static_cast<long>(app.console().lines().number(app.console().lines().count()) - first);
    return load;
}

} // namespace

int main(int argc, char **argv)
{
    if (getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int kept = argument(argc, argv, "--lines", 0);
    int seconds = argument(argc, argv, "--seconds", 10);
    char pattern[] = "/tmp/korvex-console-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    std::string home = pattern;
    std::filesystem::create_directories(home + "/config");
    std::filesystem::create_directories(home + "/data");
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);

    SIMULATOR_PROCESS sim;
    std::string link = sim.temp_path("kvx");
    if (!sim.start({"--pty", link, "--baud", "921600", "--stream-length", std::to_string(LINE_LENGTH), "--stream", "1"})) {
        std::fprintf(stderr, "simulator: %s\n", sim.last_error().c_str());
        return 1;
    }
    // A device streaming at the full line rate cannot answer the identification in time.
    {
        LINE_CLIENT client;
        if (!client.open_pty(link, 921600) || !client.write_line("RECEIVER:NMEA:OUTPUT OFF")) {
            std::fprintf(stderr, "could not stop the stream before connecting\n");
            return 1;
        }
        client.read_until_quiet(200, 2000);
    }

    register_settings();
    std::vector<std::string> options = {argv[0], "-ports=" + link, "-baud=921600", "-xmlpath=" KORVEX_SOURCE_DIR "/data/"};
    if (kept > 0)
        options.push_back("-lines=" + std::to_string(kept));
    std::vector<const char *> arguments;
    for (const std::string &option : options)
        arguments.push_back(option.c_str());
    auto core = std::make_unique<BV::CORE>();
    core->set_min_window_size(800, 600);
    if (!core->startup(nullptr, 52, "Quendris", "Korvex", "1.41", 3))
        return 1;
    shared_fonts().size_all();
    auto *app = new KORVEX(static_cast<int>(arguments.size()), arguments.data());
    if (!core->attach(app))
        return 1;
    char placement[OSW::PLACEMENT_TEXT_SIZE] = "";
    OSW::get_placement(placement);
    OSW::set_placement(placement, 1600, 1000, -100001, -100001);
    core->resize();
    std::snprintf(global_settings().user_connect_port, KV_STRING_SIZE, "%s", link.c_str());
    CLOCK::time_point connecting = CLOCK::now();
    while (!app->is_ready() && milliseconds_since(connecting) < 20000) {
        core->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!app->is_ready()) {
        std::fprintf(stderr, "not connected: %s\n", app->panel().connection_message());
        return 1;
    }
    LOAD quiet = run_main_loop(*core, *app, 3);

    CLOCK::time_point filling = CLOCK::now();
    // Without -lines, more than the default scrollback: the console keeps what it keeps.
    fill_console(*app, std::max(kept, 1000));
    double fill_ms = milliseconds_since(filling);
    app->panel().send("RECEIVER:NMEA:OUTPUT ON");
    LOAD streaming = run_main_loop(*core, *app, seconds);

    // Frames drawn back to back while the stream goes on: every one has new lines to show.
    std::vector<double> frame_ms;
    for (int i = 0; i < 300; ++i) {
        core->poll();
        CLOCK::time_point start = CLOCK::now();
        core->redraw_all();
        core->paint();
        frame_ms.push_back(milliseconds_since(start));
    }

    // The frame that takes Alt+X, and the one that takes it back.
    std::vector<double> toggle_ms;
    for (int i = 0; i < 2; ++i) {
        core->queue().push_char('X', true, false, false);
        CLOCK::time_point start = CLOCK::now();
        core->poll();
        core->redraw_all();
        core->paint();
        toggle_ms.push_back(milliseconds_since(start));
    }
    app->panel().send("RECEIVER:NMEA:OUTPUT OFF");

    // A text found nowhere: the search reads every kept line.
    const LINE_RING &lines = app->console().lines();
    CONSOLE_SEARCH search;
    std::vector<double> search_ms;
    for (const char *text : {"no such text", "No Such Text"}) {
        search.set_text(text);
        CLOCK::time_point start = CLOCK::now();
        CONSOLE_MATCH match = search.find(lines, {INT64_MAX, INT_MAX}, CONSOLE_SEARCH::DIRECTION::OLDER);
        search_ms.push_back(milliseconds_since(start));
        if (match.found())
            std::fprintf(stderr, "unexpected match of \"%s\"\n", text);
    }
    // The same per line, over a million lines however few the console keeps.
    int passes = std::max(1'000'000 / std::max(lines.count(), 1), 1);
    search.set_text("no such text");
    CLOCK::time_point repeated = CLOCK::now();
    for (int i = 0; i < passes; ++i)
        search.find(lines, {INT64_MAX, INT_MAX}, CONSOLE_SEARCH::DIRECTION::OLDER);
    double million_ms = milliseconds_since(repeated) * 1'000'000.0 / (static_cast<double>(passes) * lines.count());

    int width = 0;
    int height = 0;
    OSW::client_size(width, height);
    print_title("console bench");
    std::printf("  kept lines:                 %8d     (-lines %s; filled in %.0f ms)\n", lines.count(),
                kept > 0 ? std::to_string(kept).c_str() : "not given", fill_ms);
    std::printf("  stream:                     %8ld lines in %d s reached the console\n", streaming.lines, seconds);
    std::printf("  median frame %dx%d:        %8.2f ms  (target < 5 ms; p90 %.2f ms)\n", width, height,
                median(frame_ms), [&] { std::sort(frame_ms.begin(), frame_ms.end()); return frame_ms[frame_ms.size() * 9 / 10]; }());
    std::printf("  resident memory:            %8.1f MiB (target < 400 MiB)\n", resident_kib() / 1024.0);
    std::printf("  full-scan search:           %8.2f ms  without case, %.2f ms with case (target < 150 ms)\n",
                search_ms[0], search_ms[1]);
    std::printf("  search per 1,000,000 lines: %8.2f ms  (%d passes over the kept lines, in cache)\n", million_ms, passes);
    std::printf("  Alt+X frame, and back:      %8.2f ms, %.2f ms (target: below one frame)\n", toggle_ms[0], toggle_ms[1]);
    std::printf("  CPU connected, quiet:       %8.2f %% process, %.2f %% hardware thread\n", quiet.process_percent,
                quiet.hardware_percent);
    std::printf("  CPU streaming 921600 baud:  %8.2f %% process (target < 15 %%), %.2f %% hardware thread (target < 5 %%)\n",
                streaming.process_percent, streaming.hardware_percent);
    std::fflush(stdout);

    shared_fonts().release_all();
    core.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
