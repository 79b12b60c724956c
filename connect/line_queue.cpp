#include "connect/line_queue.h"

#include <cstdio>

bool LINE_QUEUE::push(const char *line)
{
    std::lock_guard guard(lock_);
    if (count_locked() >= MAX_QUEUED)
        return false;
    std::snprintf(slots_[static_cast<size_t>(write_)].data(), SLOT_SIZE, "%s", line ? line : "");
    write_ = (write_ + 1) % SLOTS;
    return true;
}

bool LINE_QUEUE::pop(char *out, int size)
{
    std::lock_guard guard(lock_);
    if (read_ == write_)
        return false;
    if (out != nullptr && size > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s", slots_[static_cast<size_t>(read_)].data());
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
    read_ = write_;
}
