// HASHLIST: a name-keyed table of entries hashed on the whole name, names compared without
// regard to letter case, insertion order kept, removed entries recycled. The element type
// derives from HASH_ENTRY, so the table fields sit ahead of its payload; the table owns its
// entries and their names. No lock: one thread at a time.
//
// The bucket array doubles whenever the live entries outnumber the buckets, so a look-up costs
// a constant number of steps on average however many names share their first characters (a
// device file may hold hundreds of thousands of models named alike).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "util/fatal.h"

class HASH_ENTRY {
public:
    const char *name() const { return name_.c_str(); }
    bool live() const { return live_ != 0; }
    uint32_t hash() const { return hash_; }

private:
    template <typename T>
    friend class HASHLIST;

    uint32_t hash_ = 0; // hash_name of the name; the bucket is its low bits
    HASH_ENTRY *next_in_bucket_ = nullptr;
    HASH_ENTRY *prev_in_bucket_ = nullptr;
    HASH_ENTRY *next_in_order_ = nullptr;
    HASH_ENTRY *prev_in_order_ = nullptr;
    int32_t live_ = 0;
    std::string name_;
};

// Case-insensitive comparison of names as unsigned bytes (the C locale's upper case).
int compare_names(const char *a, const char *b);
// 0 for an empty name, else a 32-bit hash of every character, upper-cased, so that names
// that compare equal hash alike.
uint32_t hash_name(const char *name);

template <typename T>
class HASHLIST {
    static_assert(std::is_base_of_v<HASH_ENTRY, T>, "HASHLIST entries derive from HASH_ENTRY");

public:
    static constexpr uint32_t INITIAL_BUCKETS = 32; // a power of two: the bucket is hash & (count - 1)

    HASHLIST() = default;
    HASHLIST(const HASHLIST &) = delete;
    HASHLIST &operator=(const HASHLIST &) = delete;
    // Entries do not point back at their table, so a move hands them over as they are.
    HASHLIST(HASHLIST &&other) noexcept { swap(other); }
    HASHLIST &operator=(HASHLIST &&other) noexcept
    {
        HASHLIST taken(std::move(other));
        swap(taken);
        return *this;
    }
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
        if (!make_room())
            return nullptr;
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
        if (name == nullptr || bucket_count_ == 0)
            return nullptr;
        uint32_t hash = hash_name(name);
        for (HASH_ENTRY *e = buckets_[hash & (bucket_count_ - 1)]; e != nullptr; e = e->next_in_bucket_)
            if (e->hash_ == hash && compare_names(e->name(), name) == 0)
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
    uint32_t bucket_count() const { return bucket_count_; }

private:
    void swap(HASHLIST &other) noexcept
    {
        std::swap(buckets_, other.buckets_);
        std::swap(bucket_count_, other.bucket_count_);
        std::swap(order_head_, other.order_head_);
        std::swap(order_tail_, other.order_tail_);
        std::swap(count_, other.count_);
        std::swap(free_head_, other.free_head_);
        std::swap(free_tail_, other.free_tail_);
        std::swap(free_count_, other.free_count_);
        std::swap(cursor_index_, other.cursor_index_);
        std::swap(cursor_entry_, other.cursor_entry_);
    }

    // Before an insertion: the first bucket array, or a doubled one once the live entries
    // would outnumber the buckets. False only when there is no bucket array at all; a table
    // that cannot grow keeps working with longer chains.
    bool make_room()
    {
        if (bucket_count_ == 0)
            return rebuild(INITIAL_BUCKETS);
        if (static_cast<uint32_t>(count_) >= bucket_count_ && bucket_count_ <= UINT32_MAX / 4)
            rebuild(bucket_count_ * 2);
        return true;
    }

    // Spreads the live entries over a new array of count buckets. Entries are re-linked oldest
    // first, so the newest of several equal names stays at the head of its chain.
    bool rebuild(uint32_t count)
    {
        std::unique_ptr<HASH_ENTRY *[]> buckets(new (std::nothrow) HASH_ENTRY *[count]());
        if (!buckets)
            return false;
        buckets_ = std::move(buckets);
        bucket_count_ = count;
        for (HASH_ENTRY *entry = order_head_; entry != nullptr; entry = entry->next_in_order_)
            push_bucket(entry);
        return true;
    }

    HASH_ENTRY *&bucket_of(const HASH_ENTRY *entry) const { return buckets_[entry->hash_ & (bucket_count_ - 1)]; }

    void push_bucket(HASH_ENTRY *entry)
    {
        HASH_ENTRY *&head = bucket_of(entry);
        entry->prev_in_bucket_ = nullptr;
        entry->next_in_bucket_ = head;
        if (head != nullptr)
            head->prev_in_bucket_ = entry;
        head = entry;
    }

    void reset_cursor()
    {
        cursor_index_ = -1;
        cursor_entry_ = nullptr;
    }

    void link(HASH_ENTRY *entry, uint32_t hash)
    {
        entry->hash_ = hash;
        push_bucket(entry);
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
            bucket_of(entry) = entry->next_in_bucket_;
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

    std::unique_ptr<HASH_ENTRY *[]> buckets_;
    uint32_t bucket_count_ = 0;
    HASH_ENTRY *order_head_ = nullptr;
    HASH_ENTRY *order_tail_ = nullptr;
    int32_t count_ = 0;
    HASH_ENTRY *free_head_ = nullptr;
    HASH_ENTRY *free_tail_ = nullptr;
    int32_t free_count_ = 0;
    int32_t cursor_index_ = -1;
    HASH_ENTRY *cursor_entry_ = nullptr;
};
