// MRALLOC: a lockable scratch arena. Taking memory only advances a cursor, and the owner empties
// the whole arena at once (the CORE does it after every paint), so text built during a frame
// costs no heap allocation. Any thread may take memory; the lock serialises the cursor.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace BV {

class MRALLOC {
public:
    // An arena over a buffer of its own; a non-empty name makes the destructor print the
    // usage report.
    MRALLOC(int32_t capacity, const char *name);
    virtual ~MRALLOC();
    MRALLOC(const MRALLOC &) = delete;
    MRALLOC &operator=(const MRALLOC &) = delete;

    void enter() { lock_.lock(); }
    void leave() { lock_.unlock(); }

    // bytes from the arena, or null when they do not fit (used + bytes must stay below the
    // capacity).
    void *take(int32_t bytes);
    void reset();

    // Formatted text in the arena: printf takes 10 x length(format) + 512 bytes, append takes
    // length(text) + 10 x length(format) + 512 bytes and starts with a copy of text. Longer
    // results are cut to the bytes taken. When the arena is full the result is an empty text
    // that is not in the arena (never null).
    char *printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    char *vprintf(const char *format, va_list arguments);
    char *append(const char *text, const char *format, ...) __attribute__((format(printf, 3, 4)));
    char *vappend(const char *text, const char *format, va_list arguments);

    int32_t capacity() const { return capacity_; }
    int32_t used() const { return used_; }
    int32_t peak() const { return peak_; }
    const char *name() const { return name_.c_str(); }

    // The usage line printed at destruction ("%s usage ..."), newline included.
    std::string usage_report() const;

private:
    std::recursive_mutex lock_;
    std::unique_ptr<char[]> buffer_;
    int32_t capacity_ = 0;
    int32_t used_ = 0;
    int32_t peak_ = 0;
    std::string name_;
};

}  // namespace BV
