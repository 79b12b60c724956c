// Draws a typical frame of the program into a 1600 x 1000 surface - the gradient background,
// 60 lines of coloured console text, 40 rounded buttons with captions and two SVG icons - and
// presents it to the main window, many times, and prints the times. Target: below 4 ms per
// frame. Runs on the display in $DISPLAY, or on the offscreen platform without one. Wall-clock
// times suffer on a loaded machine; the processor time of the whole process per frame (every
// thread the toolkit uses counted) says what a frame costs.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window/gdifx.h"

namespace {

constexpr int WIDTH = 1600;
constexpr int HEIGHT = 1000;
// Frames measured; ten more are drawn first as warm-up and not recorded.
constexpr int FRAMES = 300;
constexpr uint32_t CONSOLE_COLOURS[] = {0xFFFFFFFF, 0xFF00FF00, 0xFFFF4040, 0xFF80C0FF, 0xFFC0C0C0, 0xFFFFFF00};

using CLOCK = std::chrono::steady_clock;

double milliseconds_between(CLOCK::time_point from, CLOCK::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Fonts, icons and the text lines are built once here, so loading them falls outside the timed
// loop.
struct SCENE {
    BV::FONT console_font{"Courier New", BV::FONT::BOLD, 11};
    BV::FONT button_font{"Arial", BV::FONT::BOLD, 10};
    HSVG connected{"plug_connect.svg", KORVEX_SOURCE_DIR "/data/"};
    HSVG disconnected{"plug_disconnect.svg", KORVEX_SOURCE_DIR "/data/"};
    std::vector<std::string> lines;

    SCENE()
    {
        // Sixty lines with i % 4 + 1 cycling the channel through 1 to 4.
        for (int i = 0; i < 60; ++i)
            lines.push_back("MEAS:VOLT:DC? -> " + std::to_string(1.234567 * i) + " V  (channel " +
                            std::to_string(i % 4 + 1) + ", range AUTO, NPLC 10)");
    }

    void draw(PANE *main, int frame)
    {
        // The gradient covers the whole pane first; everything after is drawn over it, so the
        // order matters.
        fill_gradient(main, 0xFF050714, 0xFF8F9EE4);
        PANE console{};
        derive_pane(&console, main, 10, 120, 1180, 980);
        fill(&console, 0xFF000000);
        const int line_height = console_font.em_height();
        for (size_t i = 0; i < lines.size(); ++i)
            draw_text(&console, 4, 4 + static_cast<int>(i) * line_height, console_font, lines[i].c_str(),
                      CONSOLE_COLOURS[(i + static_cast<size_t>(frame)) % std::size(CONSOLE_COLOURS)]);
        for (int i = 0; i < 40; ++i) {
            // Four columns 98 apart and ten rows 60 apart: i = 13 gives column 1, row 3, so x =
            // 1298, y = 300.
            const int x = 1200 + (i % 4) * 98, y = 120 + (i / 4) * 60;
            fill_rounded_rect(main, x, y, x + 90, y + 50, 12, 0xFF6070C0, 0xFF303870);
            draw_rect(main, x, y, x + 90, y + 50, PEN{0xFFADB3DA, 1.0f});
            const std::string caption = "Button " + std::to_string(i + 1);
            const int width = static_cast<int>(measure_text(button_font, caption.c_str()));
            // x + 45 is the middle of the 90-wide button, so subtracting half the measured width
            // centres the caption.
            draw_text(main, x + 45 - width / 2, y + 18, button_font, caption.c_str(), 0xFFFFFFFF);
        }
        connected.draw(main, 1500, 40, 0.25, 0.25, 0, SVG_RASTERIZER::FILL | SVG_RASTERIZER::COLOUR_OVERRIDE,
                       HSVG::NO_HIT, HSVG::NO_HIT, 0xFF00E100);
        disconnected.draw(main, 1550, 40, 0.25, 0.25, 0, SVG_RASTERIZER::FILL | SVG_RASTERIZER::COLOUR_OVERRIDE,
                          HSVG::NO_HIT, HSVG::NO_HIT, 0xFFB20F2F);
    }
};

double cpu_milliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return 1e3 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-3 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The times come by value, so sorting leaves the caller's vector in recording order; with 300
// times the median is index 150 and the 95 % figure index 285.
void report(const char *what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double time : times)
        total += time;
    std::printf("%-8s mean %6.3f ms   median %6.3f ms   95%% %6.3f ms   max %6.3f ms\n", what, total / times.size(),
                times[times.size() / 2], times[times.size() * 95 / 100], times.back());
}

}  // namespace

int main()
{
    // Offscreen is chosen only without either display variable, and overwrite 0 keeps any
    // QT_QPA_PLATFORM already set.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    OSW::start(nullptr, "Korvex frame benchmark", true, nullptr, nullptr);
    OSW::WINDOW_HANDLE window = OSW::create_window(52);
    OSW::set_option(OSW::OPTION_MENU_EXPECTED, 0);
    OSW::set_placement("0x0, 1, (-1,-1), (-1,-1), (0,0,1600,1000)", WIDTH, HEIGHT, 0, 0);
    OSW::show_window();
    for (int i = 0; i < 50; ++i)
        OSW::pump();
    PANE *main = new_window_pane(WIDTH, HEIGHT);
    SCENE scene;
    std::vector<double> draw_times, present_times, frame_times;
    double cpu_start = 0;
    for (int frame = 0; frame < FRAMES + 10; ++frame) {
        // Processor time starts with the first recorded frame, so dividing by FRAMES leaves the
        // warm-up frames out.
        if (frame == 10)
            cpu_start = cpu_milliseconds();
        const CLOCK::time_point start = CLOCK::now();
        scene.draw(main, frame);
        const CLOCK::time_point drawn = CLOCK::now();
        present(main, window);
        const CLOCK::time_point shown = CLOCK::now();
        // Pumping lies outside the wall-clock spans but inside the processor time.
        OSW::pump();
        if (frame < 10)
            continue;  // warm-up: glyph caches, first allocations
        draw_times.push_back(milliseconds_between(start, drawn));
        present_times.push_back(milliseconds_between(drawn, shown));
        frame_times.push_back(milliseconds_between(start, shown));
    }
    std::printf("frame %d x %d at device-pixel ratio %.2f, %d frames\n", WIDTH, HEIGHT, main->window->scale, FRAMES);
    report("draw", draw_times);
    report("present", present_times);
    report("frame", frame_times);
    std::printf("cpu      %6.3f ms per frame (all threads, pumping included)\n", (cpu_milliseconds() - cpu_start) / FRAMES);
    free_pane(main);
    OSW::destroy_window();
    // Pumps until pump returns false after the window is destroyed.
    while (OSW::pump()) {
    }
    return 0;
}
