#include "app/firmware/device_table.h"

#include "app/firmware/text_match.h"

const DEVICE_ENTRY *DEVICE_TABLE::at(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

const DEVICE_ENTRY *DEVICE_TABLE::find(std::string_view key) const
{
    for (const DEVICE_ENTRY &entry : entries_)
        if (equals_nocase(entry.key, key))
            return &entry;
    return nullptr;
}

DEVICE_ENTRY &DEVICE_TABLE::add(std::string_view key)
{
    DEVICE_ENTRY &entry = entries_.emplace_back();
    entry.key = cut_text(key, device_limits::TEXT_LENGTH);
    return entry;
}

int DEVICE_TABLE::index_matching(std::string_view answer) const
{
    for (int i = 0; i < size(); ++i)
        if (contains_filename_part(answer, entries_[static_cast<size_t>(i)].key))
            return i;
    return -1;
}
