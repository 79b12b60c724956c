// Streams 80-character lines from the simulator at 921600 baud through the hardware thread into
// a receiver that is drained every 10 ms, and measures lost lines and the hardware thread's
// processor time; then measures a connected but quiet line.
//
//   connect_bench [--seconds 30] [--quiet-seconds 10] [--stream-ms 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/support/process_usage.h"
#include "connect/connection.h"
#include "tests/support/line_client.h"
#include "tests/support/simulator_process.h"

namespace {

using bench::argument;
using bench::thread_cpu_seconds;

// Used both as the simulator's stream length and as the exact length measure() demands of each
// popped line; any other length counts the line as malformed.
constexpr int LINE_LENGTH = 80;

// One device for CONNECTION to identify: name_contains gives "KVX-100" for any index, and no
// action has strings.
class SINGLE_DEVICE : public DEVICE_CATALOG {
public:
    int device_count() const override { return 1; }
    const char *name_contains(int) const override { return "KVX-100"; }
    int string_count(int, ACTION) const override { return 0; }
    const char *string_value(int, ACTION, int) const override { return ""; }
};

// The sentence counter the simulator puts after "4807." (modulo 10000), or -1.
int sentence_number(const char *line)
{
    // The counter starts six characters past the comma, just after the dot; for ",4807.0042,N"
    // atoi reads 42 and stops at the next comma.
    const char *field = std::strstr(line, ",4807.");
    return field != nullptr ? std::atoi(field + 6) : -1;
}

struct STREAM_FIGURES {
    long lines = 0;
    long lost = 0;
    long malformed = 0;
    double cpu_seconds = 0.0;
    double wall_seconds = 0.0;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Drains the receiver first so earlier lines stay out of the figures, then pops everything queued
// every 10 ms and checks each line's counter against the last well-formed one.
STREAM_FIGURES measure(RX_QUEUE &receiver, int seconds)
{
    STREAM_FIGURES figures;
    char line[LINE_QUEUE::LINE_SIZE];
    while (receiver.pop(line, sizeof line)) {
    }
    double cpu_start = thread_cpu_seconds("HW thread");
    auto start = std::chrono::steady_clock::now();
    int previous = -1;
    while (seconds_since(start) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (receiver.pop(line, sizeof line)) {
            ++figures.lines;
            int number = sentence_number(line);
            if (number < 0 || std::strlen(line) != LINE_LENGTH) {
                ++figures.malformed;
                continue;
            }
            // The gap is taken modulo 10000 because the counter wraps: previous 9998 and number 1
            // give (1 - 9998 - 1 + 10000) % 10000 = 2 lost lines, 9999 and 0.
            if (previous >= 0)
                figures.lost += (number - previous - 1 + 10000) % 10000;
            previous = number;
        }
    }
    figures.wall_seconds = seconds_since(start);
    // Only the thread named "HW thread" is charged, so the figure leaves out this thread's own
    // popping and parsing.
    figures.cpu_seconds = thread_cpu_seconds("HW thread") - cpu_start;
    return figures;
}

}  // namespace

int main(int argc, char **argv)
{
    int seconds = argument(argc, argv, "--seconds", 30);
    int quiet_seconds = argument(argc, argv, "--quiet-seconds", 10);
    int stream_ms = argument(argc, argv, "--stream-ms", 1);

    SIMULATOR_PROCESS sim;
    std::string link = sim.temp_path("bench");
    if (!sim.start({"--pty", link, "--baud", "921600", "--stream-length", std::to_string(LINE_LENGTH), "--stream",
                    std::to_string(stream_ms)})) {
        std::fprintf(stderr, "simulator: %s\n", sim.last_error().c_str());
        return 1;
    }
    // A device streaming at the full line rate cannot answer "*IDN?" in time, so the stream
    // waits until the connection stands.
    {
        // The client lives only in this block, so it is gone before CONNECTION opens the same
        // link.
        LINE_CLIENT client;
        if (!client.open_pty(link, 921600) || !client.write_line("RECEIVER:NMEA:OUTPUT OFF")) {
            std::fprintf(stderr, "could not stop the stream before connecting\n");
            return 1;
        }
        client.read_until_quiet(200, 2000);
    }
    PROGRAM_OPTIONS options;
    GLOBAL_SETTINGS settings;
    std::snprintf(options.baud, sizeof options.baud, "921600");
    std::snprintf(options.ports, sizeof options.ports, "%s", link.c_str());
    options.latency_ms = 0;
    SINGLE_DEVICE device;
    CONNECTION connection(std::make_unique<COMPORT>(), &device, options, settings);
    RX_QUEUE receiver;
    connection.add_receiver(&receiver);
    // The port list is refreshed before the lookup; record_by_name gives null when the link is not
    // among the found ports.
    connection.refresh_ports();
    PORT_RECORD *record = connection.record_by_name(link.c_str());
    if (record == nullptr || !connection.connect(record->key)) {
        std::fprintf(stderr, "connect failed: %s\n", connection.connection_message());
        return 1;
    }

    // The stream starts only once the connection stands, and 200 ms pass before measure() drains
    // the queue and starts timing.
    connection.send("RECEIVER:NMEA:OUTPUT ON");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    STREAM_FIGURES stream = measure(receiver, seconds);
    // After OUTPUT OFF and 500 ms, the quiet measure's first drain throws away the last streamed
    // lines, so quiet time counts only an idle line.
    connection.send("RECEIVER:NMEA:OUTPUT OFF");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    STREAM_FIGURES quiet = measure(receiver, quiet_seconds);
    connection.disconnect(true);
    connection.remove_receiver(&receiver);

    std::printf("\n== connect_bench: %d-character lines at 921600 baud, one every %d ms ==\n", LINE_LENGTH, stream_ms);
    std::printf("streaming: %.1f s, %ld lines (%.0f lines/s), lost %ld, malformed %ld\n", stream.wall_seconds,
                stream.lines, static_cast<double>(stream.lines) / stream.wall_seconds, stream.lost, stream.malformed);
    std::printf("streaming: hardware thread CPU %.3f s = %.2f %% of one core (target < 5 %%)\n", stream.cpu_seconds,
                100.0 * stream.cpu_seconds / stream.wall_seconds);
    std::printf("quiet:     %.1f s, hardware thread CPU %.3f s = %.2f %% of one core (target < 1 %%)\n",
                quiet.wall_seconds, quiet.cpu_seconds, 100.0 * quiet.cpu_seconds / quiet.wall_seconds);
    // PASS needs at least one line, none lost or malformed, streaming hardware-thread CPU under 5
    // % and quiet under 1 % of wall time, the targets printed above.
    bool ok = stream.lost == 0 && stream.malformed == 0 && stream.lines > 0 &&
              stream.cpu_seconds / stream.wall_seconds < 0.05 && quiet.cpu_seconds / quiet.wall_seconds < 0.01;
    std::printf("result: %s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
