/*
 * Checks the left-edge arithmetic of BV::aligned_left against a table, then draws into a real
 * window pane to see where draw_text_boxed and draw_text_aligned put their box and ink. The
 * drawing fixture starts the window layer once per suite and gives each test a fresh white 300 by
 * 60 pane. Pixels are read back after scaling by the window's scale, so the tests work in pane
 * units. Widths come from measure_text rounded to whole pixels.
 */
#include "framework/aligned_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "window/draw.h"
#include "window/osw.h"
#include "window/window.h"

namespace {

// The table fixes the rule. Without x, the text ends just before right (right - width). Without
// right, it starts at x. With both, it is centred with C truncation, e.g. {0, 9, 0}: (9 - 0 - 0 +
// 1) / 2 = 5.
TEST(AlignedText, LeftEdgeByWhatIsGiven)
{
    struct CASE {
        int32_t x, right, width, left;
    };
    const CASE cases[] = {
        {BV::NOT_GIVEN, 200, 50, 150},  // ends just before right
        {100, 200, 50, 125},            // 100 + (200 - 50 - 100 + 1) / 2
        {100, BV::NOT_GIVEN, 50, 100},
        {100, 140, 50, 96},             // (140 - 50 - 100 + 1) / 2 = -9 / 2 truncates to -4
        {0, 9, 0, 5},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(BV::aligned_left(c.x, c.right, c.width), c.left) << c.x << " " << c.right << " " << c.width;
}

class AlignedTextDrawing : public testing::Test {
protected:
    // Fonts need the window layer's toolkit application.
    static void SetUpTestSuite() { OSW::start(nullptr, "aligned_text_test", true, nullptr, nullptr); }

    void SetUp() override
    {
        pane = new_window_pane(300, 60);
        ASSERT_NE(pane, nullptr);
        fill(pane, WHITE);
    }
    void TearDown() override { free_pane(pane); }

    // read_pixel works in the window's own pixels, so pane coordinates are multiplied by the
    // window scale first.
    uint32_t pixel(int x, int y) const
    {
        return read_pixel(pane->window, static_cast<int32_t>(x * pane->window->scale),
                          static_cast<int32_t>(y * pane->window->scale));
    }

    static constexpr uint32_t WHITE = 0xFFFFFFFF;
    static constexpr uint32_t BOX = 0xFF0000FF;
    PANE *pane = nullptr;
    BV::FONT font{"Arial", BV::FONT::BOLD, 12};
};

TEST_F(AlignedTextDrawing, TheBoxCoversExactlyTheTextWidthAroundTheLine)
{
    const char *text = "Box";
    int width = static_cast<int>(std::lround(measure_text(font, text)));
    int half = font.em_height() / 2;
    BV::draw_text_boxed(pane, font, 0xFFFFFF00, BOX, BV::NOT_GIVEN, 200, 30, "%s", text);
    int left = 200 - width;
    EXPECT_EQ(pixel(left - 1, 30), WHITE);
    EXPECT_EQ(pixel(200, 30), WHITE);
    EXPECT_EQ(pixel(left, 30 - half), BOX);
    EXPECT_EQ(pixel(199, 30 + half), BOX);
    EXPECT_EQ(pixel(left, 30 + half + 1), WHITE);
    EXPECT_EQ(pixel(left, 30 - half - 1), WHITE);
}

// An empty text, boxed or aligned, must leave the area around the anchor untouched.
TEST_F(AlignedTextDrawing, AnEmptyTextDrawsNothing)
{
    BV::draw_text_boxed(pane, font, 0xFF000000, BOX, 100, BV::NOT_GIVEN, 30, "%s", "");
    BV::draw_text_aligned(pane, font, 0xFF000000, 100, 200, 30, "%s", "");
    for (int x = 95; x < 106; ++x)
        for (int y = 20; y < 41; ++y)
            ASSERT_EQ(pixel(x, y), WHITE) << x << "," << y;
}

TEST_F(AlignedTextDrawing, TextIsDrawnWhereItIsAligned)
{
    BV::draw_text_aligned(pane, font, 0xFF000000, 100, 200, 30, "%s", "MMMM");
    int width = static_cast<int>(std::lround(measure_text(font, "MMMM")));
    // The same centring formula as aligned_left. The ink checks allow two columns of slack on each
    // side of the measured width.
    int left = 100 + (200 - width - 100 + 1) / 2;
    auto column_has_ink = [&](int x) {
        for (int y = 0; y < 60; ++y)
            if (pixel(x, y) != WHITE)
                return true;
        return false;
    };
    bool ink_inside = false;
    for (int x = left; x < left + width; ++x)
        ink_inside = ink_inside || column_has_ink(x);
    EXPECT_TRUE(ink_inside);
    for (int x = 0; x < left - 2; ++x)
        EXPECT_FALSE(column_has_ink(x)) << x;
    for (int x = left + width + 2; x < 300; ++x)
        EXPECT_FALSE(column_has_ink(x)) << x;
}

}  // namespace
