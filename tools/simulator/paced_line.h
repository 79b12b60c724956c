// PACED_LINE: the timing of a serial line, both directions. A byte takes 11 bit times at the
// line's baud rate (start, 8 data, parity, stop), 10 on a line without parity; a rate of 0
// means no pacing.
//
// Receive: bytes the client wrote are read at once and each is stamped with the time its last
// bit would have come over the wire, one after the other. The firmware handles them at once,
// in order, with those times, so that its replies can be timed exactly without the loop
// having to wake for every received byte.
// Transmit: each byte leaves when the line is free and not before the time its producer asked
// for (a reply after a 20 ms erase starts 20 ms late); it reaches the client when its last bit
// is out. Bytes are handed out in batches so that the loop wakes about every 2 ms
// while streaming, yet the last byte of a burst is never held back, which keeps turnarounds
// (request, acknowledgement, next request) as short as on a real line.
//
// Times are CLOCK_MONOTONIC nanoseconds. Single-threaded: owned by the simulator's event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class PACED_LINE {
public:
    static constexpr int64_t NEVER = INT64_MAX;
    static constexpr int64_t BATCH_NS = 2'000'000;

    static int64_t now_ns();

    void set_baud(uint32_t baud) { baud_ = baud; }
    void set_bits_per_byte(int bits) { bits_per_byte_ = bits; }
    int64_t byte_ns() const;

    // The arrival time of the next received byte, read from the client now.
    int64_t receive_byte(int64_t now);

    void transmit(const uint8_t *data, size_t length, int64_t not_before);
    // The bytes that have reached the client by now, oldest first (not removed).
    size_t transmit_due(int64_t now, std::string &out) const;
    void transmitted(size_t count);
    size_t transmit_backlog() const { return backlog_; }

    // When the loop must wake next to hand out bytes; NEVER when idle. A loop whose last
    // write would have blocked waits for the port instead.
    int64_t transmit_wake_ns(int64_t now) const;

    // Drops the bytes that would start on the line after the given time (what a firmware
    // had queued ahead when the part restarted).
    void cancel_transmit_after(int64_t time);
    // Drops everything in flight (the client went away).
    void clear();

private:
    // Bytes sent back to back: byte i reaches the client at first_time + i * step. Keeping
    // whole replies and sentences together keeps the cost per byte near nothing.
    struct SEGMENT {
        std::string bytes;
        size_t sent = 0;
        int64_t first_time = 0;
        int64_t step = 0;

        int64_t time_of(size_t index) const { return first_time + static_cast<int64_t>(index) * step; }
        // How many bytes of the segment have reached the client by then.
        size_t arrived_by(int64_t time) const;
    };
    uint32_t baud_ = 0;
    int bits_per_byte_ = 11;
    std::deque<SEGMENT> transmit_;
    size_t backlog_ = 0;
    int64_t receive_line_free_ = 0;
    int64_t transmit_line_free_ = 0;
};
