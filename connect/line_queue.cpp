/*
 * Copies lines into and out of fixed slots under the queue's lock. write_ and read_ advance modulo
 * 256, and equal indices mean empty, which is why push stops at 255 lines.
 */
#include "connect/line_queue.h"

#include <cstdio>
#include <cstring>

bool LINE_QUEUE::push(const char *line, int64_t first_byte_us, std::string_view raw)
{
    std::lock_guard guard(lock_);
    // Example: read_ 250 and write_ 4 give (4 - 250 + 256) % 256 = 10 lines waiting.
    if (count_locked() >= MAX_QUEUED)
        return false;
    SLOT &slot = slots_[static_cast<size_t>(write_)];
    std::snprintf(slot.text.data(), SLOT_SIZE, "%s", line ? line : "");
    // Raw bytes are stored without a terminator; raw_length keeps their count.
    raw = raw.substr(0, LINE_SIZE);
    if (!raw.empty())
        std::memcpy(slot.raw.data(), raw.data(), raw.size());
    slot.raw_length = static_cast<int>(raw.size());
    slot.first_byte_us = first_byte_us;
    write_ = (write_ + 1) % SLOTS;
    return true;
}

bool LINE_QUEUE::pop(char *out, int size, LINE_ORIGIN *origin)
{
    std::lock_guard guard(lock_);
    if (read_ == write_)
        return false;
    const SLOT &slot = slots_[static_cast<size_t>(read_)];
    if (out != nullptr && size > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s", slot.text.data());
    if (origin != nullptr) {
        origin->first_byte_us = slot.first_byte_us;
        origin->raw.assign(slot.raw.data(), static_cast<size_t>(slot.raw_length));
    }
    read_ = (read_ + 1) % SLOTS;
    return true;
}

int LINE_QUEUE::queued()
{
    std::lock_guard guard(lock_);
    return count_locked();
}

void LINE_QUEUE::clear()
{
    std::lock_guard guard(lock_);
    // Clearing only moves read_ up to write_; slot contents stay until they are overwritten.
    read_ = write_;
}
