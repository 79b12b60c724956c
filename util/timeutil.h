// Time for the program: the monotonic microsecond timer and local date/time text.
#pragma once

#include <cstdint>

#include "util/ustimer.h"

// Microseconds since 1 January 1601 (UTC) of a file's modification time, or 0 on failure.
int64_t file_time_us(const char *path);

// Microseconds since 1601 of the current system time.
int64_t system_time_us();

// "<date> <time>" in the locale's formats ("%x" and "%X" when a format is null) of the point
// in time (microseconds since 1601, 0 = now); at most size - 1 characters. Returns buffer.
char *format_date_time(char *buffer, int size, int64_t time_us, const char *date_format = nullptr,
                       const char *time_format = nullptr);

enum class STAMP { CLOCK, DATE_AND_CLOCK };
// The local time of the point in time (microseconds since 1601) to the millisecond:
// "HH:MM:SS.mmm", or "YYYY-MM-DD HH:MM:SS.mmm"; at most size - 1 characters. Returns buffer.
char *format_stamp(char *buffer, int size, int64_t time_us, STAMP kind);

// Milliseconds of CLOCK_MONOTONIC as a wrapping 32-bit count: the program's millisecond clock.
uint32_t milliseconds_now();
