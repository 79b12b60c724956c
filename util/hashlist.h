// HASHLIST: a name-keyed table of entries with 31 hash buckets on the first two characters of
// the name, names compared without regard to letter case, insertion order kept, removed
// entries recycled. The element type derives from HASH_ENTRY, so the table fields sit ahead of
// its payload; the table owns its entries and their names. No lock: one thread at a time.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

#include "util/fatal.h"

class HASH_ENTRY {
public:
    const char *name() const { return name_.c_str(); }
    bool live() const { return live_ != 0; }
    uint32_t bucket() const { return bucket_; }

private:
    template <typename T>
    friend class HASHLIST;

    uint32_t bucket_ = 0;
    HASH_ENTRY *next_in_bucket_ = nullptr;
    HASH_ENTRY *prev_in_bucket_ = nullptr;
    HASH_ENTRY *next_in_order_ = nullptr;
    HASH_ENTRY *prev_in_order_ = nullptr;
    int32_t live_ = 0;
    std::string name_;
};

// Case-insensitive comparison of names as unsigned bytes (the C locale's upper case).
int compare_names(const char *a, const char *b);
// 0 for an empty name, else upper(second) ^ upper(first) modulo 31.
uint32_t hash_name(const char *name);

template <typename T>
class HASHLIST {
    static_assert(std::is_base_of_v<HASH_ENTRY, T>, "HASHLIST entries derive from HASH_ENTRY");

public:
    static constexpr int BUCKETS = 31;

    HASHLIST() = default;
    HASHLIST(const HASHLIST &) = delete;
    HASHLIST &operator=(const HASHLIST &) = delete;
    ~HASHLIST()
    {
        clear();
        while (free_head_ != nullptr) {
            HASH_ENTRY *next = free_head_->next_in_order_;
            delete static_cast<T *>(free_head_);
            free_head_ = next;
        }
    }

    // A new live entry named name (no duplicate check), or null when memory is exhausted.
    T *insert(const char *name)
    {
        KORVEX_ASSERT_TEXT(name != nullptr, "V != NULL");
        T *entry = take_free_entry();
        if (entry == nullptr)
            entry = new (std::nothrow) T();
        if (entry == nullptr)
            return nullptr;
        try {
            entry->name_ = name;
        } catch (const std::bad_alloc &) {
            release_to_free_list(entry);
            return nullptr;
        }
        link(entry, hash_name(name));
        reset_cursor();
        return entry;
    }

    // The most recently inserted live entry of that name, or null.
    T *find(const char *name) const
    {
        if (name == nullptr)
            return nullptr;
        for (HASH_ENTRY *e = buckets_[hash_name(name)]; e != nullptr; e = e->next_in_bucket_)
            if (compare_names(e->name(), name) == 0)
                return static_cast<T *>(e);
        return nullptr;
    }

    // The entry at position index in insertion order, null outside 0..count-1. Increasing
    // indices cost one step each through the cursor.
    T *at(int index)
    {
        if (index < 0 || index >= count_)
            return nullptr;
        HASH_ENTRY *entry = nullptr;
        if (index == cursor_index_ && cursor_entry_ != nullptr) {
            entry = cursor_entry_;
        } else {
            entry = order_head_;
            for (int i = 0; i < index; ++i)
                entry = entry->next_in_order_;
        }
        cursor_index_ = index + 1;
        cursor_entry_ = entry->next_in_order_;
        return static_cast<T *>(entry);
    }

    // Unlinks a live entry and keeps it for reuse; null or removed entries are ignored.
    void remove(T *entry)
    {
        if (entry == nullptr || !entry->live())
            return;
        reset_cursor();
        unlink(entry);
        release_to_free_list(entry);
    }

    void clear()
    {
        while (order_head_ != nullptr)
            remove(static_cast<T *>(order_head_));
    }

    int count() const { return count_; }
    int free_count() const { return free_count_; }

private:
    void reset_cursor()
    {
        cursor_index_ = -1;
        cursor_entry_ = nullptr;
    }

    void link(HASH_ENTRY *entry, uint32_t bucket)
    {
        entry->bucket_ = bucket;
        entry->prev_in_bucket_ = nullptr;
        entry->next_in_bucket_ = buckets_[bucket];
        if (buckets_[bucket] != nullptr)
            buckets_[bucket]->prev_in_bucket_ = entry;
        buckets_[bucket] = entry;
        entry->next_in_order_ = nullptr;
        entry->prev_in_order_ = order_tail_;
        if (order_tail_ != nullptr)
            order_tail_->next_in_order_ = entry;
        else
            order_head_ = entry;
        order_tail_ = entry;
        entry->live_ = 1;
        ++count_;
    }

    void unlink(HASH_ENTRY *entry)
    {
        if (entry->prev_in_bucket_ != nullptr)
            entry->prev_in_bucket_->next_in_bucket_ = entry->next_in_bucket_;
        else
            buckets_[entry->bucket_] = entry->next_in_bucket_;
        if (entry->next_in_bucket_ != nullptr)
            entry->next_in_bucket_->prev_in_bucket_ = entry->prev_in_bucket_;
        if (entry->prev_in_order_ != nullptr)
            entry->prev_in_order_->next_in_order_ = entry->next_in_order_;
        else
            order_head_ = entry->next_in_order_;
        if (entry->next_in_order_ != nullptr)
            entry->next_in_order_->prev_in_order_ = entry->prev_in_order_;
        else
            order_tail_ = entry->prev_in_order_;
        --count_;
    }

    // The payload (a KVAL's text, for instance) is released here, not at reuse, so that a
    // removed entry holds no memory but its own block.
    void release_to_free_list(T *entry)
    {
        entry->~T();
        new (entry) T();
        entry->next_in_order_ = nullptr;
        entry->prev_in_order_ = free_tail_;
        if (free_tail_ != nullptr)
            free_tail_->next_in_order_ = entry;
        else
            free_head_ = entry;
        free_tail_ = entry;
        ++free_count_;
    }

    // The most recently released entry.
    T *take_free_entry()
    {
        HASH_ENTRY *entry = free_tail_;
        if (entry == nullptr)
            return nullptr;
        free_tail_ = entry->prev_in_order_;
        if (free_tail_ != nullptr)
            free_tail_->next_in_order_ = nullptr;
        else
            free_head_ = nullptr;
        --free_count_;
        entry->prev_in_order_ = nullptr;
        return static_cast<T *>(entry);
    }

    HASH_ENTRY *buckets_[BUCKETS] = {};
    HASH_ENTRY *order_head_ = nullptr;
    HASH_ENTRY *order_tail_ = nullptr;
    int32_t count_ = 0;
    HASH_ENTRY *free_head_ = nullptr;
    HASH_ENTRY *free_tail_ = nullptr;
    int32_t free_count_ = 0;
    int32_t cursor_index_ = -1;
    HASH_ENTRY *cursor_entry_ = nullptr;
};
