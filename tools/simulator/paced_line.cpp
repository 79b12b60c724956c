#include "tools/simulator/paced_line.h"

#include <algorithm>
#include <ctime>

int64_t PACED_LINE::now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t PACED_LINE::byte_ns() const {
    static constexpr int64_t BITS_PER_BYTE = 11;
    if (baud_ == 0)
        return 0;
    return BITS_PER_BYTE * 1'000'000'000 / baud_;
}

int64_t PACED_LINE::receive_byte(int64_t now) {
    receive_line_free_ = std::max(receive_line_free_, now) + byte_ns();
    return receive_line_free_;
}

void PACED_LINE::transmit(const uint8_t *data, size_t length, int64_t not_before) {
    int64_t step = byte_ns();
    for (size_t i = 0; i < length; ++i) {
        transmit_line_free_ = std::max(transmit_line_free_, not_before) + step;
        transmit_.push_back({data[i], transmit_line_free_});
    }
}

size_t PACED_LINE::transmit_due(int64_t now, std::string &out) const {
    out.clear();
    for (const TIMED_BYTE &entry : transmit_) {
        if (entry.time > now)
            break;
        out += static_cast<char>(entry.byte);
    }
    return out.size();
}

void PACED_LINE::transmitted(size_t count) {
    transmit_.erase(transmit_.begin(),
                    transmit_.begin() + static_cast<std::ptrdiff_t>(std::min(count, transmit_.size())));
}

int64_t PACED_LINE::batch_wake(const std::deque<TIMED_BYTE> &queue, int64_t now) {
    if (queue.empty())
        return NEVER;
    return std::min(queue.back().time, std::max(queue.front().time, now + BATCH_NS));
}

void PACED_LINE::cancel_transmit_after(int64_t time) {
    int64_t step = byte_ns();
    while (!transmit_.empty() && transmit_.back().time - step > time)
        transmit_.pop_back();
    transmit_line_free_ = transmit_.empty() ? 0 : transmit_.back().time;
}

void PACED_LINE::clear() {
    transmit_.clear();
    receive_line_free_ = 0;
    transmit_line_free_ = 0;
}
