// Fonts: the 16-entry cache and its least-recently-used reuse, size limits, the face rule,
// metrics, and text drawn and measured with the same layout.
#include <gtest/gtest.h>

#include <string>

#include "tests/window/pixel_helpers.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0xFF000000;

// start_layer runs before each font test creates fonts.
class FontTest : public testing::Test {
protected:
    void SetUp() override { start_layer(); }
};

TEST_F(FontTest, SizesAreClampedIntoTheLimits)
{
    BV::FONT font("Arial", BV::FONT::BOLD, 12);
    // Without set_limits, sizes are clamped to 1..1000: 0.5 becomes 1 and 2000 becomes 1000.
    EXPECT_TRUE(font.select(BV::FONT::BOLD, 0.5));
    EXPECT_EQ(font.size(), 1.0);
    EXPECT_TRUE(font.select(BV::FONT::BOLD, 2000));
    EXPECT_EQ(font.size(), 1000.0);
    font.set_limits(8, 20);
    double size = 30;
    // With limits 8..20, select_cached clamps 30 to 20 and writes it back. It returns false
    // because no entry of that size is cached yet.
    EXPECT_FALSE(font.select_cached(BV::FONT::BOLD, size));
    EXPECT_EQ(size, 20.0);  // clamped and written back
    EXPECT_TRUE(font.select(BV::FONT::BOLD, 4));
    EXPECT_EQ(font.size(), 8.0);
}

TEST_F(FontTest, SeventeenthSizeRecyclesTheLeastRecentlySelected)
{
    BV::FONT font;
    font.set_face("Arial");
    // Sizes 1 to 16 fill the cache of CACHE_SIZE entries.
    for (int size = 1; size <= 16; ++size)
        ASSERT_TRUE(font.select(BV::FONT::REGULAR, size));
    // Touch size 1 again: size 2 becomes the least recently selected.
    double one = 1;
    ASSERT_TRUE(font.select_cached(BV::FONT::REGULAR, one));
    // Size 17 takes the slot of size 2, the least recently selected. Sizes 1 and 17 are then
    // cached, and size 2 is not.
    ASSERT_TRUE(font.select(BV::FONT::REGULAR, 17));
    double two = 2, seventeen = 17;
    EXPECT_FALSE(font.select_cached(BV::FONT::REGULAR, two));
    EXPECT_TRUE(font.select_cached(BV::FONT::REGULAR, one));
    EXPECT_TRUE(font.select_cached(BV::FONT::REGULAR, seventeen));
    int used = 0;
    // After the eviction every slot still holds a font.
    for (int i = 0; i < BV::FONT::CACHE_SIZE; ++i)
        used += font.entry(i).font() != nullptr;
    EXPECT_EQ(used, BV::FONT::CACHE_SIZE);
}

TEST_F(FontTest, SameFaceInOtherLetterCaseKeepsTheCache)
{
    BV::FONT font("Arial", BV::FONT::BOLD, 12);
    const GFX_FONT *selected = font.font();
    ASSERT_NE(selected, nullptr);
    // The face comparison ignores letter case, so "ARIAL" keeps cached entry 0 and the stored
    // spelling "Arial". A different face empties entry 0 and the current font.
    font.set_face("ARIAL");
    EXPECT_EQ(font.entry(0).font(), selected);
    EXPECT_STREQ(font.face(), "Arial");
    font.set_face("Courier New");
    EXPECT_EQ(font.entry(0).font(), nullptr);
    EXPECT_EQ(font.font(), nullptr);
}

TEST_F(FontTest, StyleAndSizeChangesKeepEachOther)
{
    BV::FONT font("Arial", BV::FONT::REGULAR, 12);
    // Changing style keeps the size, and changing size keeps the style.
    ASSERT_TRUE(font.set_style(BV::FONT::BOLD));
    ASSERT_TRUE(font.set_size(16));
    EXPECT_EQ(font.style(), BV::FONT::BOLD);
    EXPECT_EQ(font.size(), 16.0);
    ASSERT_TRUE(font.select(-1, 10));
    EXPECT_EQ(font.style(), BV::FONT::BOLD);  // -1 means bold
}

TEST_F(FontTest, MetricsFollowTheSize)
{
    BV::FONT font("Arial", BV::FONT::BOLD, 12);
    // em_height is the point size times 4/3: 12 gives 16 and 24 gives 32.
    EXPECT_EQ(font.em_height(), 16);  // 12 x 4/3 pixels
    EXPECT_EQ(font.nominal_size(), 12);
    EXPECT_GT(font.descent(), 0);
    EXPECT_LT(font.descent(), font.em_height() / 2);
    font.set_size(24);
    EXPECT_EQ(font.em_height(), 32);
    EXPECT_EQ(font.nominal_size(), 24);
}

TEST_F(FontTest, MeasuringCountsTrailingSpaces)
{
    BV::FONT font("Arial", BV::FONT::BOLD, 12);
    EXPECT_EQ(measure_text(font, ""), 0.0);
    EXPECT_GT(measure_text(font, " "), 0.0);
    EXPECT_GT(measure_text(font, "a "), measure_text(font, "a"));
    // Two characters measure twice one within half a pixel.
    EXPECT_NEAR(measure_text(font, "aa"), 2 * measure_text(font, "a"), 0.5);
    EXPECT_EQ(measure_text(static_cast<const GFX_FONT *>(nullptr), "text"), 0.0);
    // 3000 characters measure as 0, while 2000 are still measured.
    EXPECT_EQ(measure_text(font, std::string(3000, 'x').c_str()), 0.0);
    EXPECT_GT(measure_text(font, std::string(2000, 'x').c_str()), 0.0);
}

class TextTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        pane_ = new_window_pane(400, 60);
        fill(pane_, WHITE);
    }
    void TearDown() override { free_pane(pane_); }
    // Counts non-white pixels in columns x1..x2 across all 60 rows.
    int inked(int x1, int x2) const
    {
        return count_pixels(pane_->window, x1, 0, x2, 59, [](uint32_t p) { return p != WHITE; });
    }
    PANE *pane_ = nullptr;
};

TEST_F(TextTest, TextIsDrawnWithinItsMeasuredWidthBelowTheLayoutPoint)
{
    BV::FONT font("Arial", BV::FONT::BOLD, 12);
    draw_text(pane_, 10, 20, font, "Korvex", BLACK);
    // Rounds the measured width; the check that follows allows 2 pixels of slack to the right.
    const int width = static_cast<int>(measure_text(font, "Korvex") + 0.5);
    EXPECT_GT(inked(10, 10 + width), 50);
    EXPECT_EQ(inked(10 + width + 2, 399), 0);
    EXPECT_EQ(first_column_not(pane_->window, 0, 0, 9, 59, WHITE), -1);
    // The line box starts two pixels above y: nothing is drawn above it.
    EXPECT_EQ(count_pixels(pane_->window, 0, 0, 399, 17, [](uint32_t p) { return p != WHITE; }), 0);
    // Nothing is inked at or below row 20 + em_height, the bottom of the line box.
    EXPECT_EQ(count_pixels(pane_->window, 0, 20 + font.em_height(), 399, 59, [](uint32_t p) { return p != WHITE; }), 0);
}

TEST_F(TextTest, TooLongOrEmptyTextIsNotDrawn)
{
    BV::FONT font("Arial", BV::FONT::BOLD, 12);
    // Text of 3000 characters is dropped entirely, like the empty string.
    draw_text(pane_, 0, 10, font, std::string(3000, 'W').c_str(), BLACK);
    draw_text(pane_, 0, 10, font, "", BLACK);
    EXPECT_EQ(inked(0, 399), 0);
}

TEST_F(TextTest, FixedAdvancePutsEachCharacterInItsCell)
{
    BV::FONT font("Courier New", BV::FONT::BOLD, 11);
    // With an 8-pixel advance, the W after two spaces sits in the cell starting at 10 + 16 = 26,
    // so its first ink falls before 10 + 24 = 34.
    draw_text_fixed(pane_, 10, 20, 8, font, "  W", BLACK);
    const int first = first_column_not(pane_->window, 0, 0, 399, 59, WHITE);
    EXPECT_GE(first, 10 + 16);
    EXPECT_LT(first, 10 + 24);
    PANE *single = new_window_pane(400, 60);
    fill(single, WHITE);
    draw_char(single, 26, 20, font, 'W', BLACK);
    // Drawing the W alone at x=26 gives identical pixels across the compared 60x60 region.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(pixel_at(pane_->window, x, y), pixel_at(single->window, x, y)) << x << "," << y;
    free_pane(single);
}

}  // namespace
