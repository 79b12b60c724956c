// Any byte sequence as a device file: the loader either accepts it within the limits or
// refuses it with a message, and never leaves a partial table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/firmware/device_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DEVICE_TABLE table;
    std::string message;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    bool ok = parse_device_text(text, "fuzz.xml", table, message);
    if (ok != message.empty() || (!ok && !table.empty()))
        std::abort();
    for (const DEVICE_ENTRY &entry : table.entries()) {
        if (entry.key.size() > device_limits::TEXT_LENGTH || entry.user_actions.size() > device_limits::USER_ACTIONS)
            std::abort();
        for (const USER_ACTION_ENTRY &action : entry.user_actions)
            if (action.strings.size() > device_limits::STRINGS_PER_ACTION)
                std::abort();
    }
    return 0;
}
