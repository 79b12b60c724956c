// LINE_RING: the console's store of its newest lines: 349 unless set otherwise, at most
// 1,000,000. Each line keeps its text, the time its first byte arrived and the raw bytes it
// was made of, which go with it when it is dropped.
//
// The bytes live in a chain of 64 KiB chunks filled front to back; a line never spans two
// chunks, so dropping the oldest lines frees whole chunks, and raw bytes equal to the text are
// stored once. Memory follows the lines kept, not the limit. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

class LINE_RING {
public:
    static constexpr int DEFAULT_CAPACITY = 349;
    static constexpr int MAX_CAPACITY = 1'000'000;
    // Text and raw bytes of one line beyond this many bytes are cut.
    static constexpr size_t MAX_LINE_BYTES = 4096;
    static constexpr int64_t NO_TIME = 0;

    explicit LINE_RING(int capacity = DEFAULT_CAPACITY) { set_capacity(capacity); }

    // The limit that the text of a "lines" option or setting asks for. A text that is no
    // number or below 1 keeps DEFAULT_CAPACITY, one above MAX_CAPACITY gets MAX_CAPACITY; for
    // those, message says so (else it is emptied).
    static int capacity_from_text(std::string_view text, std::string &message);

    // Clamped to 1 ... MAX_CAPACITY; the oldest lines beyond it go at once.
    void set_capacity(int capacity);
    int capacity() const { return capacity_; }

    // time_us: microseconds since 1601 (NO_TIME: none); raw: the bytes the line came from
    // (empty for lines that were not received). A full ring drops its oldest line.
    void add(std::string_view line, int64_t time_us = NO_TIME, std::string_view raw = {});
    void clear();
    int count() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }

    // The views stay valid until the ring next changes. Out of range: an empty line.
    // Line age 0 is the newest; age count() - 1 the oldest.
    std::string_view newest(int age) const { return oldest(count() - 1 - age); }
    // Line index 0 is the oldest.
    std::string_view oldest(int index) const;
    // The line at index counted over every line ever added, so it stays the same number while
    // newer lines push its line towards the front; clear() does not reset the count.
    int64_t number(int index) const { return added_ - count() + index; }
    int64_t time_us(int index) const;
    std::string_view raw(int index) const;
    // Where the line's raw bytes start in the stream of every raw byte added since the ring
    // was made or cleared; raw_end() is where the next line's would start.
    uint64_t raw_offset(int index) const;
    uint64_t raw_end() const { return raw_end_; }
    // The index of the line holding the stream's byte at offset, or -1.
    int line_at_raw_offset(uint64_t offset) const;

    // Bytes held for the lines: chunks and index (the bench reports it).
    size_t memory_bytes() const;

private:
    static constexpr size_t CHUNK_SIZE = 64 * 1024;

    struct ENTRY {
        uint64_t position = 0;  // of the text in the chunk chain; the raw bytes follow it
        uint64_t raw_offset = 0;
        int64_t time_us = NO_TIME;
        uint16_t text_length = 0;
        uint16_t raw_length = 0;
        bool raw_is_text = false;
    };

    bool valid(int index) const { return index >= 0 && index < count(); }
    char *reserve(size_t bytes);
    const char *at(uint64_t position) const;
    void drop_oldest();

    int capacity_ = DEFAULT_CAPACITY;
    std::deque<ENTRY> entries_;
    std::deque<std::unique_ptr<char[]>> chunks_;
    std::unique_ptr<char[]> spare_;  // the last freed chunk, so a full ring allocates nothing
    uint64_t first_chunk_ = 0;       // number of chunks_.front()
    uint64_t write_position_ = 0;
    uint64_t raw_end_ = 0;
    int64_t added_ = 0;
};
