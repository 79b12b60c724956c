/*
 * Tests SRC message handling. Messages of level 7 and up become last_error. A source without a
 * parent prints to stdout at or above its threshold. Trailing white space is trimmed, and a child
 * takes its parent's level and name prefix. The COM-port and socket error-text helpers are also
 * checked. CAPTURE overrides output to keep the last level and text it was given.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "util/src.h"

namespace {

struct CAPTURE : SRC {
    using SRC::SRC;
    std::string text;
    int level = -1;
    bool output(SRC *, int message_level, const char *message_text) override
    {
        level = message_level;
        text = message_text;
        return true;
    }
};

// A level 6 message leaves last_error empty; the level 7 one sets it to the formatted text.
TEST(Src, LastErrorChangesOnlyFromLevelSevenUp)
{
    CAPTURE source("Probe", 9);
    source.message(6, "warning %d", 1);
    EXPECT_STREQ(source.last_error(), "");
    source.message(7, "error %d", 2);
    EXPECT_STREQ(source.last_error(), "error 2");
    EXPECT_EQ(source.text, "error 2");
}

TEST(Src, WithoutParentPrintsAtOrAboveThreshold)
{
    // Built without a level, this source prints level 5 and drops level 4. A newline is added
    // after the text.
    SRC source("Plain");
    testing::internal::CaptureStdout();
    source.message(5, "shown");
    source.message(4, "hidden");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
}

TEST(Src, TrailingWhiteSpaceTrimmedButFirstCharacterKept)
{
    CAPTURE source;
    // Three spaces become one: trimming stops at the first character.
    source.message(5, "   ");
    EXPECT_EQ(source.text, " ");
    source.message(5, "text \r\n\t ");
    EXPECT_EQ(source.text, "text");
}

TEST(Src, ParentReceivesMessagesAndPrefixesName)
{
    CAPTURE parent("BV", 3);
    SRC child("Temp");
    // Joining the parent copies its level (3) and prefixes its name with "::". An unnamed parent
    // leaves the child's name unprefixed.
    child.set_parent(&parent, true);
    EXPECT_STREQ(child.name(), "BV::Temp");
    EXPECT_EQ(child.level(), 3);
    child.message(5, "hello");
    EXPECT_EQ(parent.text, "hello");

    CAPTURE unnamed("");
    SRC other("Temp");
    other.set_parent(&unnamed, true);
    EXPECT_STREQ(other.name(), "Temp");
}

TEST(Src, ErrorTexts)
{
    EXPECT_STREQ(comport_error_text(999999), "Hosed");
    EXPECT_STRNE(comport_error_text(2), "Hosed");
    char buffer[64];
    socket_error_text(999999, buffer, sizeof buffer);
    // An unknown code is shown as eight hex digits: 999999 is 0x000F423F.
    EXPECT_STREQ(buffer, "Unspecified error (0x000F423F)");
    // An 8-byte buffer takes 7 characters plus the terminator.
    socket_error_text(111, buffer, 8);
    EXPECT_EQ(std::strlen(buffer), 7u);
}

} // namespace
