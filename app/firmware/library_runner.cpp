/*
 * Runs one bootloader library call and turns its callbacks into console output, a byte counter and
 * a synchronisation timeout. run records the start time and resets the counter. call_library then
 * passes this runner as the user pointer, so each static callback forwards to the matching on_
 * method. on_poll ends synchronisation by zeroing isp_start_us_, and run reads that zero after the
 * call as a failed sync. Otherwise run reports the exit code and elapsed time, waits out the
 * post-delay while polling the host, and alerts on failure.
 */
#include "app/firmware/library_runner.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "bootprog/bootprog.h"
#include "serflash/serflash.h"
#include "util/timeutil.h"

namespace {

constexpr const char *SYNC_FAILED = "Synchronization failed: please cycle power, restart Korvex, and retry operation";
constexpr const char *OPERATION_FAILED = "Operation failed: please cycle power, restart Korvex, and retry";

LIBRARY_RUNNER &runner_of(void *user)
{
    return *static_cast<LIBRARY_RUNNER *>(user);
}

int message_callback(void *user, int level, const char *text)
{
    return runner_of(user).on_message(level, text);
}

void exit_callback(void *user, int code)
{
    runner_of(user).on_exit(code);
}

int poll_callback(void *user, int value)
{
    return runner_of(user).on_poll(value);
}

void block_callback(void *user, int value)
{
    runner_of(user).on_block(value);
}

} // namespace

void LIBRARY_RUNNER::print(const char *format, ...)
{
    // vsnprintf cuts any output longer than 1023 characters.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    host_.runner_print(text);
}

int LIBRARY_RUNNER::on_message(int level, const char *text)
{
    host_.runner_follow_console();
    if (auto shown = filter_.filter(level, text)) {
        host_.runner_print(shown->c_str());
        host_.runner_refresh();
    }
    // The library gets 1 while the framework keeps running and 0 once it is shutting down.
    return host_.runner_poll() ? 1 : 0;
}

void LIBRARY_RUNNER::on_exit(int code)
{
    print("Exception 0x%.08X\n", static_cast<unsigned>(code));
    host_.runner_refresh();
}

int LIBRARY_RUNNER::on_poll(int)
{
    // Ten seconds after run started, the zeroed start time tells run that synchronisation failed;
    // until then each poll prints a dot and returns 1.
    if (host_.runner_now_us() - isp_start_us_ > SYNC_WATCH_US) {
        isp_start_us_ = 0;
        return 0;
    }
    std::printf(".");
    std::fflush(stdout);
    return 1;
}

void LIBRARY_RUNNER::on_block(int value)
{
    // Block sizes add up from the zero that run set, so the host always gets the running total for
    // this call.
    byte_count_ += value;
    host_.runner_bytes(byte_count_);
}

int LIBRARY_RUNNER::call_library(bool use_serflash, const std::vector<std::string> &arguments)
{
    // The libraries take a classic argv; they copy what they keep, so pointers into our
    // strings stay valid for exactly as long as they need them.
    std::vector<const char *> argv;
    for (const std::string &argument : arguments) {
        std::printf("%s\n", argument.c_str());
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    // argc counts only the strings, not the trailing null entry.
    int argc = static_cast<int>(arguments.size());
    if (use_serflash)
        return SERFLASH_ProgramArgs(argc, argv.data(), this, message_callback, exit_callback, poll_callback,
                                    block_callback);
    return BOOTPROG_ProgramArgs(argc, argv.data(), this, message_callback, exit_callback, poll_callback,
                                block_callback, 0, 0, 0, 0, 0);
}

bool LIBRARY_RUNNER::run(const DEVICE_ENTRY &device, const std::string &port_text,
                         const std::vector<std::string> &arguments, int postdelay_s, bool force_serflash,
                         int *total_seconds)
{
    bool use_serflash = device.is_stm32 || force_serflash;
    const char *library = use_serflash ? "SERFLASH" : "BOOTPROG";
    isp_start_us_ = host_.runner_now_us();
    byte_count_ = 0;
    host_.runner_bytes(0);
    uint32_t start_ms = milliseconds_now();
    int exit_code = call_library(use_serflash, arguments);

    // A sync timeout returns at once, with no report and no post-delay, and leaves total_seconds
    // unwritten.
    if (isp_start_us_ == 0) {
        print("\33~%s\n", SYNC_FAILED);
        host_.runner_alert(SYNC_FAILED);
        host_.runner_refresh();
        return false;
    }
    // Rounded to the nearest second: 12499 ms gives 12, and 12500 ms gives 13.
    int elapsed_s = static_cast<int>((milliseconds_now() - start_ms + 500) / 1000);
    bool success = exit_code == 0;
    report(success, library, exit_code, elapsed_s, port_text, postdelay_s);
    host_.runner_refresh();
    // The post-delay runs as ten 100 ms sleeps per second, polling the host after each, so 5
    // seconds means 50 turns with the window kept alive.
    for (int i = 0; i < postdelay_s * 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        host_.runner_poll();
    }
    if (!success) {
        print("\33~%s\n", OPERATION_FAILED);
        host_.runner_alert(OPERATION_FAILED);
    }
    if (total_seconds != nullptr)
        *total_seconds = elapsed_s + postdelay_s;
    std::printf("Elapsed = %ds, postdelay = %ds, total = %ds\n", elapsed_s, postdelay_s, elapsed_s + postdelay_s);
    std::fflush(stdout);
    return success;
}

void LIBRARY_RUNNER::report(bool success, const char *library, int exit_code, int elapsed_s,
                            const std::string &port_text, int postdelay_s)
{
    if (success)
        print("\n%s operation complete in %ds, reconnecting to %s (%d seconds)\n", library, elapsed_s,
              port_text.c_str(), postdelay_s);
    else
        print("\n\33~%s exited with code %d, reconnecting to %s (%d seconds)\n", library, exit_code,
              port_text.c_str(), postdelay_s);
}
