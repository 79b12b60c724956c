/*
 * Implements a bump arena guarded by a recursive mutex. take advances one cursor through a single
 * buffer and records the peak, and reset rewinds the cursor. Every formatting call funnels into
 * vappend, which reserves a fixed size estimate through take and formats into it. A named arena
 * prints its peak usage when destroyed.
 */
#include "framework/mralloc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace BV {

static char empty_text[1] = "";

MRALLOC::MRALLOC(int32_t capacity, const char *name)
    : buffer_(capacity > 0 ? new char[static_cast<size_t>(capacity)] : nullptr),
      capacity_(capacity > 0 ? capacity : 0),
      name_(name ? name : "")
{
}

MRALLOC::~MRALLOC()
{
    if (!name_.empty())
        std::fputs(usage_report().c_str(), stdout);
}

std::string MRALLOC::usage_report() const
{
    char line[512];
    // Capacity is rounded to whole megabytes, so 1,500,000 bytes report as 1 MB; a zero capacity
    // gives 0 percent instead of dividing by zero.
    int capacity_mb = static_cast<int>(std::lround(capacity_ / 1048576.0));
    int percent = capacity_ > 0 ? static_cast<int>(std::lround(100.0 * peak_ / capacity_)) : 0;
    // Peaks above 99,999 bytes are shown in megabytes with one decimal, smaller ones in bytes.
    if (peak_ > 99'999)
        std::snprintf(line, sizeof line, "%s usage %.1lf MB of %d MB (%d%%)\n", name_.c_str(), peak_ / 1048576.0,
                      capacity_mb, percent);
    else
        std::snprintf(line, sizeof line, "%s usage %d bytes of %d MB (%d%%)\n", name_.c_str(), peak_, capacity_mb,
                      percent);
    return line;
}

void *MRALLOC::take(int32_t bytes)
{
    // The lock is recursive, so a thread that already holds it through enter() can still take
    // memory.
    std::lock_guard guard(lock_);
    // The sum is widened to 64 bits so that a large request cannot overflow the comparison.
    if (bytes < 0 || static_cast<int64_t>(used_) + bytes >= capacity_)
        return nullptr;
    char *block = buffer_.get() + used_;
    used_ += bytes;
    if (used_ > peak_)
        peak_ = used_;
    return block;
}

void MRALLOC::reset()
{
    std::lock_guard guard(lock_);
    used_ = 0;
}

static int64_t format_room(const char *format)
{
    // The estimate ignores the arguments: a format of 8 characters reserves 80 + 512 = 592 bytes.
    return 10 * static_cast<int64_t>(std::strlen(format)) + 512;
}

char *MRALLOC::printf(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char *text = vprintf(format, arguments);
    va_end(arguments);
    return text;
}

char *MRALLOC::vprintf(const char *format, va_list arguments)
{
    return vappend("", format, arguments);
}

char *MRALLOC::append(const char *text, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char *result = vappend(text, format, arguments);
    va_end(arguments);
    return result;
}

char *MRALLOC::vappend(const char *text, const char *format, va_list arguments)
{
    if (text == nullptr)
        text = "";
    if (format == nullptr)
        format = "";
    size_t text_length = std::strlen(text);
    int64_t room = static_cast<int64_t>(text_length) + format_room(format);
    // Checked before take, so the conversion to int32_t below cannot lose bits.
    if (room > capacity_)
        return empty_text;
    char *block = static_cast<char *>(take(static_cast<int32_t>(room)));
    if (block == nullptr)
        return empty_text;
    std::memmove(block, text, text_length);
    // vsnprintf stops at the room left and terminates the text; the whole room stays taken even
    // when the result is shorter.
    std::vsnprintf(block + text_length, static_cast<size_t>(room) - text_length, format, arguments);
    return block;
}

}  // namespace BV
