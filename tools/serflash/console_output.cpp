#include "tools/serflash/console_output.h"

#include <cstdlib>
#include <cstring>

#include "serflash/serflash.h"

namespace {

constexpr int PERCENT_STEP = 10;
constexpr char RECEIVED_PREFIX[] = "Received: ";

} // namespace

int CONSOLE_OUTPUT::message_cb(void *user, int level, const char *text)
{
    static_cast<CONSOLE_OUTPUT *>(user)->show(level, text);
    return 1;
}

std::string CONSOLE_OUTPUT::escape_reply(const char *text)
{
    const size_t prefix = sizeof RECEIVED_PREFIX - 1;
    std::string shown(text, prefix);
    // The library's own line end follows the reply bytes.
    const size_t length = std::strlen(text);
    const size_t end = length > prefix && text[length - 1] == '\n' ? length - 1 : length;
    for (size_t index = prefix; index < end; ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    shown.append(text + end);
    return shown;
}

void CONSOLE_OUTPUT::show(int level, const char *text)
{
    if (level == SERFLASH_MSG_PROGRESS) {
        show_progress(text);
        return;
    }
    flush_pending_progress();
    end_progress_line(text);
    const bool reply = level == SERFLASH_MSG_INFO && std::strncmp(text, RECEIVED_PREFIX, sizeof RECEIVED_PREFIX - 1) == 0;
    FILE *stream = level == SERFLASH_MSG_ERROR ? errors : out;
    std::fprintf(stream, "%s\n", reply ? escape_reply(text).c_str() : text);
    std::fflush(stream);
}

void CONSOLE_OUTPUT::show_progress(const char *text)
{
    if (style == PROGRESS_STYLE::UPDATE_IN_PLACE) {
        std::fputs(text, out); // ends in "\r": the next percentage overwrites it
        std::fflush(out);
        progress_line_open = true;
        return;
    }
    const int percent = std::atoi(text);
    if (percent < last_written_percent) // a new transfer starts
        last_written_percent = -1;
    if (last_written_percent < 0 || percent - last_written_percent >= PERCENT_STEP) {
        std::fprintf(out, "%s\n", text);
        last_written_percent = percent;
        pending_progress.clear();
    } else if (percent != last_written_percent) {
        pending_progress = text;
    }
}

// The last percentage of a transfer is written even when it is less than a step past the one
// before it.
void CONSOLE_OUTPUT::flush_pending_progress()
{
    if (!pending_progress.empty())
        std::fprintf(out, "%s\n", pending_progress.c_str());
    pending_progress.clear();
    last_written_percent = -1;
}

// Keeps the last percentage visible when the text that follows would start on its line.
void CONSOLE_OUTPUT::end_progress_line(const char *next_text)
{
    if (progress_line_open && next_text[0] != '\n')
        std::fputc('\n', out);
    progress_line_open = false;
}
