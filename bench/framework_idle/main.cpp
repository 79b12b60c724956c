// Measures the processor time the framework uses while idle: the main loop of the program
// (poll, then a 10 ms sleep) with one instrument that draws an unchanging frame at 20 frames
// per second, on Qt's offscreen platform unless another is chosen. Two figures: with a frame
// like an idle application's, and with an instrument that draws nothing (what the framework
// itself costs: pacing, status line, presenting, the main loop).
//
//   bench_framework_idle [seconds [width height]]     (default 5 for each figure, 1000 x 700)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "framework/BV_core.h"
#include "framework/BV_utils.h"
#include "util/settings.h"
#include "window/draw.h"
#include "window/osw.h"

namespace {

// A frame like an idle application's: background, a few panels and lines of text.
class IDLE_INSTRUMENT : public BV::INSTRUMENT {
public:
    IDLE_INSTRUMENT() : CONTROL("Idle") {}

    void on_draw() override
    {
        ++frames;
        if (!draws_content)
            return;
        fill_gradient(&instrument_pane, 0xFF050714, 0xFF8F9EE4);
        PANE panel{};
        derive_pane(&panel, &instrument_pane, 20, 20, instrument_pane.width - 21, instrument_pane.height - 21);
        fill_rounded_rect(&panel, 0, 0, panel.width - 1, panel.height - 1, 8, 0xFFFFFFFF, 0xFFE8ECF4);
        for (int line_number = 0; line_number < 20; ++line_number)
            draw_text(&panel, 12, 10 + line_number * (font_.em_height() + 2), font_,
                      "*IDN? Quendris,KX-2000,000123,1.41 -- an unchanging line of console text", 0xFF202020);
        BV::draw_text_aligned(&panel, font_, 0xFF3C64B4, BV::NOT_GIVEN, panel.width - 12, panel.height - 20,
                              "%d lines", 20);
    }

    long frames = 0;
    bool draws_content = true;

private:
    BV::FONT font_{"Courier New", BV::FONT::BOLD, 11};
};

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double wall_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void run_main_loop(BV::CORE &core, double seconds)
{
    double end = wall_seconds() + seconds;
    while (wall_seconds() < end && core.poll())
        usleep(10'000);
}

void measure(BV::CORE &core, IDLE_INSTRUMENT &instrument, double seconds, const char *what)
{
    run_main_loop(core, 0.5);
    long frames_before = instrument.frames;
    double cpu_before = cpu_seconds();
    double wall_before = wall_seconds();
    run_main_loop(core, seconds);
    double wall = wall_seconds() - wall_before;
    double cpu = cpu_seconds() - cpu_before;
    long frames = instrument.frames - frames_before;
    std::printf("framework_idle (%s): %.2f s, %ld frames (%.1f fps), CPU %.2f %% of one core (target below 3 %%)\n",
                what, wall, frames, frames / wall, 100.0 * cpu / wall);
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    if (!(seconds > 0.0))
        seconds = 5.0;
    int width = argc > 3 ? std::atoi(argv[2]) : 1000;
    int height = argc > 3 ? std::atoi(argv[3]) : 700;
    if (width <= 0 || height <= 0) {
        width = 1000;
        height = 700;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    BV::CORE core;
    // As if Shift were held: no settings file is read or written.
    core.set_key_state([](int key) { return key == OSW::VK_SHIFT; });
    global_settings().max_FPS = 20;
    if (!core.startup(nullptr, 52, "Quendris", "BVIdleBench", "1.41", 0))
        return 1;
    OSW::set_placement("", width, height, -100000, -100000);
    auto *instrument = new IDLE_INSTRUMENT;
    if (!core.attach(instrument)) {
        delete instrument;
        return 1;
    }
    run_main_loop(core, 0.5);
    OSW::client_size(width, height);
    std::printf("framework_idle: client area %d x %d\n", width, height);
    measure(core, *instrument, seconds, "application-like frame");
    instrument->draws_content = false;
    measure(core, *instrument, seconds, "empty frame");
    core.request_close(false);
    while (core.poll())
        usleep(10'000);
    return 0;
}
