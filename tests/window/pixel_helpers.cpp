/*
 * Starts the window layer once per process and reads surfaces back at logical coordinates for
 * tests. pixel_at maps a logical pixel to a device pixel through the window's scale, and the
 * channel comparison and the rectangle scans are built on it.
 */
#include "tests/window/pixel_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void start_layer()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    OSW::start(nullptr, "korvex-test", true, nullptr, nullptr);
}

uint32_t pixel_at(const WINDOW *window, int x, int y)
{
    // The centre of the logical pixel is scaled and floored: at scale 1.5, x = 3 reads device
    // column floor(3.5 * 1.5) = 5.
    const int device_x = static_cast<int>(std::floor((x + 0.5) * window->scale));
    const int device_y = static_cast<int>(std::floor((y + 0.5) * window->scale));
    return read_pixel(window, device_x, device_y);
}

int channel_distance(uint32_t a, uint32_t b)
{
    int largest = 0;
    // Each step compares one byte channel; 0xFF808080 against 0xFF7F7F7F gives 1.
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return largest;
}

int count_pixels(const WINDOW *window, int x1, int y1, int x2, int y2, const std::function<bool(uint32_t)> &test)
{
    int count = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (test(pixel_at(window, x, y)))
                ++count;
    return count;
}

int first_column_not(const WINDOW *window, int x1, int y1, int x2, int y2, uint32_t background)
{
    // Columns are the outer loop, so the first non-background pixel found lies in the smallest
    // such x.
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y)
            if (pixel_at(window, x, y) != background)
                return x;
    return -1;
}
