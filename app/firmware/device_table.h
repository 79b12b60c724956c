// DEVICE_TABLE: the instrument models of the device file, in file order, keyed by their
// name-contains text without regard to letter case. Filled once at start-up on the main
// thread and only read afterwards, so the hardware thread reads it (as its DEVICE_CATALOG)
// without a lock: reading by index and by key changes nothing inside the table.
//
// The entries sit in file order in a vector; a hash list of the keys finds an entry in
// constant time, so a file of many models loads in time proportional to its size.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "app/firmware/device_entry.h"
#include "connect/device_catalog.h"
#include "util/hashlist.h"

class DEVICE_TABLE : public DEVICE_CATALOG {
public:
    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    void clear();

    // The entry at index, or null for an index outside the table (such as -1, "no device").
    const DEVICE_ENTRY *at(int index) const;

    // The entry whose key equals key without regard to letter case, or null.
    const DEVICE_ENTRY *find(std::string_view key) const;

    // Appends a fresh entry with that key (cut to the text limit); the caller checks duplicates.
    // Null when memory is exhausted.
    DEVICE_ENTRY *add(std::string_view key);

    // DEVICE_CATALOG: what the hardware thread identifies instruments by and sends to them.
    int device_count() const override { return size(); }
    const char *name_contains(int device) const override;
    bool generic(int device) const override;
    int string_count(int device, ACTION action) const override;
    const char *string_value(int device, ACTION action, int index) const override;

    const std::vector<DEVICE_ENTRY> &entries() const { return entries_; }

private:
    struct KEY : HASH_ENTRY {
        size_t index = 0; // into entries_
    };

    std::vector<DEVICE_ENTRY> entries_;
    HASHLIST<KEY> keys_;
};
