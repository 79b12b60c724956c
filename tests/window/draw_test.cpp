// Primitive pixels read back: blending, the clear case, clipping, gradients, rounded corners,
// the hatch, outlines and lines.
#include <gtest/gtest.h>

#include "tests/window/pixel_helpers.h"

namespace {

// Colours are 0xAARRGGBB, with alpha in the top byte.
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t BLUE = 0xFF0000FF;

class DrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        // start_layer runs before any pane is made, and each test starts from a 120x80 white pane.
        start_layer();
        pane_ = new_window_pane(120, 80);
        fill(pane_, WHITE);
    }
    void TearDown() override { free_pane(pane_); }
    WINDOW *surface() const { return pane_->window; }
    PANE *pane_ = nullptr;
};

TEST_F(DrawTest, FillBlendsByAlphaAndOpaqueFillReplaces)
{
    fill(pane_, 0x80FF0000);
    // Red at alpha 0x80 over white leaves green and blue at about half, 0x7F, within 1 per
    // channel.
    EXPECT_LE(channel_distance(pixel_at(surface(), 60, 40), 0xFFFF7F7F), 1);
    fill(pane_, RED);
    EXPECT_EQ(pixel_at(surface(), 0, 0), RED);
    EXPECT_EQ(pixel_at(surface(), 119, 79), RED);
}

TEST_F(DrawTest, WholePaneClearSetsTheColourExactly)
{
    fill(pane_, 0xFF102030);
    // An opaque fill of the whole pane sets all 120 x 80 = 9600 pixels to the exact value.
    EXPECT_EQ(count_pixels(surface(), 0, 0, 119, 79, [](uint32_t p) { return p == 0xFF102030; }), 120 * 80);
    // A translucent colour over the whole pane blends; it does not clear.
    fill(pane_, 0x00FFFFFF);
    EXPECT_EQ(pixel_at(surface(), 5, 5), 0xFF102030u);
}

TEST_F(DrawTest, FillRectCoversTheInclusiveRectangleOnly)
{
    // Corners are inclusive: columns 10..19 by rows 20..29 give 10 x 10 = 100 pixels.
    fill_rect(pane_, 10, 20, 19, 29, BLUE);
    EXPECT_EQ(count_pixels(surface(), 0, 0, 119, 79, [](uint32_t p) { return p == BLUE; }), 100);
    EXPECT_EQ(pixel_at(surface(), 10, 20), BLUE);
    EXPECT_EQ(pixel_at(surface(), 19, 29), BLUE);
    EXPECT_EQ(pixel_at(surface(), 20, 29), WHITE);
    // A rectangle given right to left covers nothing.
    fill_rect(pane_, 50, 50, 40, 60, RED);
    // The reversed rectangle also draws nothing through the rounded fill and the outline.
    fill_rounded_rect(pane_, 50, 50, 40, 60, 8, RED, RED);
    draw_rect(pane_, 50, 50, 40, 60, PEN{RED, 1.0f});
    EXPECT_EQ(count_pixels(surface(), 0, 0, 119, 79, [](uint32_t p) { return p == RED; }), 0);
}

TEST_F(DrawTest, DrawingIsClippedToThePaneOrItsClipPane)
{
    PANE *child = sub_pane(pane_, 10, 10, 29, 29);
    fill_rect(child, -50, -50, 500, 500, BLUE);
    // The child spans 10..29 on both axes, so the oversized rectangle is clipped to 20 x 20 = 400
    // pixels.
    EXPECT_EQ(count_pixels(surface(), 0, 0, 119, 79, [](uint32_t p) { return p == BLUE; }), 400);

    fill(pane_, WHITE);
    PANE *clip = sub_pane(pane_, 15, 15, 19, 19);
    child->clip = clip;
    fill(child, RED);
    line(child, 0, 0, 19, 19, RED);
    // With the clip pane at 15..19, both the fill and the diagonal line stay inside 5 x 5 = 25
    // pixels.
    EXPECT_EQ(count_pixels(surface(), 0, 0, 119, 79, [](uint32_t p) { return p != WHITE; }), 25);
    EXPECT_EQ(pixel_at(surface(), 15, 15), RED);
    child->clip = nullptr;
    free_pane(clip);
    free_pane(child);
}

TEST_F(DrawTest, GradientRunsFromTopColourToBottomColour)
{
    fill_gradient(pane_, 0xFF050714, 0xFF8F9EE4);
    EXPECT_LE(channel_distance(pixel_at(surface(), 50, 0), 0xFF050714), 2);
    EXPECT_LE(channel_distance(pixel_at(surface(), 50, 79), 0xFF8F9EE4), 2);
    const uint32_t middle = pixel_at(surface(), 50, 40);
    // Row 40 of 80 is about halfway: 0x05 to 0x8F gives 0x4A, 0x07 to 0x9E gives 0x52, and 0x14 to
    // 0xE4 gives 0x7C.
    EXPECT_LE(channel_distance(middle, 0xFF4A527C), 3);
    // Rows are uniform: the gradient is vertical.
    EXPECT_EQ(pixel_at(surface(), 0, 40), middle);
    EXPECT_EQ(pixel_at(surface(), 119, 40), middle);

    // A gradient whose two ends are the same colour paints every pixel exactly that colour.
    fill_gradient_rect(pane_, 0, 0, 9, 9, BLUE, BLUE);
    EXPECT_EQ(count_pixels(surface(), 0, 0, 9, 9, [](uint32_t p) { return p == BLUE; }), 100);
}

TEST_F(DrawTest, RoundedRectangleLeavesTheCornersOut)
{
    // This is a 50 x 30 rectangle with corner size 16. Its four corner pixels stay white, and its
    // centre is red.
    fill_rounded_rect(pane_, 10, 10, 59, 39, 16, RED, RED);
    EXPECT_EQ(pixel_at(surface(), 10, 10), WHITE);
    EXPECT_EQ(pixel_at(surface(), 59, 39), WHITE);
    EXPECT_EQ(pixel_at(surface(), 59, 10), WHITE);
    EXPECT_EQ(pixel_at(surface(), 10, 39), WHITE);
    EXPECT_EQ(pixel_at(surface(), 35, 25), RED);
    // The straight edges are full: the middle of each side is painted.
    EXPECT_EQ(pixel_at(surface(), 35, 10), RED);
    EXPECT_EQ(pixel_at(surface(), 10, 25), RED);
    EXPECT_EQ(pixel_at(surface(), 59, 25), RED);
    EXPECT_EQ(pixel_at(surface(), 35, 39), RED);
    EXPECT_EQ(pixel_at(surface(), 60, 25), WHITE);

    fill_rounded_rect(pane_, 70, 10, 79, 19, 1, BLUE, BLUE);
    EXPECT_EQ(pixel_at(surface(), 70, 10), BLUE);  // corner <= 1 is a plain rectangle
}

TEST_F(DrawTest, HatchCoversAboutOneFifthAndIsAnchoredAtTheRectangle)
{
    const BRUSH hatch{BRUSH::STYLE::HATCH_20, BLUE, WHITE};
    fill_brush_rect(pane_, 0, 0, 63, 63, hatch);
    const int covered = count_pixels(surface(), 0, 0, 63, 63, [](uint32_t p) { return p == BLUE; });
    // 18% to 22% of 64 x 64 = 4096 pixels is 737 to 901 covered pixels.
    EXPECT_GE(covered, 64 * 64 * 18 / 100);
    EXPECT_LE(covered, 64 * 64 * 22 / 100);
    fill_brush_rect(pane_, 67, 3, 74, 10, hatch);
    // The 8x8 block at 67,3 must match the block at 0,0, so the pattern starts at each rectangle's
    // top-left corner and not at the pane's origin.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel_at(surface(), 67 + x, 3 + y), pixel_at(surface(), x, y)) << x << "," << y;
}

TEST_F(DrawTest, OutlineAndLinesIncludeTheirEnds)
{
    draw_rect(pane_, 10, 10, 19, 14, PEN{RED, 1.0f});
    // The outline is 10 wide and 5 tall: two rows of 10 plus two side columns of the 3 rows
    // between them make 26 pixels.
    EXPECT_EQ(count_pixels(surface(), 0, 0, 119, 79, [](uint32_t p) { return p == RED; }), 2 * 10 + 2 * 3);
    EXPECT_EQ(pixel_at(surface(), 15, 12), WHITE);
    EXPECT_EQ(pixel_at(surface(), 19, 14), RED);

    fill(pane_, WHITE);
    line(pane_, 30, 40, 39, 40, BLUE);
    // A horizontal line from x=30 to x=39 paints both ends, 10 pixels in all.
    EXPECT_EQ(count_pixels(surface(), 0, 0, 119, 79, [](uint32_t p) { return p == BLUE; }), 10);
    EXPECT_EQ(pixel_at(surface(), 30, 40), BLUE);
    EXPECT_EQ(pixel_at(surface(), 39, 40), BLUE);

    fill(pane_, WHITE);
    // outline_colour paints the pane's border pixels and leaves the inside, such as 1,1,
    // untouched.
    outline_colour(pane_, RED);
    EXPECT_EQ(pixel_at(surface(), 0, 0), RED);
    EXPECT_EQ(pixel_at(surface(), 119, 79), RED);
    EXPECT_EQ(pixel_at(surface(), 1, 1), WHITE);
}

}  // namespace
