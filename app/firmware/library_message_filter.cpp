/*
 * Decides one library message at a time, carrying two flags between calls. A completion notice at
 * level 3 or higher hides the next text if that text starts with '\n'. A bank line waits for its
 * "Done", which is then dropped.
 */
#include "app/firmware/library_message_filter.h"

#include <cstring>

#include "util/text_match.h"

std::optional<std::string> LIBRARY_MESSAGE_FILTER::filter(int level, const char *text)
{
    if (text == nullptr)
        return std::nullopt;
    if (level >= 3) {
        // Any text at level 3 or higher sets or clears the flag, so only a '\n' text that directly
        // follows a completion notice is hidden.
        completion_seen_ = std::strstr(text, "complete") != nullptr;
        return std::nullopt;
    }
    if (completion_seen_ && text[0] == '\n') {
        completion_seen_ = false;
        return std::nullopt;
    }
    if (contains_nocase(text, "syst:isp") || contains_nocase(text, "answer"))
        return std::nullopt;
    std::string copy = cut_text(text, TEXT_LENGTH);
    // A bank line ending in a space gets its newline here and opens the wait; an exact "Done\n",
    // in any case, then closes the wait and is dropped.
    if (contains_nocase(copy, "Programming bank") && !copy.empty() && copy.back() == ' ') {
        bank_line_open_ = true;
        copy += '\n';
    }
    if (bank_line_open_ && equals_nocase(copy, "Done\n")) {
        bank_line_open_ = false;
        return std::nullopt;
    }
    if (contains_nocase(copy, "Synchronizing"))
        return std::string("Synchronizing... ");
    return copy;
}
