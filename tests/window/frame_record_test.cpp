// Drawing is kept back until pixels are needed and a frame that repeats the last one is
// dropped once drawing it again is known to change nothing: what a surface reads back must be
// exactly what immediate drawing gives.
#include <gtest/gtest.h>

#include "tests/window/pixel_helpers.h"
#include "window/draw.h"
#include "window/font.h"
#include "window/hsvg.h"

namespace {

class FrameRecordTest : public testing::Test {
protected:
    void SetUp() override
    {
        start_layer();
        pane_ = new_window_pane(64, 32);
        fill(pane_, 0xFFFFFFFF);
    }
    void TearDown() override { free_pane(pane_); }
    PANE *pane_ = nullptr;
};

// A translucent fill drawn again on its own result darkens the pixels each time, until they
// settle; every frame read back must show the darkening, and the settled value must stay.
TEST_F(FrameRecordTest, RepeatedBlendingFrameKeepsAccumulating)
{
    uint32_t previous = pixel_at(pane_->window, 5, 5);
    int changes = 0;
    for (int frame = 0; frame < 120; ++frame) {
        fill_rect(pane_, 0, 0, 20, 20, 0x40000000);
        const uint32_t now = pixel_at(pane_->window, 5, 5);
        EXPECT_LE(now & 0xFF, previous & 0xFF) << "frame " << frame;
        if (now != previous)
            ++changes;
        previous = now;
    }
    EXPECT_GT(changes, 5);
    EXPECT_EQ(pixel_at(pane_->window, 30, 5), 0xFFFFFFFFu);  // outside the fill
    // The same on a second surface drawn at once each frame gives the same pixels.
    PANE *other = new_window_pane(64, 32);
    fill(other, 0xFFFFFFFF);
    for (int frame = 0; frame < 120; ++frame) {
        fill_rect(other, 0, 0, 20, 20, 0x40000000);
        (void)pixel_at(other->window, 0, 0);
    }
    EXPECT_EQ(pixel_at(other->window, 5, 5), previous);
    free_pane(other);
}

// Frames that repeat, then change in one value: the change shows at once and the repeated
// frame after it draws again.
TEST_F(FrameRecordTest, ChangedFrameIsDrawnAfterSkippedRepeats)
{
    const auto frame = [&](uint32_t colour) {
        fill(pane_, 0xFF000000);
        fill_rect(pane_, 10, 10, 19, 19, colour);
        return pixel_at(pane_->window, 15, 15);
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frame(0xFFFF0000), 0xFFFF0000u);
    EXPECT_EQ(frame(0xFF00FF00), 0xFF00FF00u);
    EXPECT_EQ(frame(0xFF00FF00), 0xFF00FF00u);
    EXPECT_EQ(frame(0xFFFF0000), 0xFFFF0000u);
    // A frame that draws nothing leaves the pixels as they are.
    EXPECT_EQ(pixel_at(pane_->window, 15, 15), 0xFFFF0000u);
}

// A font made again (possibly at the same address) with another size is another font: the
// text must be drawn with it, not taken for the last frame's.
TEST_F(FrameRecordTest, FontMadeAgainIsNotTakenForTheOldOne)
{
    BV::FONT font;
    const auto inked = [&](double size) {
        font.set("DejaVu Sans", BV::FONT::REGULAR, size);
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            fill(pane_, 0xFFFFFFFF);
            draw_text(pane_, 2, 2, font, "WWW", 0xFF000000);
            count = count_pixels(pane_->window, 0, 0, 63, 31, [](uint32_t p) { return (p & 0xFF) < 0x80; });
        }
        return count;
    };
    const int small = inked(6);
    const int large = inked(14);
    EXPECT_GT(large, small);
    EXPECT_EQ(inked(6), small);
}

// An image drawn, then replaced by another before the pixels are read: the frame shows what
// was drawn when it was drawn.
TEST_F(FrameRecordTest, ImageReplacedBeforeReadingShowsTheDrawnOne)
{
    const char *red = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                      "<rect width='10' height='10' fill='#ff0000'/></svg>";
    const char *blue = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                       "<rect width='10' height='10' fill='#0000ff'/></svg>";
    HSVG image;
    ASSERT_TRUE(image.parse(red));
    fill(pane_, 0xFFFFFFFF);
    image.draw(pane_, 20, 16, 1, 1, 0, SVG_RASTERIZER::FILL);
    ASSERT_TRUE(image.parse(blue));
    EXPECT_EQ(pixel_at(pane_->window, 20, 16), 0xFFFF0000u);
    for (int i = 0; i < 3; ++i) {
        fill(pane_, 0xFFFFFFFF);
        image.draw(pane_, 20, 16, 1, 1, 0, SVG_RASTERIZER::FILL);
        EXPECT_EQ(pixel_at(pane_->window, 20, 16), 0xFF0000FFu);
    }
}

}  // namespace
