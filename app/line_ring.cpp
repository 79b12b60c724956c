#include "app/line_ring.h"

void LINE_RING::add(std::string_view line)
{
    head_ = (head_ + 1) % SLOTS;
    if (head_ == tail_)
        tail_ = (tail_ + 1) % SLOTS;
    slots_[static_cast<size_t>(head_)].assign(line);
    ++added_;
}
