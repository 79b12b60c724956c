// Any bytes given to the SVG parser: it must return an image or nothing, and whatever it
// returns must draw without fault or hang.
#include <cstdint>
#include <string>
#include <vector>

#include "window/gdifx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PANE *pane = [] {
        OSW::start(nullptr, "svg_parser_fuzz", true, nullptr, nullptr);
        return new_window_pane(64, 64);
    }();
    if (data == nullptr) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<SVG_PATH> paths;
    SVG_PARSER::parse_path_data(text.c_str(), paths);
    SVG_MATRIX matrix;
    SVG_PARSER::parse_transform(text.c_str(), matrix);
    HSVG image;
    if (image.parse(text.c_str())) {
        const double sx = image.width() > 0 ? 60.0 / image.width() : 1.0;
        const double sy = image.height() > 0 ? 60.0 / image.height() : 1.0;
        image.draw(pane, 32, 32, sx, sy, 0.5, SVG_RASTERIZER::FILL | SVG_RASTERIZER::STROKE | SVG_RASTERIZER::CLEAR, 30, 30);
        image.draw(pane, 32, 32, sx, sy, 0, SVG_RASTERIZER::FILL | SVG_RASTERIZER::COLOUR_OVERRIDE, 10, 10, 0xFF00FF00);
        image.draw_outline(pane, 32, 32, sx, sy, 1.0, PEN{0xFF000000, 1.0f});
    }
    return 0;
}
