// Which bootloader library messages reach the console, and how.
#include <gtest/gtest.h>

#include "app/firmware/library_message_filter.h"

namespace {

struct STEP {
    int level;
    const char *text;
    const char *shown; // null: hidden
};

// Plays every step through one LIBRARY_MESSAGE_FILTER in order, so a step's result can depend on
// earlier steps; a shown step whose call returns nothing compares "<hidden>" against the expected
// text, so the failure names what happened.
void play(const std::vector<STEP> &steps)
{
    LIBRARY_MESSAGE_FILTER filter;
    for (const STEP &step : steps) {
        std::optional<std::string> shown = filter.filter(step.level, step.text);
        if (step.shown == nullptr)
            EXPECT_FALSE(shown.has_value()) << step.text;
        else
            EXPECT_EQ(shown.value_or("<hidden>"), step.shown) << step.text;
    }
}

TEST(LibraryMessageFilter, CompletionNoticesAndTheirBlankLineAreHidden)
{
    // As expected here, after a completion notice (level 3) or a progress line (level 4), the next
    // text that starts with a newline is hidden once, and a later one is shown again.
    play({{2, "Erasing\r\n", "Erasing\r\n"},
          {3, "Erase complete\r\n", nullptr},
          {2, "\nafter completion", nullptr},
          {2, "\nnext", "\nnext"},
          {3, "Write complete\r\n", nullptr},
          {4, " 50%\r", nullptr},
          {2, "\nafter progress", "\nafter progress"},
          {3, "progress without the word", nullptr},
          {2, "\nshown again", "\nshown again"}});
}

TEST(LibraryMessageFilter, BootloaderEntryAndAnswersAreHidden)
{
    // The ISP entry text is hidden whatever its case, and so is a level 1 answer, but a level 1
    // failure text passes unchanged.
    play({{2, "Sending SYST:ISP\r\n", nullptr}, {2, "sending syst:isp", nullptr}, {1, "Answer: 0x79", nullptr},
          {1, "Write failed at 0x08000100\r\n", "Write failed at 0x08000100\r\n"}});
}

TEST(LibraryMessageFilter, SynchronizingIsAFixedText)
{
    play({{2, "Synchronizing with bootloader at 115200 baud...\r\n", "Synchronizing... "},
          {2, "SYNCHRONIZING", "Synchronizing... "}});
}

TEST(LibraryMessageFilter, BankLineGetsABreakAndItsDoneIsDropped)
{
    // Only the first "done" after a bank line is dropped, and the bank line gets its own line
    // break.
    play({{2, "Programming bank 0 ", "Programming bank 0 \n"},
          {2, "done\n", nullptr},
          {2, "Done\n", "Done\n"}, // the bank line is closed now
          {2, "Programming bank 1", "Programming bank 1"}});
}

TEST(LibraryMessageFilter, LongTextsAreCutAndPercentSignsKept)
{
    // A 400-byte text comes back as 255 bytes, "%d" comes back as it is rather than formatted, and
    // a null text is hidden.
    LIBRARY_MESSAGE_FILTER filter;
    std::string text(400, 'x');
    EXPECT_EQ(filter.filter(2, text.c_str())->size(), 255u);
    EXPECT_EQ(*filter.filter(1, "50%d done"), "50%d done");
    EXPECT_FALSE(filter.filter(2, nullptr).has_value());
}

} // namespace
