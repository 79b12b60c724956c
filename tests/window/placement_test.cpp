// The placement text: what is accepted, and formatting back to the same line.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "window/placement.h"

namespace {

// A placement line and its verdict; show and the rectangle are compared only for accepted lines.
struct PLACEMENT_CASE {
    const char *text;
    bool accepted;
    int show;
    long left, top, right, bottom;
};

TEST(PlacementText, AcceptsRestorableShowCommandsOnly)
{
    // Lines hold a hex value, the show command, two coordinate pairs and a four-number rectangle;
    // show commands 1, 3, 4, 5, 8 and 9 pass, while 0 and 2 fail, as do an empty line, a rectangle
    // of three numbers and text that is not a placement.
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
        // parse reports acceptance; a rejected line has no fields to check.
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
    // This rejected line would set left to 1, so left still reading 345, the value DEFAULT_TEXT
    // gave, shows the record was left untouched.
    EXPECT_FALSE(placement.parse("0x0, 2, (0,0), (0,0), (1,2,3,4)"));
    EXPECT_EQ(placement.left, 345);
    // A null text is rejected too.
    EXPECT_FALSE(placement.parse(nullptr));
}

TEST(PlacementText, FormatsBackToTheSameLine)
{
    // The uppercase hex in 0xFF and the negative numbers must come back character for character.
    const char *texts[] = {PLACEMENT::DEFAULT_TEXT, "0x2, 3, (-1,-1), (-8,-8), (10,20,810,620)",
                           "0xFF, 9, (5,6), (7,8), (-100,-50,700,550)"};
    for (const char *text : texts) {
        PLACEMENT placement;
        ASSERT_TRUE(placement.parse(text)) << text;
        // The buffer starts zeroed and has OSW::PLACEMENT_TEXT_SIZE bytes.
        std::array<char, OSW::PLACEMENT_TEXT_SIZE> formatted{};
        placement.format(formatted.data(), static_cast<int>(formatted.size()));
        EXPECT_STREQ(formatted.data(), text);
    }
}

// A saved normal rectangle and where bring_into must leave it, both as (left, top) and (right,
// bottom) in screen coordinates.
struct BRING_CASE {
    const char *what;
    long left, top, right, bottom;        // the saved normal rectangle
    long to_left, to_top, to_right, to_bottom;
};

TEST(PlacementOnScreen, AWindowOffEveryScreenIsBroughtIntoTheNearest)
{
    // A 1280x1024 screen with a panel at its top, and a second 1024x768 screen to its right.
    const std::vector<OSW::AREA> screens = {{0, 30, 1280, 994}, {1280, 0, 1024, 768}};
    // Areas are left, top, width, height: the first covers x 0..1280 and y 30..1024, the second x
    // 1280..2304 and y 0..768. A rectangle off every area moves into the nearest and keeps its
    // size where it fits: "far beyond both", 822 x 628, is pushed against the second area's
    // corner, with left 2304 - 822 = 1482 and top 768 - 628 = 140; "below the first" rises to top
    // 1024 - 628 = 396; "mostly on the second" shifts 80 right; a rectangle 1250 tall against 768
    // is cut to 0..768.
    const BRING_CASE cases[] = {
        {"inside stays", 100, 100, 900, 700, 100, 100, 900, 700},
        {"far beyond both", 3000, 3000, 3822, 3628, 1482, 140, 2304, 768},
        {"below the first", 345, 900, 1167, 1528, 345, 396, 1167, 1024},
        {"above the panel", 10, 0, 810, 600, 10, 30, 810, 630},
        {"mostly on the second", 1200, 100, 2000, 700, 1280, 100, 2080, 700},
        {"taller than the screen", 1400, -50, 2000, 1200, 1400, 0, 2000, 768},
        {"left of everything", -2000, 200, -1200, 800, 0, 200, 800, 800},
    };
    for (const BRING_CASE &c : cases) {
        PLACEMENT placement;
        placement.left = c.left, placement.top = c.top, placement.right = c.right, placement.bottom = c.bottom;
        const bool changed = placement.bring_into(screens);
        // changed is true exactly when some edge moved, so it is false for "inside stays".
        EXPECT_EQ(changed, c.left != c.to_left || c.top != c.to_top || c.right != c.to_right ||
                               c.bottom != c.to_bottom) << c.what;
        EXPECT_EQ(placement.left, c.to_left) << c.what;
        EXPECT_EQ(placement.top, c.to_top) << c.what;
        EXPECT_EQ(placement.right, c.to_right) << c.what;
        EXPECT_EQ(placement.bottom, c.to_bottom) << c.what;
    }
    PLACEMENT nowhere;
    nowhere.left = 5, nowhere.top = 5, nowhere.right = 50, nowhere.bottom = 50;
    // With no screens there is nowhere to move to, so the result is false and the rectangle is
    // kept.
    EXPECT_FALSE(nowhere.bring_into({}));
    EXPECT_EQ(nowhere.right, 50);
}

}  // namespace
