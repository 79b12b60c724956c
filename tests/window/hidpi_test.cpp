// Surfaces on a high-density screen: buffers at twice the size, all coordinates still logical.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/window/pixel_helpers.h"

namespace {

// The screen's scale must be known before the toolkit starts.
const bool doubled_screen = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

int device_pixels(const WINDOW *window, uint32_t colour)
{
    int count = 0;
    for (int y = 0; y < window->device_height(); ++y)
        for (int x = 0; x < window->device_width(); ++x)
            count += read_pixel(window, x, y) == colour;
    return count;
}

TEST(HighDensitySurface, BuffersAreDoubledAndDrawingStaysLogical)
{
    ASSERT_TRUE(doubled_screen);
    start_layer();
    PANE *pane = new_window_pane(50, 40);
    ASSERT_DOUBLE_EQ(pane->window->scale, 2.0);
    EXPECT_EQ(pane->window->device_width(), 100);
    EXPECT_EQ(pane->window->device_height(), 80);
    EXPECT_EQ(pane->window->width, 50);
    fill(pane, 0xFFFFFFFF);
    fill_rect(pane, 10, 10, 19, 14, 0xFFFF0000);
    EXPECT_EQ(device_pixels(pane->window, 0xFFFF0000), 20 * 10);
    EXPECT_EQ(read_pixel(pane->window, 20, 20), 0xFFFF0000u);
    EXPECT_EQ(read_pixel(pane->window, 19, 20), 0xFFFFFFFFu);
    line(pane, 0, 30, 49, 30, 0xFF0000FF);
    EXPECT_EQ(device_pixels(pane->window, 0xFF0000FF), 100 * 2);  // one logical pixel is two device rows

    HSVG arrow("scroll_arrow.svg", KORVEX_SOURCE_DIR "/data/");
    fill(pane, 0xFFFFFFFF);
    arrow.draw(pane, 25, 20, 0.2, 0.2, 0, SVG_RASTERIZER::FILL);
    EXPECT_EQ(read_pixel(pane->window, 32, 22), 0xFF000000u);  // inside the square's frame
    EXPECT_EQ(pixel_at(pane->window, 5, 5), 0xFFFFFFFFu);
    free_pane(pane);
}

}  // namespace
