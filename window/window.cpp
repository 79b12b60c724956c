/*
 * Creates, sizes and frees WINDOW records and reads their pixels back. new_window sets only sizes
 * and scale; create_buffers then makes a premultiplied ARGB image at device resolution, opens a
 * painter on it and points data and stride at its bits. read_pixel and save_png flush the
 * surface's recorded drawing before touching the image, so queued drawing is included.
 */
#include "window/window.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "window/canvas.h"
#include "window/surface.h"

namespace {

// Drawing quality of every surface: anti-aliased shapes and text, fast image scaling.
void set_quality(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

}  // namespace

int32_t WINDOW::device_width() const
{
    // Rounds to the nearest device pixel: width 100 at scale 1.5 gives 150, at 1.25 gives 125.
    return static_cast<int32_t>(std::lround(width * scale));
}

int32_t WINDOW::device_height() const
{
    return static_cast<int32_t>(std::lround(height * scale));
}

WINDOW *new_window(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto *window = new WINDOW;
    window->width = width;
    window->height = height;
    window->scale = OSW::device_pixel_ratio();
    // A provisional value before any buffer exists; create_buffers replaces it with the image's
    // real bytes per line.
    window->stride = 4 * window->device_width();
    return window;
}

void create_buffers(WINDOW *window)
{
    assert(window != nullptr);
    // Drops any previous surface first, so a call after a size change replaces the old image and
    // painter; data is cleared with it.
    delete window->graphics;
    window->graphics = nullptr;
    window->data = nullptr;
    auto *surface = new SURFACE(window->scale);
    surface->image = QImage(window->device_width(), window->device_height(), QImage::Format_ARGB32_Premultiplied);
    if (surface->image.isNull()) {
        std::fprintf(stderr, "Assertion failed: window->data != NULL, file %s, line %d\n", __FILE__, __LINE__);
        std::abort();
    }
    surface->image.fill(0);
    surface->image.setDevicePixelRatio(window->scale);
    // Point sizes then mean the same pixels on the surface as on the screen.
    const int dots_per_meter = static_cast<int>(std::lround(OSW::logical_dpi() * window->scale / 0.0254));
    surface->image.setDotsPerMeterX(dots_per_meter);
    surface->image.setDotsPerMeterY(dots_per_meter);
    surface->painter.begin(&surface->image);
    set_quality(surface->painter);
    window->graphics = surface;
    window->data = reinterpret_cast<uint32_t *>(surface->image.bits());
    window->stride = static_cast<int32_t>(surface->image.bytesPerLine());
}

void free_window(WINDOW *window)
{
    if (window == nullptr)
        return;
    // The main canvas forgets the window before it is deleted, so it keeps no pointer to it.
    if (OSW::CANVAS *canvas = OSW::main_canvas())
        canvas->forget(window);
    delete window->graphics;
    delete window;
}

uint32_t read_pixel(const WINDOW *window, int32_t device_x, int32_t device_y)
{
    if (window == nullptr || window->graphics == nullptr)
        return 0;
    window->graphics->record.flush();
    const QImage &image = window->graphics->image;
    // Bounds are in device pixels, not logical ones.
    if (device_x < 0 || device_y < 0 || device_x >= image.width() || device_y >= image.height())
        return 0;
    return qUnpremultiply(image.pixel(device_x, device_y));  // pixel() gives the stored, premultiplied value
}

bool save_png(const WINDOW *window, const char *path)
{
    if (window == nullptr || window->graphics == nullptr || path == nullptr)
        return false;
    window->graphics->record.flush();
    // Converted to straight ARGB32 so the file stores unpremultiplied colour.
    return window->graphics->image.convertToFormat(QImage::Format_ARGB32).save(QString::fromUtf8(path), "PNG");
}
