/*
 * Times both directions of a paced serial line. Receive stamps each byte read from the client with
 * the moment its last bit would land. Transmit queues outgoing bytes as SEGMENTs of back-to-back
 * bytes whose arrival times follow first_time + i * step. The loop asks transmit_due for what has
 * arrived, reports what it wrote through transmitted, and sleeps until transmit_wake_ns. backlog_
 * counts bytes queued but not yet reported written.
 */
#include "tools/simulator/paced_line.h"

#include <algorithm>
#include <ctime>

int64_t PACED_LINE::now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t PACED_LINE::byte_ns() const {
    if (baud_ == 0)
        return 0;
    // With 11 bits at 115200 baud this is 11e9 / 115200 = 95486 ns, since integer division
    // truncates.
    return bits_per_byte_ * 1'000'000'000LL / baud_;
}

int64_t PACED_LINE::receive_byte(int64_t now) {
    // A byte read while the line is idle lands one byte time after now, and bytes read together
    // land one byte time apart: three bytes at 9600 baud land about 1.15, 2.29 and 3.44 ms later.
    receive_line_free_ = std::max(receive_line_free_, now) + byte_ns();
    return receive_line_free_;
}

size_t PACED_LINE::SEGMENT::arrived_by(int64_t time) const {
    if (time < first_time)
        return 0;
    if (step == 0)
        return bytes.size();
    // Byte i has arrived once time reaches first_time + i * step, so the count is that index plus
    // one, capped at the segment size; a step of 0 (no pacing) releases the whole segment at once.
    return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(bytes.size()),
                                                 (time - first_time) / step + 1));
}

void PACED_LINE::transmit(const uint8_t *data, size_t length, int64_t not_before) {
    if (length == 0)
        return;
    int64_t step = byte_ns();
    // The first byte starts when the line is free or at not_before, whichever is later, and
    // reaches the client one step after it starts.
    int64_t start = std::max(transmit_line_free_, not_before);
    transmit_line_free_ = start + static_cast<int64_t>(length) * step;
    backlog_ += length;
    if (!transmit_.empty()) {
        SEGMENT &last = transmit_.back();
        // The segment is extended only when these bytes continue it without a gap: its next byte
        // would arrive at time_of(size), which must equal this first byte's arrival, start + step.
        if (last.step == step && last.time_of(last.bytes.size()) == start + step) {
            last.bytes.append(reinterpret_cast<const char *>(data), length);
            return;
        }
    }
    transmit_.push_back({std::string(reinterpret_cast<const char *>(data), length), 0, start + step, step});
}

// Stops at the first segment not fully arrived, since later segments cannot reach the client
// before it; the sent counts are left for transmitted to advance.
size_t PACED_LINE::transmit_due(int64_t now, std::string &out) const {
    out.clear();
    for (const SEGMENT &segment : transmit_) {
        size_t arrived = segment.arrived_by(now);
        if (arrived > segment.sent)
            out.append(segment.bytes, segment.sent, arrived - segment.sent);
        if (arrived < segment.bytes.size())
            break;
    }
    return out.size();
}

void PACED_LINE::transmitted(size_t count) {
    // The clamp keeps an over-reported count from wrapping backlog_; the count may span several
    // segments, and each finished one is dropped from the front.
    backlog_ -= std::min(count, backlog_);
    while (count > 0 && !transmit_.empty()) {
        SEGMENT &first = transmit_.front();
        size_t taken = std::min(count, first.bytes.size() - first.sent);
        first.sent += taken;
        count -= taken;
        if (first.sent == first.bytes.size())
            transmit_.pop_front();
    }
}

int64_t PACED_LINE::transmit_wake_ns(int64_t now) const {
    if (transmit_.empty())
        return NEVER;
    const SEGMENT &first = transmit_.front();
    const SEGMENT &last = transmit_.back();
    int64_t last_time = last.time_of(last.bytes.size() - 1);
    // Waiting at least BATCH_NS gathers bytes into batches, or waiting until the next unsent byte
    // arrives if that is later; capping at the last byte's arrival keeps the end of a burst from
    // being held back.
    return std::min(last_time, std::max(first.time_of(first.sent), now + BATCH_NS));
}

void PACED_LINE::cancel_transmit_after(int64_t time) {
    while (!transmit_.empty()) {
        SEGMENT &last = transmit_.back();
        // Byte i starts on the line one step before it arrives.
        size_t keep = last.arrived_by(time + last.step);
        // Bytes already handed out are never cut; a segment with nothing kept beyond them is
        // dropped whole, and the previous segment is checked next.
        if (keep > last.sent) {
            backlog_ -= last.bytes.size() - keep;
            last.bytes.resize(keep);
            break;
        }
        backlog_ -= last.bytes.size() - last.sent;
        transmit_.pop_back();
    }
    // The line is free again at the arrival of the last kept byte, matching what transmit sets;
    // with nothing left, the next byte is timed from its own request.
    transmit_line_free_ = 0;
    if (!transmit_.empty())
        transmit_line_free_ = transmit_.back().time_of(transmit_.back().bytes.size() - 1);
}

void PACED_LINE::clear() {
    transmit_.clear();
    backlog_ = 0;
    receive_line_free_ = 0;
    transmit_line_free_ = 0;
}
