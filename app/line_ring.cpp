/*
 * Stores each line's text, and its raw bytes when they differ, back to back in a chain of 64 KiB
 * chunks addressed by a position that only grows, with a deque of entries indexing them. add takes
 * space from reserve, which starts a new chunk when the bytes would not fit in the current one.
 * drop_oldest frees leading chunks once no kept entry points into them and keeps the last one
 * freed as spare_ for reuse. at turns a position into a pointer by subtracting first_chunk_.
 */
#include "app/line_ring.h"

#include <algorithm>
#include <charconv>
#include <cstring>

int LINE_RING::capacity_from_text(std::string_view text, std::string &message)
{
    message.clear();
    // from_chars accepts a leading minus and stops at the first non-digit, so this check is what
    // rejects "-5" or "12x".
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Example: "2000000" parses above MAX_CAPACITY and "99999999999999999999" overflows int64;
    // both keep 1,000,000.
    if (digits && (error == std::errc::result_out_of_range || (error == std::errc() && value > MAX_CAPACITY))) {
        message = "Console lines " + std::string(text) + " is more than " + std::to_string(MAX_CAPACITY) +
                  ": keeping " + std::to_string(MAX_CAPACITY);
        return MAX_CAPACITY;
    }
    // Empty text, "abc" and "0" all end here and keep 349.
    if (!digits || error != std::errc() || value < 1) {
        message = "Console lines \"" + std::string(text) + "\" is not a number from 1 to " +
                  std::to_string(MAX_CAPACITY) + ": keeping " + std::to_string(DEFAULT_CAPACITY);
        return DEFAULT_CAPACITY;
    }
    return static_cast<int>(value);
}

void LINE_RING::set_capacity(int capacity)
{
    capacity_ = std::clamp(capacity, 1, MAX_CAPACITY);
    while (count() > capacity_)
        drop_oldest();
}

void LINE_RING::add(std::string_view line, int64_t time_us, std::string_view raw)
{
    // Cutting to 4096 bytes lets both lengths fit their uint16_t fields.
    line = line.substr(0, MAX_LINE_BYTES);
    raw = raw.substr(0, MAX_LINE_BYTES);
    ENTRY entry;
    entry.raw_offset = raw_end_;
    entry.time_us = time_us;
    entry.text_length = static_cast<uint16_t>(line.size());
    entry.raw_length = static_cast<uint16_t>(raw.size());
    // When raw equals the text, only the text is stored and raw() reads those same bytes.
    entry.raw_is_text = raw == line;
    size_t bytes = line.size() + (entry.raw_is_text ? 0 : raw.size());
    // Dropping before reserving lets a chunk freed here become spare_ and hold this line.
    if (count() >= capacity_)
        drop_oldest();
    char *bytes_at = reserve(bytes);
    // reserve has already moved write_position_ past the bytes, so subtracting gives their start.
    entry.position = write_position_ - bytes;
    if (!line.empty())
        std::memcpy(bytes_at, line.data(), line.size());
    if (!entry.raw_is_text && !raw.empty())
        std::memcpy(bytes_at + line.size(), raw.data(), raw.size());
    entries_.push_back(entry);
    // This counts the raw stream, not the stored bytes, so it grows even when raw shares the
    // text's storage.
    raw_end_ += raw.size();
    ++added_;
}

void LINE_RING::clear()
{
    entries_.clear();
    if (!chunks_.empty())
        spare_ = std::move(chunks_.back());
    chunks_.clear();
    first_chunk_ = 0;
    write_position_ = 0;
    raw_end_ = 0;
}

std::string_view LINE_RING::oldest(int index) const
{
    if (!valid(index) || entries_[static_cast<size_t>(index)].text_length == 0)
        return {};
    const ENTRY &entry = entries_[static_cast<size_t>(index)];
    return {at(entry.position), entry.text_length};
}

int64_t LINE_RING::time_us(int index) const
{
    return valid(index) ? entries_[static_cast<size_t>(index)].time_us : NO_TIME;
}

std::string_view LINE_RING::raw(int index) const
{
    if (!valid(index) || entries_[static_cast<size_t>(index)].raw_length == 0)
        return {};
    const ENTRY &entry = entries_[static_cast<size_t>(index)];
    uint64_t position = entry.position + (entry.raw_is_text ? 0 : entry.text_length);
    return {at(position), entry.raw_length};
}

uint64_t LINE_RING::raw_offset(int index) const
{
    return valid(index) ? entries_[static_cast<size_t>(index)].raw_offset : raw_end_;
}

int LINE_RING::line_at_raw_offset(uint64_t offset) const
{
    // Offsets before the oldest kept line belong to dropped lines, and offsets at or past raw_end_
    // have not arrived yet.
    if (empty() || offset < entries_.front().raw_offset || offset >= raw_end_)
        return -1;
    // The last line starting at or before the offset; lines without raw bytes share their
    // offset with the next one and are passed over by upper_bound.
    auto after = std::upper_bound(entries_.begin(), entries_.end(), offset,
                                  [](uint64_t value, const ENTRY &entry) { return value < entry.raw_offset; });
    return static_cast<int>(after - entries_.begin()) - 1;
}

size_t LINE_RING::memory_bytes() const
{
    // Whole chunks are counted, not the bytes used in them, and spare_ is left out.
    return chunks_.size() * CHUNK_SIZE + entries_.size() * sizeof(ENTRY);
}

// The place for the next line's bytes: the rest of the newest chunk when they fit there,
// else the start of a new one.
char *LINE_RING::reserve(size_t bytes)
{
    uint64_t chunk_end = (first_chunk_ + chunks_.size()) * CHUNK_SIZE;
    // A line of no bytes at a chunk's very end would point past the chain.
    if (chunks_.empty() || write_position_ + bytes > chunk_end || write_position_ == chunk_end) {
        if (chunks_.empty())
            first_chunk_ = write_position_ / CHUNK_SIZE + (write_position_ % CHUNK_SIZE != 0);
        chunks_.push_back(spare_ ? std::move(spare_) : std::make_unique<char[]>(CHUNK_SIZE));
        // The line starts at the new chunk's first byte, leaving the old chunk's tail unused, so a
        // line never spans two chunks.
        write_position_ = (first_chunk_ + chunks_.size() - 1) * CHUNK_SIZE;
    }
    char *place = chunks_.back().get() + write_position_ % CHUNK_SIZE;
    write_position_ += bytes;
    return place;
}

const char *LINE_RING::at(uint64_t position) const
{
    // Example: position 70000 is chunk 1 at byte 4464, so with first_chunk_ 1 it is in chunks_[0].
    return chunks_[static_cast<size_t>(position / CHUNK_SIZE - first_chunk_)].get() + position % CHUNK_SIZE;
}

void LINE_RING::drop_oldest()
{
    entries_.pop_front();
    uint64_t kept_from = entries_.empty() ? write_position_ : entries_.front().position;
    // The newest chunk stays: the next line goes there.
    while (chunks_.size() > 1 && (first_chunk_ + 1) * CHUNK_SIZE <= kept_from) {
        spare_ = std::move(chunks_.front());
        chunks_.pop_front();
        ++first_chunk_;
    }
}
