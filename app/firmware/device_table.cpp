/*
 * Stores device entries in a vector in file order and indexes them through a hash list of keys
 * whose KEY records hold the entry's position. The DEVICE_CATALOG accessors go through at(), so
 * any index outside the table reads as empty text, false or zero rather than failing.
 */
#include "app/firmware/device_table.h"

#include "util/text_match.h"

const DEVICE_ENTRY *DEVICE_TABLE::at(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

// A refused file may have filled the table with hundreds of thousands of entries: their memory
// goes back at once instead of waiting on the hash list's free list for reuse.
void DEVICE_TABLE::clear()
{
    entries_ = std::vector<DEVICE_ENTRY>();
    keys_ = HASHLIST<KEY>();
}

const DEVICE_ENTRY *DEVICE_TABLE::find(std::string_view key) const
{
    // The hash list looks keys up by C string, so the view is copied into a terminated std::string
    // first.
    const KEY *found = keys_.find(std::string(key).c_str());
    return found != nullptr ? &entries_[found->index] : nullptr;
}

DEVICE_ENTRY *DEVICE_TABLE::add(std::string_view key)
{
    std::string text = cut_text(key, device_limits::TEXT_LENGTH);
    KEY *entry_key = keys_.insert(text.c_str());
    if (entry_key == nullptr)
        return nullptr;
    // Set before emplace_back, so index equals the new entry's position, e.g. 0 for the first
    // device. Growing entries_ may move every entry, so a pointer from at, find or add holds only
    // until the next add.
    entry_key->index = entries_.size();
    DEVICE_ENTRY &entry = entries_.emplace_back();
    entry.key = std::move(text);
    return &entry;
}

namespace {

BUILTIN_ACTION builtin_of(DEVICE_CATALOG::ACTION action)
{
    // Any action other than CONNECT maps to DISCONNECT.
    return action == DEVICE_CATALOG::ACTION::CONNECT ? BUILTIN_ACTION::CONNECT : BUILTIN_ACTION::DISCONNECT;
}

} // namespace

const char *DEVICE_TABLE::name_contains(int device) const
{
    const DEVICE_ENTRY *entry = at(device);
    return entry ? entry->key.c_str() : "";
}

bool DEVICE_TABLE::generic(int device) const
{
    const DEVICE_ENTRY *entry = at(device);
    return entry != nullptr && entry->generic;
}

int DEVICE_TABLE::string_count(int device, ACTION action) const
{
    const DEVICE_ENTRY *entry = at(device);
    return entry ? static_cast<int>(entry->action(builtin_of(action)).strings.size()) : 0;
}

const char *DEVICE_TABLE::string_value(int device, ACTION action, int index) const
{
    const DEVICE_ENTRY *entry = at(device);
    if (entry == nullptr)
        return "";
    const std::vector<DEVICE_STRING> &strings = entry->action(builtin_of(action)).strings;
    if (index < 0 || index >= static_cast<int>(strings.size()))
        return "";
    return strings[static_cast<size_t>(index)].value.c_str();
}
