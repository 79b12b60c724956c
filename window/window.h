// WINDOW: an off-screen drawing surface. All drawing of the program goes into one of these
// and reaches the screen only through present() (pane.h). The buffer is held at the screen's
// device-pixel ratio, so every coordinate the program uses stays in logical pixels while text
// and shapes come out sharp on high-density screens.
#pragma once

#include <cstdint>

struct SURFACE;  // the toolkit's image and painter on `data`; private to the window layer

struct WINDOW {
    // Pixels at device resolution (device_width() x device_height()), rows top-down, each
    // 0xAARRGGBB with the colour premultiplied by alpha. Use read_pixel() for plain values:
    // drawing reaches these pixels when they are needed (read_pixel, save_png, present), not
    // at the call.
    uint32_t *data = nullptr;
    int32_t stride = 0;  // bytes per row
    SURFACE *graphics = nullptr;
    int32_t width = 0;   // logical pixels, > 0
    int32_t height = 0;
    double scale = 1.0;  // device pixels per logical pixel
    int32_t status = 0;  // the last failing graphics status; drawing goes on regardless

    int32_t device_width() const;
    int32_t device_height() const;
};

// A record without buffers, or null unless both sizes are positive. The scale is the screen's
// device-pixel ratio at this moment.
WINDOW *new_window(int32_t width, int32_t height);
// (Re)creates the transparent-black buffer and the graphics context for the current size.
void create_buffers(WINDOW *window);
void free_window(WINDOW *window);

// The plain (not premultiplied) 0xAARRGGBB value of a device pixel; 0 outside the buffer.
uint32_t read_pixel(const WINDOW *window, int32_t device_x, int32_t device_y);
// Writes the surface as a PNG file; false on failure.
bool save_png(const WINDOW *window, const char *path);
