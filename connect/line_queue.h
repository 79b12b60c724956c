// LINE_QUEUE: a ring of 256 text lines of at most 512 characters between the main thread and
// the hardware thread. TX_QUEUE carries command lines to the port, RX_QUEUE received lines to
// a receiver. At most 255 lines wait: a line offered to a full queue is dropped. A received
// line travels with its origin: when its first byte arrived and the raw bytes it was made of
// (line end, NUL and control bytes included), which the line's text no longer shows.
//
// Threads: one producer and one consumer, on different threads; every operation takes the
// queue's own lock, only while indices are read or changed and a slot is copied. Callers that
// also hold the connection's panel lock take it first.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

struct LINE_ORIGIN {
    int64_t first_byte_us = 0; // system time, microseconds since 1601; 0: not known
    std::string raw;
};

class LINE_QUEUE {
public:
    static constexpr int SLOTS = 256;
    static constexpr int LINE_SIZE = 512;
    // A command of 510 characters and its "\r\n" fill a line; the slot keeps its terminating
    // zero behind them, and so must a buffer that takes the line out.
    static constexpr int SLOT_SIZE = LINE_SIZE + 1;
    static constexpr int MAX_QUEUED = SLOTS - 1;

    // Copies line (cut to 512 characters) and its origin (raw cut to 512 bytes); false when
    // the queue is full.
    bool push(const char *line, int64_t first_byte_us = 0, std::string_view raw = {});
    // Copies the oldest line into out (at most size - 1 characters) and its origin into origin
    // (may be null) and removes it; false when the queue is empty.
    bool pop(char *out, int size, LINE_ORIGIN *origin = nullptr);
    int queued();
    int free_slots() { return MAX_QUEUED - queued(); }
    void clear();

private:
    int count_locked() const { return (write_ - read_ + SLOTS) % SLOTS; }

    std::mutex lock_;
    struct SLOT {
        std::array<char, SLOT_SIZE> text;
        std::array<char, LINE_SIZE> raw;
        int raw_length;
        int64_t first_byte_us;
    };

    std::array<SLOT, SLOTS> slots_{};
    int read_ = 0;
    int write_ = 0;
};

using TX_QUEUE = LINE_QUEUE;
using RX_QUEUE = LINE_QUEUE;
