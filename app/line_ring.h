// LINE_RING: the console's store of its last 349 lines. Slots tail+1 ... head (modulo 350)
// hold the lines, oldest first; head == tail means empty, so one slot always stays free and
// adding to a full ring drops the oldest line. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class LINE_RING {
public:
    static constexpr int SLOTS = 350;
    static constexpr int CAPACITY = SLOTS - 1;

    void add(std::string_view line);
    void clear() { tail_ = head_; }
    int count() const { return (head_ - tail_ + SLOTS) % SLOTS; }
    bool empty() const { return head_ == tail_; }

    // Line age 0 is the newest; age count() - 1 the oldest.
    const std::string &newest(int age) const { return slots_[static_cast<size_t>((head_ - age + SLOTS) % SLOTS)]; }
    // Line index 0 is the oldest.
    const std::string &oldest(int index) const { return newest(count() - 1 - index); }
    // The line at index counted over every line ever added, so it stays the same number while
    // newer lines push its line towards the front; clear() does not reset the count.
    int64_t number(int index) const { return added_ - count() + index; }

private:
    std::array<std::string, SLOTS> slots_;
    int head_ = 0;
    int tail_ = 0;
    int64_t added_ = 0;
};
