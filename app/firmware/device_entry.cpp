/*
 * Hands out each model's built-in action slots lazily: reads see one shared empty entry when a
 * slot is unset, and writes create the entry on first use.
 */
#include "app/firmware/device_entry.h"

const BUILTIN_ACTION_ENTRY &DEVICE_ENTRY::action(BUILTIN_ACTION which) const
{
    static const BUILTIN_ACTION_ENTRY NONE;
    const std::unique_ptr<BUILTIN_ACTION_ENTRY> &slot = builtin_[static_cast<size_t>(which)];
    return slot ? *slot : NONE;
}

BUILTIN_ACTION_ENTRY &DEVICE_ENTRY::action(BUILTIN_ACTION which)
{
    std::unique_ptr<BUILTIN_ACTION_ENTRY> &slot = builtin_[static_cast<size_t>(which)];
    if (!slot)
        slot = std::make_unique<BUILTIN_ACTION_ENTRY>();
    return *slot;
}
