#include "serflash/image_loading.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>

namespace serflash {

static constexpr int64_t UNIX_SECONDS_AT_1601 = -11644473600LL;

// The file's last-write time as the locale's short date and time; the start of 1601 (a file time
// of 0) when the time cannot be read, as the load fails right after.
static void format_file_time(const char *path, char *text, size_t size)
{
    struct stat information {};
    const time_t seconds = stat(path, &information) == 0 ? information.st_mtime : static_cast<time_t>(UNIX_SECONDS_AT_1601);
    tm local{};
    text[0] = 0;
    if (localtime_r(&seconds, &local) == nullptr)
        return;
    // The user's locale is applied to this thread only, so the host program's locale is untouched.
    locale_t user_locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    locale_t previous = user_locale != nullptr ? uselocale(user_locale) : nullptr;
    std::strftime(text, size, "%x %X", &local);
    if (user_locale != nullptr) {
        uselocale(previous);
        freelocale(user_locale);
    }
}

static void emit_summary_header(const char *path, const char *section, const CALL_ARGUMENTS &arguments, int speed)
{
    CALL_CONTEXT &call = call_context();
    char time_text[256];
    format_file_time(path, time_text, sizeof time_text);
    call.message(SERFLASH_MSG_INFO, "\n");
    call.message(SERFLASH_MSG_INFO, "   File: %s ", path);
    call.message(SERFLASH_MSG_INFO, "(%s)\n", time_text);
    if (section != nullptr)
        call.message(SERFLASH_MSG_INFO, "Section: %s\n", section);
    call.message(SERFLASH_MSG_INFO, "   Port: %s\n", arguments.device_path);
    call.message(SERFLASH_MSG_INFO, "   Baud: %d\n", speed);
}

static void emit_summary_footer(const HEX_IMAGE &image, const CALL_ARGUMENTS &arguments)
{
    CALL_CONTEXT &call = call_context();
    for (int index = 0; index < 2; ++index) {
        const ImageBank &bank = image.bank[index];
        if (bank.present)
            call.message(SERFLASH_MSG_INFO, " Bank %d: %ld bytes at 0x%.08X\n", index,
                         static_cast<long>(bank.block_count) * BLOCK_SIZE, bank.low_address);
    }
    if (!arguments.read_only)
        call.message(SERFLASH_MSG_INFO, "  Erase: %s\n", arguments.masserase ? "full chip" : "written sectors only");
    if (arguments.has_start_address())
        call.message(SERFLASH_MSG_INFO, "  Start: 0x%.08X\n", arguments.start_address);
    call.message(SERFLASH_MSG_INFO, "\n");
}

OUTCOME load_image(const CALL_ARGUMENTS &arguments, int speed, HEX_IMAGE &image)
{
    char path[FILE_PATH_SIZE];
    const char *section = nullptr;
    if (!split_file_argument(arguments.file_argument, path, section)) {
        report_too_long(4, arguments.file_argument, FILE_PATH_SIZE - 1);
        return OUTCOME::ABORTED;
    }
    emit_summary_header(path, section, arguments, speed);
    if (!image.allocate()) {
        call_context().message(SERFLASH_MSG_ERROR, "\nOut of memory.  Terminating...\r\n");
        return OUTCOME::ABORTED;
    }
    if (image.read_file(path, section) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    // MASSERASE changes how WRITE and WRITEREAD erase, and so what they verify; READ erases
    // nothing and compares the image's own extent.
    image.finish(arguments.masserase && !arguments.read_only);
    emit_summary_footer(image, arguments);
    return OUTCOME::FINISHED;
}

} // namespace serflash
