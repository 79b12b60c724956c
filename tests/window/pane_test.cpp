// Pane arithmetic: every operation keeps x2 >= x1, y2 >= y1 and clamps children into parents.
#include <gtest/gtest.h>

#include "tests/window/pixel_helpers.h"

namespace {

// One row of a clamping table: x1..y2 go to sub_pane or derive_pane, and left..bottom are the
// inclusive corners the pane must end with, so its width is right - left + 1.
struct RECT_CASE {
    const char *name;
    int x1, y1, x2, y2;               // arguments, relative to the parent
    int left, top, right, bottom;     // expected, in surface coordinates
};

class PaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        // start_layer does its work only on the first call of the process, so every test can call
        // it before making surfaces.
        start_layer();
        surface_ = new_window_pane(300, 200);
        // A 100 x 50 parent at (10, 20).
        parent_ = sub_pane(surface_, 10, 20, 109, 69);
    }
    void TearDown() override
    {
        // parent_ is a sub pane sharing surface_'s window, so it is freed before the surface.
        free_pane(parent_);
        free_pane(surface_);
    }
    PANE *surface_ = nullptr;
    PANE *parent_ = nullptr;
};

TEST_F(PaneTest, SubPaneIsClampedIntoItsParent)
{
    // Arguments are shifted by the parent's corner (10, 20) and clamped to x 10..109 and y 20..69;
    // in "right before left" x1 becomes 10 + 30 = 40, and x2 = 20 is pulled up to it, leaving one
    // column.
    const RECT_CASE cases[] = {
        {"inside", 5, 5, 14, 9, 15, 25, 24, 29},
        {"larger than the parent", -5, -5, 1000, 1000, 10, 20, 109, 69},
        {"right before left", 30, 10, 20, 40, 40, 30, 40, 60},
        {"bottom before top", 0, 30, 99, 10, 10, 50, 109, 50},
        {"beyond the right edge", 150, 0, 200, 49, 109, 20, 109, 69},
        {"before the left edge", -50, 0, -10, 49, 10, 20, 10, 69},
    };
    for (const RECT_CASE &c : cases) {
        PANE *pane = sub_pane(parent_, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(pane->x1, c.left) << c.name;
        EXPECT_EQ(pane->y1, c.top) << c.name;
        EXPECT_EQ(pane->x2, c.right) << c.name;
        EXPECT_EQ(pane->y2, c.bottom) << c.name;
        EXPECT_EQ(pane->width, c.right - c.left + 1) << c.name;
        EXPECT_EQ(pane->height, c.bottom - c.top + 1) << c.name;
        // A sub pane draws into its parent's window without owning it and starts with no clip.
        EXPECT_EQ(pane->window, parent_->window) << c.name;
        EXPECT_EQ(pane->clip, nullptr) << c.name;
        EXPECT_EQ(pane->owns_window, 0) << c.name;
        free_pane(pane);
    }
}

TEST_F(PaneTest, DerivedPaneKeepsClipAndIsClamped)
{
    PANE clip_pane{};
    derive_pane(&clip_pane, parent_, 0, 0, 49, 49);
    // Attaching the clip to parent_ lets each derived pane be checked for carrying the same clip
    // pointer.
    parent_->clip = &clip_pane;
    // In "beyond the right edge" both y values, 80 and 90 after the shift, clamp to 69, so the
    // pane is the single bottom-right pixel (109, 69).
    const RECT_CASE cases[] = {
        {"inside", 5, 5, 14, 9, 15, 25, 24, 29},
        {"larger than the parent", -5, -5, 1000, 1000, 10, 20, 109, 69},
        {"right before left gives one column", 30, 10, 20, 40, 40, 30, 40, 60},
        {"beyond the right edge", 150, 60, 200, 70, 109, 69, 109, 69},
    };
    for (const RECT_CASE &c : cases) {
        PANE pane{};
        derive_pane(&pane, parent_, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(pane.x1, c.left) << c.name;
        EXPECT_EQ(pane.y1, c.top) << c.name;
        EXPECT_EQ(pane.x2, c.right) << c.name;
        EXPECT_EQ(pane.y2, c.bottom) << c.name;
        EXPECT_EQ(pane.width, c.right - c.left + 1) << c.name;
        EXPECT_EQ(pane.clip, &clip_pane) << c.name;
    }
    // clip_pane lives on this stack frame and TearDown frees parent_ after it is gone, so the
    // pointer is cleared here.
    parent_->clip = nullptr;
}

TEST_F(PaneTest, RectWidthAndHeightKeepTheInvariant)
{
    PANE pane{};
    // x2 = 5 and y2 = 4 lie before x1 and y1, so both are raised to 10 and the pane is one pixel.
    set_rect(&pane, 10, 10, 5, 4);
    EXPECT_EQ(pane.x2, 10);
    EXPECT_EQ(pane.y2, 10);
    EXPECT_EQ(pane.width, 1);
    set_rect(&pane, 10, 10, 29, 19);
    // set_width keeps x1 and returns the old width, 20; x2 becomes 10 + 5 - 1 = 14.
    EXPECT_EQ(set_width(&pane, 5), 20);
    EXPECT_EQ(pane.x2, 14);
    // A height of 0 is raised to 1, so y2 stays equal to y1; the old height, 10, is returned.
    EXPECT_EQ(set_height(&pane, 0), 10);
    EXPECT_EQ(pane.y2, 10);
    EXPECT_EQ(pane.height, 1);
}

TEST_F(PaneTest, SurfacesNeedPositiveSizes)
{
    EXPECT_EQ(new_window(0, 10), nullptr);
    EXPECT_EQ(new_window(10, -1), nullptr);
    EXPECT_EQ(new_window_pane(0, 0), nullptr);
    PANE *pane = new_window_pane(7, 3);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->owns_window, 1);
    EXPECT_EQ(pane->window->width, 7);
    EXPECT_EQ(pane->window->height, 3);
    EXPECT_EQ(pixel_at(pane->window, 6, 2), 0u);  // created transparent black
    free_pane(pane);
}

TEST_F(PaneTest, RecreatedBuffersAreEmpty)
{
    fill(surface_, 0xFF123456);
    // The pixel at (10, 10) was filled just before; after create_buffers it must read 0.
    create_buffers(surface_->window);
    EXPECT_EQ(pixel_at(surface_->window, 10, 10), 0u);
}

}  // namespace
