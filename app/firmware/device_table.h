// DEVICE_TABLE: the instrument models of the device file, in file order, keyed by their
// name-contains text without regard to letter case. Filled once at start-up on the main
// thread and only read afterwards, so readers on other threads need no lock.
#pragma once

#include <string_view>
#include <vector>

#include "app/firmware/device_entry.h"

class DEVICE_TABLE {
public:
    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    // The entry at index, or null for an index outside the table (such as -1, "no device").
    const DEVICE_ENTRY *at(int index) const;

    // The entry whose key equals key without regard to letter case, or null.
    const DEVICE_ENTRY *find(std::string_view key) const;

    // Appends a fresh entry with that key (cut to the text limit); the caller checks duplicates.
    DEVICE_ENTRY &add(std::string_view key);

    // Index of the first entry (in file order) whose key occurs in an identification answer,
    // letter case ignored and '-' counted as '_'; -1 when none does.
    int index_matching(std::string_view answer) const;

    const std::vector<DEVICE_ENTRY> &entries() const { return entries_; }

private:
    std::vector<DEVICE_ENTRY> entries_;
};
