/*
 * Loads each distinct "$filename" argument of the plan's serflash runs with serflash's own loader,
 * and stops at the first one that fails. The arguments are resolved against the context passed in,
 * as a run does. A set skips arguments already loaded, and one image object is reused, allocated
 * again for each file.
 */
#include "app/firmware/hex_file_check.h"

#include <set>

#include "serflash/call_context.h"
#include "serflash/hex_image.h"
#include "util/text_match.h"

namespace {

// The loader's message callback: keeps the first error.
int keep_first_error(void *user, int level, const char *text)
{
    std::string &message = *static_cast<std::string *>(user);
    if (level == SERFLASH_MSG_ERROR && message.empty())
        message = text;
    return 1;
}

bool load_hex_argument(const std::string &argument, serflash::HEX_IMAGE &image, std::string &message)
{
    char path[serflash::FILE_PATH_SIZE];
    const char *section = nullptr;
    // Arguments are cut to 259 characters, so the split always fits its field.
    if (!serflash::split_file_argument(argument.c_str(), path, section))
        return true;
    if (!image.allocate()) {
        message = "Out of memory";
        return false;
    }
    // Cleared so that keep_first_error, which stores only into an empty message, records this
    // file's own first error.
    message.clear();
    // Registers keep_first_error with the message as its user pointer before the load, so the
    // loader's errors land in message.
    serflash::call_context().begin(&message, keep_first_error, nullptr, nullptr);
    if (image.read_file(path, section) == serflash::OUTCOME::FINISHED)
        return true;
    trim_right(message);
    return false;
}

} // namespace

bool check_hex_files(const FIRMWARE_PLAN &plan, const FIRMWARE_CONTEXT &context, bool device_is_stm32,
                     std::string &message)
{
    std::set<std::string> checked;
    serflash::HEX_IMAGE image;
    for (const FIRMWARE_STEP &step : plan.steps) {
        if (step.kind != FIRMWARE_STEP_KIND::RUN || !(device_is_stm32 || step.force_serflash))
            continue;
        for (const std::string &value : step.values) {
            if (!starts_with_nocase(value, "$filename"))
                continue;
            std::string argument = resolve_argument(value, context);
            // insert reports false for an argument already checked, and the load is then skipped;
            // the same path with a different section counts as a new argument.
            if (checked.insert(argument).second && !load_hex_argument(argument, image, message))
                return false;
        }
    }
    return true;
}
