// Calls SERFLASH_ProgramArgs with callbacks that record everything the library reports.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct SERFLASH_MESSAGE {
    int level = 0;
    std::string text;
    bool operator==(const SERFLASH_MESSAGE &other) const = default;
};
void PrintTo(const SERFLASH_MESSAGE &message, std::ostream *out);

struct SERFLASH_CALL {
    int result = -1;
    std::vector<SERFLASH_MESSAGE> messages; // the file-time line of the summary reads "(TIME)\n"
    std::vector<int> exit_codes;
    int blocks = 0; // block callbacks, each checked to carry 255

    // The messages without the version line and without the percentage lines.
    std::vector<SERFLASH_MESSAGE> narration() const;
    std::vector<std::string> progress() const;
};

// Arguments 1 onward (argument 0, never read, is added).
SERFLASH_CALL call_serflash(const std::vector<std::string> &arguments);
SERFLASH_CALL call_serflash_raw(int argc, const char *const argv[]);

// The data files of these tests.
std::string serflash_data(const std::string &name);
