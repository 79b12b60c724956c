/*
 * One cached concrete font. create builds a QFont whose point size is scaled so that the pixel
 * size does not depend on the screen's resolution, sets the style bits and keeps the font object
 * together with its pixel metrics. release deletes the object and marks the entry free.
 */
#include "window/font_size.h"

#include <cmath>

#include "window/gfx_font.h"
#include "window/osw.h"

namespace BV {

FONT_SIZE::~FONT_SIZE()
{
    release();
}

void FONT_SIZE::release()
{
    delete font_;
    font_ = nullptr;
    style_ = -1;
}

bool FONT_SIZE::create(const char *family, int style, double size)
{
    if (size == 0.0)
        size = 12.0;
    if (style == -1)
        style = 1;
    release();
    // size x 96 / dpi points is size x 4/3 pixels on any screen.
    const double dpi = OSW::logical_dpi();
    QFont made(QString::fromUtf8(family != nullptr ? family : ""));
    // Size 12 at 96 dpi gives 12 points, 16 pixels; at 144 dpi it gives 8 points, which is again 8
    // x 144 / 72 = 16 pixels.
    made.setPointSizeF(size * 96.0 / dpi);
    made.setBold((style & 1) != 0);
    made.setItalic((style & 2) != 0);
    made.setUnderline((style & 4) != 0);
    made.setStrikeOut((style & 8) != 0);
    font_ = new GFX_FONT(made);
    style_ = style;
    size_ = size;
    // em_height is the point size in pixels, 16 for size 12; nominal_size works back to the
    // requested size, 12.
    em_height_ = static_cast<int>(std::lround(made.pointSizeF() * dpi / 72.0));
    descent_ = static_cast<int>(std::lround(font_->metrics.descent()));
    nominal_size_ = static_cast<int>(std::lround(made.pointSizeF() * dpi / 96.0));
    return true;
}

}  // namespace BV
