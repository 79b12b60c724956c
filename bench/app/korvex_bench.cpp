// Figures of the terminal application: time from start to the first frame, the median time of
// a full frame of a 1600 x 1000 window with a full console, processor use while connected to a
// quiet instrument, and resident memory. Runs the real program objects against the simulator.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/process_usage.h"
#include "app/korvex.h"
#include "app/shared_fonts.h"
#include "tests/support/simulator_process.h"
#include "util/settings.h"
#include "window/osw.h"

namespace {

using bench::milliseconds_since;
using bench::print_title;
using bench::process_cpu_seconds;
using bench::resident_kib;

using CLOCK = std::chrono::steady_clock;

class COUNTING_KORVEX : public KORVEX {
public:
    using KORVEX::KORVEX;
    void on_draw() override
    {
        CLOCK::time_point start = CLOCK::now();
        KORVEX::on_draw();
        draw_ms.push_back(std::chrono::duration<double, std::milli>(CLOCK::now() - start).count());
        ++frames;
    }
    int frames = 0;
    std::vector<double> draw_ms; // the application's own drawing of each frame
};

// Processor use of the whole process (both threads) while the main loop runs at its own pace:
// poll, then sleep 10 ms.
double idle_cpu_percent(BV::CORE &core, int duration_ms)
{
    double cpu_start = process_cpu_seconds();
    CLOCK::time_point start = CLOCK::now();
    while (milliseconds_since(start) < duration_ms) {
        core.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return (process_cpu_seconds() - cpu_start) * 100.0 / (milliseconds_since(start) / 1000.0);
}

void private_folders(const std::string &home)
{
    std::filesystem::create_directories(home + "/config");
    std::filesystem::create_directories(home + "/data");
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
}

void fill_console(KORVEX &app)
{
    for (int i = 0; i < 400; ++i) {
        char line[200];
        std::snprintf(line, sizeof line,
                      i % 3 == 0 ? "$GPGGA,%06d.00,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,*47"
                                 : "VOLT? %d -> 5.000000 V \33~warning\33& grey tail %d",
                      i, i);
        app.add_received_line(line);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/korvex-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    std::string home = pattern;
    private_folders(home);

    SIMULATOR_PROCESS sim;
    if (!sim.start({"--pty", sim.temp_path("kvx")})) {
        std::printf("simulator: %s\n", sim.last_error().c_str());
        return 1;
    }
    register_settings();
    std::string ports = "-ports=" + sim.path();
    std::vector<const char *> arguments = {argv[0], ports.c_str()};
    (void)argc;

    CLOCK::time_point start = CLOCK::now();
    auto core = std::make_unique<BV::CORE>();
    core->set_min_window_size(800, 600);
    if (!core->startup(nullptr, 52, "Quendris", "Korvex", "1.41", 3))
        return 1;
    shared_fonts().size_all();
    auto *app = new COUNTING_KORVEX(static_cast<int>(arguments.size()), arguments.data());
    if (!core->attach(app))
        return 1;
    while (app->frames == 0 && milliseconds_since(start) < 10000)
        core->poll();
    double first_frame_ms = milliseconds_since(start);

    char placement[OSW::PLACEMENT_TEXT_SIZE] = "";
    OSW::get_placement(placement);
    OSW::set_placement(placement, 1600, 1000, -100001, -100001);
    core->resize();
    double idle_disconnected = idle_cpu_percent(*core, 3000);

    // Now the port to connect to: the panel connects on its next frame (measured apart, as
    // identification waits for the instrument).
    std::snprintf(global_settings().user_connect_port, KV_STRING_SIZE, "%s", sim.path().c_str());
    CLOCK::time_point connecting = CLOCK::now();
    while (app->panel().current_device() == -1 && milliseconds_since(connecting) < 20000) {
        core->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool connected = app->panel().current_device() != -1;
    double connect_ms = milliseconds_since(connecting);
    fill_console(*app);

    // A new line scrolls the console before every frame, so each frame is really drawn (an
    // unchanged frame costs next to nothing and is measured apart).
    std::vector<double> frame_ms;
    app->draw_ms.clear();
    for (int i = 0; i < 200; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "MEAS:VOLT? -> %d.%03d V", i % 10, i);
        app->add_received_line(line);
        CLOCK::time_point frame_start = CLOCK::now();
        core->redraw_all();
        core->paint();
        frame_ms.push_back(milliseconds_since(frame_start));
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    std::vector<double> repeated_ms;
    for (int i = 0; i < 200; ++i) {
        CLOCK::time_point frame_start = CLOCK::now();
        core->redraw_all();
        core->paint();
        repeated_ms.push_back(milliseconds_since(frame_start));
    }
    std::sort(repeated_ms.begin(), repeated_ms.end());
    std::vector<double> draw_ms = app->draw_ms;
    std::sort(draw_ms.begin(), draw_ms.end());
    double cpu_percent = idle_cpu_percent(*core, 5000);
    long rss = resident_kib();

    int width = 0;
    int height = 0;
    OSW::client_size(width, height);
    print_title("korvex bench");
    std::printf("  start to first frame:       %8.1f ms   (target < 300 ms)\n", first_frame_ms);
    std::printf("  connect and identify:       %8.1f ms\n", connect_ms);
    std::printf("  median frame %dx%d, full console scrolling: %6.2f ms (target < 5 ms; p90 %.2f ms)\n", width, height,
                frame_ms[frame_ms.size() / 2], frame_ms[frame_ms.size() * 9 / 10]);
    std::printf("    of which the application's drawing: %5.2f ms (median)\n", draw_ms[draw_ms.size() / 2]);
    std::printf("  median unchanged frame:     %8.2f ms\n", repeated_ms[repeated_ms.size() / 2]);
    std::printf("  CPU idle, disconnected:     %8.2f %%    (frame rate %.0f per second)\n", idle_disconnected,
                1000.0 / std::max(core->timer_interval_ms(), 1));
    std::printf("  CPU while connected, idle:  %8.2f %%    (target < 3 %% of one core; %s)\n", cpu_percent,
                connected ? "instrument identified" : "NOT CONNECTED");
    std::printf("  resident memory:            %8.1f MiB  (target < 80 MiB)\n", rss / 1024.0);
    std::fflush(stdout);

    shared_fonts().release_all();
    core.reset();
    sim.stop();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
