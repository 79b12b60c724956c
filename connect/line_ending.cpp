/*
 * Maps the "eol" option text onto the ending sent after each line.
 */
#include "connect/line_ending.h"

#include "util/text_match.h"

namespace {

struct ENDING {
    const char *name;
    const char *text;
};

constexpr ENDING ENDINGS[] = {{"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}};

} // namespace

bool LINE_ENDING::set(const char *option)
{
    // Resetting first means an empty or unknown option never keeps an earlier choice; "LF" in any
    // letter case gives "\n" and marks it chosen.
    text_ = "\r\n";
    chosen_ = false;
    if (option == nullptr || option[0] == 0)
        return true;
    for (const ENDING &ending : ENDINGS) {
        if (equals_nocase(option, ending.name)) {
            text_ = ending.text;
            chosen_ = true;
            return true;
        }
    }
    return false;
}
