// LIBRARY_RUNNER: one synchronous call of a bootloader programming library (serflash for
// STM32 targets, bootprog for LPC2000 ones) on the main thread, with its console output,
// the ten-second synchronisation watch, the byte counter, the elapsed-time report and the
// post-delay that lets the instrument restart before the caller reconnects.
//
// The libraries call back on the calling thread, so the callbacks reach the runner through
// the user pointer and keep the window alive by polling the framework through the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/firmware/device_entry.h"
#include "app/firmware/library_message_filter.h"
#include "app/firmware/runner_host.h"

class LIBRARY_RUNNER {
public:
    static constexpr int64_t SYNC_WATCH_US = 10'000'000;

    explicit LIBRARY_RUNNER(RUNNER_HOST &host) : host_(host) {}

    // Runs the library chosen by the device's platform (or serflash when forced) with the
    // arguments (at most 16, "korvex.exe" first). True when the library returned 0.
    // total_seconds receives elapsed + postdelay when given.
    bool run(const DEVICE_ENTRY &device, const std::string &port_text, const std::vector<std::string> &arguments,
             int postdelay_s, bool force_serflash, int *total_seconds = nullptr);

    // Bytes the library reported written since the current call started.
    int byte_count() const { return byte_count_; }

    // Callback bodies; public so that the C callbacks can reach them.
    int on_message(int level, const char *text);
    void on_exit(int code);
    int on_poll(int value);
    void on_block(int value);

private:
    int call_library(bool use_serflash, const std::vector<std::string> &arguments);
    void report(bool success, const char *library, int exit_code, int elapsed_s, const std::string &port_text,
                int postdelay_s);
    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));

    RUNNER_HOST &host_;
    LIBRARY_MESSAGE_FILTER filter_;
    int64_t isp_start_us_ = 0;
    int byte_count_ = 0;
};
