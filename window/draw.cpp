#include "window/draw.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "window/gfx_font.h"
#include "window/surface.h"

namespace {

QColor colour_of(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

// Sets the clip of the pane on its surface's painter for the life of a primitive.
class CLIPPED {
public:
    explicit CLIPPED(PANE *pane)
    {
        if (pane->window == nullptr || pane->window->graphics == nullptr) {
            std::fprintf(stderr, "Assertion failed: G != NULL, file %s, line %d\n", __FILE__, __LINE__);
            std::abort();
        }
        painter_ = &pane->window->graphics->painter;
        const PANE *clip = pane->clip != nullptr ? pane->clip : pane;
        painter_->setClipRect(QRect(clip->x1, clip->y1, clip->width, clip->height));
    }
    ~CLIPPED() { painter_->setClipping(false); }
    CLIPPED(const CLIPPED &) = delete;
    CLIPPED &operator=(const CLIPPED &) = delete;
    QPainter &painter() { return *painter_; }

private:
    QPainter *painter_ = nullptr;
};

// A rectangle whose right or bottom lies before its left or top covers nothing.
bool inverted(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return x2 < x1 || y2 < y1;
}

QRect rect_of(const PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return QRect(pane->x1 + x1, pane->y1 + y1, x2 - x1 + 1, y2 - y1 + 1);
}

QPen pen_of(const PEN &pen)
{
    QPen made(colour_of(pen.colour), pen.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    return made;
}

// One tile of the 20 % hatch: 13 of 64 pixels set.
const uchar HATCH_20_ROWS[8] = {0x88, 0x22, 0x00, 0x88, 0x22, 0x10, 0x88, 0x22};

QImage hatch_tile(const BRUSH &brush)
{
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QRgb foreground = colour_of(brush.foreground).rgba();
    const QRgb background = colour_of(brush.background).rgba();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, (HATCH_20_ROWS[y] & (0x80 >> x)) ? qPremultiply(foreground) : qPremultiply(background));
    return tile;
}

QBrush vertical_gradient(const QRect &area, uint32_t top_colour, uint32_t bottom_colour)
{
    if (top_colour == bottom_colour)
        return QBrush(colour_of(top_colour));
    QLinearGradient gradient(0, area.top(), 0, area.top() + area.height());
    gradient.setColorAt(0.0, colour_of(top_colour));
    gradient.setColorAt(1.0, colour_of(bottom_colour));
    return QBrush(gradient);
}

void text_at(PANE *pane, QPainter &painter, double x, int32_t y, const GFX_FONT *font, const QString &text, uint32_t colour)
{
    painter.setPen(colour_of(colour));
    const QPointF origin(pane->x1 + x, pane->y1 + y - 2);  // the runs carry the ascent
    for (const QGlyphRun &run : font->glyph_runs(text))
        painter.drawGlyphRun(origin, run);
}

}  // namespace

void fill_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    CLIPPED clipped(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    QPainter &painter = clipped.painter();
    const bool whole = x1 <= 0 && y1 <= 0 && x2 >= pane->width - 1 && y2 >= pane->height - 1;
    if (pane->clip == nullptr && whole && (colour >> 24) == 0xFF) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect_of(pane, 0, 0, pane->width - 1, pane->height - 1), colour_of(colour));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    painter.fillRect(rect_of(pane, x1, y1, x2, y2), colour_of(colour));
}

void fill(PANE *pane, uint32_t colour)
{
    fill_rect(pane, 0, 0, pane->width - 1, pane->height - 1, colour);
}

void fill_brush_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const BRUSH &brush)
{
    CLIPPED clipped(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    QPainter &painter = clipped.painter();
    const QRect area = rect_of(pane, x1, y1, x2, y2);
    if (brush.style == BRUSH::STYLE::SOLID) {
        painter.fillRect(area, colour_of(brush.foreground));
        return;
    }
    QBrush pattern(hatch_tile(brush));
    pattern.setTransform(QTransform::fromTranslate(area.left(), area.top()));
    painter.fillRect(area, pattern);
}

void fill_gradient_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t top_colour,
                        uint32_t bottom_colour)
{
    CLIPPED clipped(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    const QRect area = rect_of(pane, x1, y1, x2, y2);
    clipped.painter().fillRect(area, vertical_gradient(area, top_colour, bottom_colour));
}

void fill_gradient(PANE *pane, uint32_t top_colour, uint32_t bottom_colour)
{
    fill_gradient_rect(pane, 0, 0, pane->width - 1, pane->height - 1, top_colour, bottom_colour);
}

void fill_rounded_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t corner,
                       uint32_t top_colour, uint32_t bottom_colour)
{
    if (corner <= 1) {
        fill_gradient_rect(pane, x1, y1, x2, y2, top_colour, bottom_colour);
        return;
    }
    CLIPPED clipped(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    const QRect area = rect_of(pane, x1, y1, x2, y2);
    const double left = area.left(), top = area.top();
    const double right = left + area.width(), bottom = top + area.height();
    const double size = corner;
    // Four quarter arcs, clockwise on screen from the left end of the top-left corner.
    QPainterPath path;
    path.arcMoveTo(QRectF(left, top, size, size), 180);
    path.arcTo(QRectF(left, top, size, size), 180, -90);
    path.arcTo(QRectF(right - size, top, size, size), 90, -90);
    path.arcTo(QRectF(right - size, bottom - size, size, size), 0, -90);
    path.arcTo(QRectF(left, bottom - size, size, size), 270, -90);
    path.closeSubpath();
    clipped.painter().fillPath(path, vertical_gradient(area, top_colour, bottom_colour));
}

void draw_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PEN &pen)
{
    CLIPPED clipped(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    // The band of pen width centred on the pixel centres of the edges, filled as one ring, so
    // a 1-pixel pen covers exactly the pixels x1..x2, y1..y2 with square corners.
    const double half = (pen.width - 1.0) / 2.0;
    const QRectF outer(pane->x1 + x1 - half, pane->y1 + y1 - half, x2 - x1 + 1 + 2 * half, y2 - y1 + 1 + 2 * half);
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(outer);
    const QRectF inner = outer.adjusted(pen.width, pen.width, -pen.width, -pen.width);
    if (inner.width() > 0 && inner.height() > 0)
        ring.addRect(inner);
    clipped.painter().fillPath(ring, colour_of(pen.colour));
}

void outline(PANE *pane, const PEN &pen)
{
    draw_rect(pane, 0, 0, pane->width - 1, pane->height - 1, pen);
}

void outline_colour(PANE *pane, uint32_t colour)
{
    outline(pane, PEN{colour, 1.0f});
}

void draw_line(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PEN &pen)
{
    CLIPPED clipped(pane);
    QPainter &painter = clipped.painter();
    painter.setPen(pen_of(pen));
    painter.drawLine(QPointF(pane->x1 + x1 + 0.5, pane->y1 + y1 + 0.5), QPointF(pane->x1 + x2 + 0.5, pane->y1 + y2 + 0.5));
}

void line(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    draw_line(pane, x1, y1, x2, y2, PEN{colour, 1.0f});
}

void draw_text(PANE *pane, int32_t x, int32_t y, const GFX_FONT *font, const char *text, uint32_t colour)
{
    QString converted;
    if (font == nullptr || !text_for_layout(text, converted))
        return;
    CLIPPED clipped(pane);
    text_at(pane, clipped.painter(), x, y, font, converted, colour);
}

void draw_text(PANE *pane, int32_t x, int32_t y, const BV::FONT &font, const char *text, uint32_t colour)
{
    draw_text(pane, x, y, font.font(), text, colour);
}

void draw_text_fixed(PANE *pane, int32_t x, int32_t y, int32_t advance, const GFX_FONT *font, const char *text,
                     uint32_t colour)
{
    QString converted;
    if (font == nullptr || !text_for_layout(text, converted))
        return;
    CLIPPED clipped(pane);
    int index = 0;
    for (qsizetype i = 0; i < converted.size(); ++index) {
        const qsizetype units = (converted.at(i).isHighSurrogate() && i + 1 < converted.size()) ? 2 : 1;
        text_at(pane, clipped.painter(), x + index * advance, y, font, converted.mid(i, units),
                colour);
        i += units;
    }
}

void draw_text_fixed(PANE *pane, int32_t x, int32_t y, int32_t advance, const BV::FONT &font, const char *text,
                     uint32_t colour)
{
    draw_text_fixed(pane, x, y, advance, font.font(), text, colour);
}

void draw_char(PANE *pane, int32_t x, int32_t y, const GFX_FONT *font, uint32_t character, uint32_t colour)
{
    const char32_t code_point = character;
    const QByteArray utf8 = QString::fromUcs4(&code_point, 1).toUtf8();
    draw_text(pane, x, y, font, utf8.constData(), colour);
}

void draw_char(PANE *pane, int32_t x, int32_t y, const BV::FONT &font, uint32_t character, uint32_t colour)
{
    draw_char(pane, x, y, font.font(), character, colour);
}

void draw_size_grip(PANE *pane, int32_t x, int32_t y)
{
    // Three diagonal rows of dots, light over dark, like a raised grip.
    CLIPPED clipped(pane);
    QPainter &painter = clipped.painter();
    const QColor light(0xFF, 0xFF, 0xFF);
    const QColor dark(0xA0, 0xA0, 0xA0);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column <= row; ++column) {
            const int px = pane->x1 + x + 12 - 4 * column;
            const int py = pane->y1 + y + 12 - 4 * (row - column);
            painter.fillRect(px, py, 2, 2, dark);
            painter.fillRect(px - 1, py - 1, 1, 1, light);
        }
    }
}
