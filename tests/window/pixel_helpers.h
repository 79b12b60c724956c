// Reading surfaces back in tests: plain 0xAARRGGBB values at logical coordinates.
#pragma once

#include <cstdint>
#include <functional>

#include "window/gdifx.h"

// Starts the window layer once per test process (quiet).
void start_layer();

// The pixel under logical (x, y) of the surface.
uint32_t pixel_at(const WINDOW *window, int x, int y);
// Largest difference of the four channels.
int channel_distance(uint32_t a, uint32_t b);
// Number of logical pixels of the rectangle (inclusive) for which test holds.
int count_pixels(const WINDOW *window, int x1, int y1, int x2, int y2, const std::function<bool(uint32_t)> &test);
// The inked columns: the smallest x of the rectangle with a pixel other than background, or -1.
int first_column_not(const WINDOW *window, int x1, int y1, int x2, int y2, uint32_t background);
