// Figures of the console's store: resident memory with 1,000,000 kept lines of 80 characters,
// the rate lines are added at (empty store, then full store dropping its oldest), a scan of
// every line's text as a search makes it, and the hex rows of one screen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/process_usage.h"
#include "app/hex_dump.h"
#include "app/terminal_console.h"
#include "util/timeutil.h"

namespace {

using bench::milliseconds_since;
using bench::resident_kib;

using CLOCK = std::chrono::steady_clock;

constexpr int LINES = LINE_RING::MAX_CAPACITY;
constexpr int LINE_LENGTH = 80;

// An 80-character measurement line, different for every i.
std::string measurement(int i)
{
    char text[160];
    std::snprintf(text, sizeof text, "MEAS:VOLT:DC? -> %+.6E V, CH%02d, SAMPLE %09d, STATUS OK, RANGE AUTO ....",
                  i * 1.0e-3, i % 16, i);
    std::string line(text);
    line.resize(LINE_LENGTH - 1);
    return line + '#';
}

enum class RAW { AS_TEXT, WITH_CONTROL_BYTES };

// Adds count received lines as the receive path does: the text and the raw bytes it came
// from, either the text and CR LF (stored once) or with control bytes the text does not show.
double add_lines(TERMINAL_CONSOLE &console, int first, int count, RAW raw)
{
    int64_t time_us = system_time_us();
    CLOCK::time_point start = CLOCK::now();
    for (int i = first; i < first + count; ++i) {
        std::string text = measurement(i);
        console.add_received_line(text, time_us + i, raw == RAW::AS_TEXT ? text + "\r\n" : text + " \x01\r\n");
    }
    return milliseconds_since(start);
}

} // namespace

int main()
{
    long resident_before = resident_kib();
    TERMINAL_CONSOLE console;
    console.set_capacity(LINES);
    double fill_ms = add_lines(console, 0, LINES, RAW::AS_TEXT);
    long resident_full = resident_kib();
    const LINE_RING &lines = console.lines();
    size_t store_bytes = lines.memory_bytes();

    double steady_ms = add_lines(console, LINES, 200'000, RAW::AS_TEXT);
    long resident_steady = resident_kib();

    CLOCK::time_point scan_start = CLOCK::now();
    size_t matches = 0;
    for (int i = 0; i < lines.count(); ++i)
        matches += lines.oldest(i).find("SAMPLE 000777") != std::string_view::npos;
    double scan_ms = milliseconds_since(scan_start);

    HEX_DUMP dump(lines);
    CLOCK::time_point hex_start = CLOCK::now();
    size_t hex_bytes = 0;
    int rows = dump.row_count();
    for (int k = 0; k < 60; ++k)
        hex_bytes += dump.row(rows / 2 + k).size();
    double hex_ms = milliseconds_since(hex_start);

    console.clear();
    add_lines(console, 0, LINES, RAW::WITH_CONTROL_BYTES);
    size_t control_store_bytes = lines.memory_bytes();
    long resident_control = resident_kib();

    std::printf("console store bench (%s build)\n",
#ifdef NDEBUG
                "release"
#else
                "debug"
#endif
    );
    std::printf("  lines kept:                  %8d of %d characters (+ CR LF; raw bytes = text, kept once)\n", lines.count(),
                LINE_LENGTH);
    std::printf("  store memory:                %8.1f MiB  (chunks and index)\n", store_bytes / 1048576.0);
    std::printf("  resident memory, full store: %8.1f MiB  (%.1f MiB before; target < 400 MiB)\n",
                resident_full / 1024.0, resident_before / 1024.0);
    std::printf("  resident memory after 200000 more lines: %6.1f MiB\n", resident_steady / 1024.0);
    std::printf("  store memory, raw bytes unlike the text: %6.1f MiB (resident %.1f MiB)\n",
                control_store_bytes / 1048576.0, resident_control / 1024.0);
    std::printf("  add rate, filling:           %8.2f million lines/s\n", LINES / fill_ms / 1000.0);
    std::printf("  add rate, full (dropping):   %8.2f million lines/s\n", 200'000 / steady_ms / 1000.0);
    std::printf("  scan of every line's text:   %8.1f ms   (%zu match)\n", scan_ms, matches);
    std::printf("  hex view, 60 rows of %d:  %8.3f ms   (%zu characters)\n", rows, hex_ms, hex_bytes);
    return 0;
}
