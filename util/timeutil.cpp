/*
 * Converts system and file times to microseconds counted from 1601 and formats them as local text.
 * It also supplies a wrapping monotonic millisecond count. Times are read in Unix seconds and
 * shifted by the fixed offset between the two epochs. The formatters subtract the offset again
 * before calling localtime_r.
 */
#include "util/timeutil.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <mutex>

// Seconds from 1 January 1601 to 1 January 1970.
static constexpr int64_t UNIX_TO_1601_SECONDS = 11644473600LL;

int64_t file_time_us(const char *path)
{
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0)
        return 0;
    // Example: an mtime of 0 s and 500000 ns gives 11644473600000000 + 500 µs.
    return (static_cast<int64_t>(info.st_mtim.tv_sec) + UNIX_TO_1601_SECONDS) * 1'000'000 +
           info.st_mtim.tv_nsec / 1000;
}

int64_t system_time_us()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<int64_t>(now.tv_sec) + UNIX_TO_1601_SECONDS) * 1'000'000 + now.tv_nsec / 1000;
}

char *format_date_time(char *buffer, int size, int64_t time_us, const char *date_format, const char *time_format)
{
    static std::once_flag locale_once;
    // Once per process, LC_TIME is taken from the environment, so that %x and %X follow the user's
    // locale. This changes the locale for the whole process.
    std::call_once(locale_once, [] { std::setlocale(LC_TIME, ""); });
    if (size <= 0)
        return buffer;
    buffer[0] = 0;
    if (time_us == 0)
        time_us = system_time_us();
    time_t seconds = static_cast<time_t>(time_us / 1'000'000 - UNIX_TO_1601_SECONDS);
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return buffer;
    char date_text[1024] = "";
    char time_text[1024] = "";
    std::strftime(date_text, sizeof date_text, date_format ? date_format : "%x", &local);
    std::strftime(time_text, sizeof time_text, time_format ? time_format : "%X", &local);
    std::snprintf(buffer, static_cast<size_t>(size), "%s %s", date_text, time_text);
    return buffer;
}

char *format_stamp(char *buffer, int size, int64_t time_us, STAMP kind)
{
    if (size <= 0)
        return buffer;
    buffer[0] = 0;
    time_t seconds = static_cast<time_t>(time_us / 1'000'000 - UNIX_TO_1601_SECONDS);
    tm local{};
    // A negative time gives an empty text.
    if (time_us < 0 || localtime_r(&seconds, &local) == nullptr)
        return buffer;
    char text[64] = "";
    std::strftime(text, sizeof text, kind == STAMP::CLOCK ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &local);
    // time_us / 1000 % 1000 is the millisecond within the second: a time ending in …,123,456 µs
    // gives ".123".
    std::snprintf(buffer, static_cast<size_t>(size), "%s.%03d", text, static_cast<int>(time_us / 1000 % 1000));
    return buffer;
}

uint32_t milliseconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast wraps every 2^32 ms, about 49.7 days, so differences taken in uint32_t stay right
    // across the wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u);
}
