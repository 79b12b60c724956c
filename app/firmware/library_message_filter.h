// LIBRARY_MESSAGE_FILTER: decides which texts of a bootloader library reach the console.
//
// Completion notices and percentage lines (level 3 and up) never show: the byte counter shows
// progress instead. The blank line that follows a completion notice, the echo of the
// bootloader entry command and the instrument's raw answers are hidden too. A "Programming
// bank ... " line that waits for its "Done" gets its own line break and the "Done" is dropped.
// The two flags live as long as the filter, so they carry over from one library call to the
// next, as the libraries' line structure does.
#pragma once

#include <optional>
#include <string>

class LIBRARY_MESSAGE_FILTER {
public:
    static constexpr size_t TEXT_LENGTH = 255;

    // The console text for one library message, or nothing when it is not shown.
    std::optional<std::string> filter(int level, const char *text);

private:
    bool completion_seen_ = false;
    bool bank_line_open_ = false;
};
