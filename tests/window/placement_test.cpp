// The placement text: what is accepted, and formatting back to the same line.
#include <gtest/gtest.h>

#include <array>

#include "window/placement.h"

namespace {

struct PLACEMENT_CASE {
    const char *text;
    bool accepted;
    int show;
    long left, top, right, bottom;
};

TEST(PlacementText, AcceptsRestorableShowCommandsOnly)
{
    const PLACEMENT_CASE cases[] = {
        {"0x0, 1, (-1,-1), (-1,-1), (345,353,1167,981)", true, 1, 345, 353, 1167, 981},
        {"0x2, 3, (-1,-1), (-8,-8), (10,20,810,620)", true, 3, 10, 20, 810, 620},
        {"0x0, 4, (0,0), (0,0), (-100,-50,700,550)", true, 4, -100, -50, 700, 550},
        {"0x0, 5, (0,0), (0,0), (1,2,3,4)", true, 5, 1, 2, 3, 4},
        {"0x0, 8, (0,0), (0,0), (1,2,3,4)", true, 8, 1, 2, 3, 4},
        {"0x0, 9, (0,0), (0,0), (1,2,3,4)", true, 9, 1, 2, 3, 4},
        {"0x0, 2, (-1,-1), (-1,-1), (345,353,1167,981)", false, 0, 0, 0, 0, 0},  // minimised
        {"0x0, 0, (-1,-1), (-1,-1), (345,353,1167,981)", false, 0, 0, 0, 0, 0},  // hidden
        {"", false, 0, 0, 0, 0, 0},
        {"0x0, 1, (-1,-1), (-1,-1), (345,353,1167)", false, 0, 0, 0, 0, 0},
        {"garbage", false, 0, 0, 0, 0, 0},
    };
    for (const PLACEMENT_CASE &c : cases) {
        PLACEMENT placement;
        EXPECT_EQ(placement.parse(c.text), c.accepted) << c.text;
        if (!c.accepted)
            continue;
        EXPECT_EQ(placement.show, c.show) << c.text;
        EXPECT_EQ(placement.left, c.left) << c.text;
        EXPECT_EQ(placement.top, c.top) << c.text;
        EXPECT_EQ(placement.right, c.right) << c.text;
        EXPECT_EQ(placement.bottom, c.bottom) << c.text;
    }
}

TEST(PlacementText, RejectedTextLeavesTheRecordAlone)
{
    PLACEMENT placement;
    ASSERT_TRUE(placement.parse(PLACEMENT::DEFAULT_TEXT));
    EXPECT_FALSE(placement.parse("0x0, 2, (0,0), (0,0), (1,2,3,4)"));
    EXPECT_EQ(placement.left, 345);
    EXPECT_FALSE(placement.parse(nullptr));
}

TEST(PlacementText, FormatsBackToTheSameLine)
{
    const char *texts[] = {PLACEMENT::DEFAULT_TEXT, "0x2, 3, (-1,-1), (-8,-8), (10,20,810,620)",
                           "0xFF, 9, (5,6), (7,8), (-100,-50,700,550)"};
    for (const char *text : texts) {
        PLACEMENT placement;
        ASSERT_TRUE(placement.parse(text)) << text;
        std::array<char, OSW::PLACEMENT_TEXT_SIZE> formatted{};
        placement.format(formatted.data(), static_cast<int>(formatted.size()));
        EXPECT_STREQ(formatted.data(), text);
    }
}

}  // namespace
