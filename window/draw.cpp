/*
 * Each public primitive paints nothing itself: it checks that the pane has a surface, drops
 * inverted rectangles and appends a DRAW_CALL to the frame record of the pane's surface. The call
 * holds the pane and clip rectangles by value, the colours, pen width, text and font pointer.
 * paint_call later replays one call with a QPainter. SVG kinds go to their own painters, every
 * other kind to paint_clipped, which sets the recorded clip, turns pane-relative inclusive
 * coordinates into device rectangles and clears the clip again.
 */
#include "window/draw.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "window/gfx_font.h"
#include "window/surface.h"

namespace {

// An 0xAARRGGBB value is already laid out as a QRgb, so no byte reordering is needed; 0x80FF0000
// is half-transparent red.
QColor colour_of(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

using KIND = DRAW_CALL::KIND;

// A primitive on a pane without surface stops the program, as drawing it at once would.
void check_surface(const PANE *pane)
{
    // Both the window and its graphics must exist, as record() appends to graphics->record.
    if (pane->window == nullptr || pane->window->graphics == nullptr) {
        std::fprintf(stderr, "Assertion failed: G != NULL, file %s, line %d\n", __FILE__, __LINE__);
        std::abort();
    }
}

// A call of the pane's surface to fill in, with the pane's rectangle and clip by value.
DRAW_CALL &record(const PANE *pane, KIND kind)
{
    check_surface(pane);
    // The call is added first and filled in afterwards; each caller finishes filling it before
    // recording another.
    DRAW_CALL &call = pane->window->graphics->record.add();
    call.kind = kind;
    // Without a clip pane the clip is the pane itself, and paint_fill_rect's fast clear is allowed
    // only in that case.
    call.own_clip = pane->clip != nullptr;
    call.pane = QRect(pane->x1, pane->y1, pane->width, pane->height);
    const PANE *clip = call.own_clip ? pane->clip : pane;
    call.clip = QRect(clip->x1, clip->y1, clip->width, clip->height);
    return call;
}

DRAW_CALL &record_rect(const PANE *pane, KIND kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    DRAW_CALL &call = record(pane, kind);
    call.x1 = x1;
    call.y1 = y1;
    call.x2 = x2;
    call.y2 = y2;
    return call;
}

// A rectangle whose right or bottom lies before its left or top covers nothing.
bool inverted(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Equal coordinates still cover one pixel: x1 == x2 is a column one pixel wide.
    return x2 < x1 || y2 < y1;
}

QRect area_of(const DRAW_CALL &call)
{
    // Inclusive ends become a width: on a pane at (10, 20), x1 = 2 and x2 = 5 give left 12 and
    // width 4.
    return QRect(call.pane.x() + call.x1, call.pane.y() + call.y1, call.x2 - call.x1 + 1, call.y2 - call.y1 + 1);
}

QPen pen_of(const DRAW_CALL &call)
{
    // Square caps extend each end by half the pen; with paint_draw_line's half-pixel offset a
    // 1-pixel line spans from x1 to x2 + 1 and covers both end pixels.
    QPen made(colour_of(call.colour), call.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    return made;
}

// One tile of the 20 % hatch: 13 of 64 pixels set.
const uchar HATCH_20_ROWS[8] = {0x88, 0x22, 0x00, 0x88, 0x22, 0x10, 0x88, 0x22};

QImage hatch_tile(uint32_t foreground_colour, uint32_t background_colour)
{
    // Each bit of a row byte chooses foreground when set and background when clear, the high bit
    // being the leftmost pixel. The values are premultiplied to suit the tile's format.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QRgb foreground = colour_of(foreground_colour).rgba();
    const QRgb background = colour_of(background_colour).rgba();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, (HATCH_20_ROWS[y] & (0x80 >> x)) ? qPremultiply(foreground) : qPremultiply(background));
    return tile;
}

QBrush vertical_gradient(const QRect &area, uint32_t top_colour, uint32_t bottom_colour)
{
    // Equal colours need no gradient object; a plain brush gives the same pixels.
    if (top_colour == bottom_colour)
        return QBrush(colour_of(top_colour));
    // The gradient runs along y only, from the area's top edge to one past its last row, so it is
    // anchored to the filled area and not to the pane.
    QLinearGradient gradient(0, area.top(), 0, area.top() + area.height());
    gradient.setColorAt(0.0, colour_of(top_colour));
    gradient.setColorAt(1.0, colour_of(bottom_colour));
    return QBrush(gradient);
}

void text_at(const DRAW_CALL &call, QPainter &painter, double x, const QString &text)
{
    painter.setPen(colour_of(call.colour));
    // x stays a double so that the fixed-advance positions of paint_text_fixed pass through
    // unchanged.
    const QPointF origin(call.pane.x() + x, call.pane.y() + call.y1 - 2);  // the runs carry the ascent
    for (const QGlyphRun &run : call.font->glyph_runs(text))
        painter.drawGlyphRun(origin, run);
}

void paint_fill_rect(QPainter &painter, const DRAW_CALL &call)
{
    // Covering the pane or more counts as whole; fill() records 0, 0, width - 1, height - 1, so it
    // qualifies.
    const bool whole = call.x1 <= 0 && call.y1 <= 0 && call.x2 >= call.pane.width() - 1 &&
                       call.y2 >= call.pane.height() - 1;
    // Source composition replaces the pixels, alpha included. The default mode is restored at once
    // because the same painter draws the calls that follow.
    if (!call.own_clip && whole && (call.colour >> 24) == 0xFF) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(call.pane, colour_of(call.colour));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    // Anything that spills past the pane's clip is trimmed by the clip set in paint_clipped.
    painter.fillRect(area_of(call), colour_of(call.colour));
}

void paint_fill_brush(QPainter &painter, const DRAW_CALL &call)
{
    const QRect area = area_of(call);
    // extra holds the brush style; a solid brush uses only the foreground.
    if (call.extra == static_cast<int32_t>(BRUSH::STYLE::SOLID)) {
        painter.fillRect(area, colour_of(call.colour));
        return;
    }
    QBrush pattern(hatch_tile(call.colour, call.colour2));
    // Shifting the pattern to the area's top-left corner makes the hatch start at the rectangle,
    // so moving the rectangle moves the pattern with it.
    pattern.setTransform(QTransform::fromTranslate(area.left(), area.top()));
    painter.fillRect(area, pattern);
}

void paint_fill_gradient(QPainter &painter, const DRAW_CALL &call)
{
    const QRect area = area_of(call);
    painter.fillRect(area, vertical_gradient(area, call.colour, call.colour2));
}

void paint_fill_rounded(QPainter &painter, const DRAW_CALL &call)
{
    const QRect area = area_of(call);
    // right and bottom lie one past the last pixel: they are edges of the pixel grid, not pixel
    // centres.
    const double left = area.left(), top = area.top();
    const double right = left + area.width(), bottom = top + area.height();
    // size is the side of each corner square, so corner 8 gives arcs of radius 4.
    const double size = call.extra;
    // Four quarter arcs, clockwise on screen from the left end of the top-left corner.
    QPainterPath path;
    // Each arcTo joins the current point to its arc's start with a straight line, and those lines
    // form the four straight edges.
    path.arcMoveTo(QRectF(left, top, size, size), 180);
    path.arcTo(QRectF(left, top, size, size), 180, -90);
    path.arcTo(QRectF(right - size, top, size, size), 90, -90);
    path.arcTo(QRectF(right - size, bottom - size, size, size), 0, -90);
    path.arcTo(QRectF(left, bottom - size, size, size), 270, -90);
    path.closeSubpath();
    painter.fillPath(path, vertical_gradient(area, call.colour, call.colour2));
}

void paint_draw_rect(QPainter &painter, const DRAW_CALL &call)
{
    // The band of pen width centred on the pixel centres of the edges, filled as one ring, so
    // a 1-pixel pen covers exactly the pixels x1..x2, y1..y2 with square corners.
    const double half = (call.width - 1.0) / 2.0;
    const QRectF outer(call.pane.x() + call.x1 - half, call.pane.y() + call.y1 - half,
                       call.x2 - call.x1 + 1 + 2 * half, call.y2 - call.y1 + 1 + 2 * half);
    QPainterPath ring;
    // Under odd-even filling the inner rectangle cuts a hole in the outer one.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(outer);
    const QRectF inner = outer.adjusted(call.width, call.width, -call.width, -call.width);
    // When the pen is as wide as half the rectangle or more, there is no hole and the rectangle is
    // filled whole. For x1 = 0, x2 = 1 and w = 1 the inner width is 0, and both pixels are edge
    // pixels.
    if (inner.width() > 0 && inner.height() > 0)
        ring.addRect(inner);
    painter.fillPath(ring, colour_of(call.colour));
}

void paint_draw_line(QPainter &painter, const DRAW_CALL &call)
{
    painter.setPen(pen_of(call));
    // The half-pixel offset puts the ends on pixel centres, so a 1-pixel line lies on whole
    // pixels.
    const double x = call.pane.x() + 0.5, y = call.pane.y() + 0.5;
    painter.drawLine(QPointF(x + call.x1, y + call.y1), QPointF(x + call.x2, y + call.y2));
}

void paint_text_fixed(QPainter &painter, const DRAW_CALL &call)
{
    const QString &text = call.text;
    // index counts characters and i counts UTF-16 units. A surrogate pair is one character, so
    // with advance 10 the text "a", emoji, "b" is placed at x, x + 10 and x + 20.
    int index = 0;
    for (qsizetype i = 0; i < text.size(); ++index) {
        // A high surrogate at the very end has no partner and is taken as one unit.
        const qsizetype units = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        // Each character is laid out on its own by text_at.
        text_at(call, painter, call.x1 + index * call.extra, text.mid(i, units));
        i += units;
    }
}

void paint_size_grip(QPainter &painter, const DRAW_CALL &call)
{
    // Three diagonal rows of dots, light over dark, like a raised grip.
    const QColor light(0xFF, 0xFF, 0xFF);
    // Row r holds r + 1 dots. Row 0 is at (12, 12), row 1 at (12, 8) and (8, 12), row 2 at (12,
    // 4), (8, 8) and (4, 12): six dots that stay inside the 16 x 16 grip.
    const QColor dark(0xA0, 0xA0, 0xA0);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column <= row; ++column) {
            const int px = call.pane.x() + call.x1 + 12 - 4 * column;
            const int py = call.pane.y() + call.y1 + 12 - 4 * (row - column);
            painter.fillRect(px, py, 2, 2, dark);
            // The light pixel sits one pixel up and to the left of each dark dot.
            painter.fillRect(px - 1, py - 1, 1, 1, light);
        }
    }
}

// The primitives clipped to the pane's clip pane for the life of the call.
void paint_clipped(QPainter &painter, const DRAW_CALL &call)
{
    // The clip is set from the recorded rectangle on every call. Clipping is switched off at the
    // end, so the next call, SVG kinds included, starts unclipped.
    painter.setClipRect(call.clip);
    switch (call.kind) {
    case KIND::FILL_RECT: paint_fill_rect(painter, call); break;
    case KIND::FILL_BRUSH: paint_fill_brush(painter, call); break;
    case KIND::FILL_GRADIENT: paint_fill_gradient(painter, call); break;
    case KIND::FILL_ROUNDED: paint_fill_rounded(painter, call); break;
    case KIND::DRAW_RECT: paint_draw_rect(painter, call); break;
    case KIND::DRAW_LINE: paint_draw_line(painter, call); break;
    case KIND::TEXT: text_at(call, painter, call.x1, call.text); break;
    case KIND::TEXT_FIXED: paint_text_fixed(painter, call); break;
    case KIND::SIZE_GRIP: paint_size_grip(painter, call); break;
    // The SVG kinds never arrive here, because paint_call sends them elsewhere.
    default: break;
    }
    painter.setClipping(false);
}

// Records a text call; false when the text is not drawn at all.
bool record_text(const PANE *pane, KIND kind, int32_t x, int32_t y, const GFX_FONT *font, const char *text,
                 uint32_t colour, int32_t advance)
{
    QString converted;
    // A null font, or a text that text_for_layout refuses, records nothing at all.
    if (font == nullptr || !text_for_layout(text, converted))
        return false;
    // Only the position is stored, as a point rectangle; having no size, a text call reaches its
    // whole clip in reach_of.
    DRAW_CALL &call = record_rect(pane, kind, x, y, x, y);
    call.font = font;
    call.font_serial = font->serial;
    call.text = std::move(converted);
    call.colour = colour;
    call.extra = advance;
    return true;
}

}  // namespace

// The SVG kinds skip paint_clipped and its clip setting.
void paint_call(QPainter &painter, const DRAW_CALL &call)
{
    switch (call.kind) {
    case KIND::SVG:
        paint_svg(painter, call);
        break;
    case KIND::SVG_OUTLINE:
        paint_svg_outline(painter, call);
        break;
    default:
        paint_clipped(painter, call);
        break;
    }
}

void fill_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    // The surface is checked before the empty test, so a pane without a surface aborts even for an
    // inverted rectangle.
    check_surface(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    record_rect(pane, KIND::FILL_RECT, x1, y1, x2, y2).colour = colour;
}

void fill(PANE *pane, uint32_t colour)
{
    // Covering the whole pane lets an opaque fill take the fast clear.
    fill_rect(pane, 0, 0, pane->width - 1, pane->height - 1, colour);
}

void fill_brush_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const BRUSH &brush)
{
    check_surface(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    DRAW_CALL &call = record_rect(pane, KIND::FILL_BRUSH, x1, y1, x2, y2);
    call.extra = static_cast<int32_t>(brush.style);
    call.colour = brush.foreground;
    // A solid brush records no background.
    call.colour2 = brush.style == BRUSH::STYLE::SOLID ? 0 : brush.background;
}

void fill_gradient_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t top_colour,
                        uint32_t bottom_colour)
{
    check_surface(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    DRAW_CALL &call = record_rect(pane, KIND::FILL_GRADIENT, x1, y1, x2, y2);
    call.colour = top_colour;
    call.colour2 = bottom_colour;
}

void fill_gradient(PANE *pane, uint32_t top_colour, uint32_t bottom_colour)
{
    fill_gradient_rect(pane, 0, 0, pane->width - 1, pane->height - 1, top_colour, bottom_colour);
}

void fill_rounded_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t corner,
                       uint32_t top_colour, uint32_t bottom_colour)
{
    // For corner 0 or 1 a gradient rectangle is recorded instead, and fill_gradient_rect makes the
    // surface check.
    if (corner <= 1) {
        fill_gradient_rect(pane, x1, y1, x2, y2, top_colour, bottom_colour);
        return;
    }
    check_surface(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    DRAW_CALL &call = record_rect(pane, KIND::FILL_ROUNDED, x1, y1, x2, y2);
    call.extra = corner;
    call.colour = top_colour;
    call.colour2 = bottom_colour;
}

void draw_rect(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PEN &pen)
{
    check_surface(pane);
    if (inverted(x1, y1, x2, y2))
        return;
    DRAW_CALL &call = record_rect(pane, KIND::DRAW_RECT, x1, y1, x2, y2);
    call.colour = pen.colour;
    call.width = pen.width;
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
    // No inverted test here: x2 < x1 is a line running leftwards. record() still checks the
    // surface.
    DRAW_CALL &call = record_rect(pane, KIND::DRAW_LINE, x1, y1, x2, y2);
    call.colour = pen.colour;
    call.width = pen.width;
}

void line(PANE *pane, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    draw_line(pane, x1, y1, x2, y2, PEN{colour, 1.0f});
}

void draw_text(PANE *pane, int32_t x, int32_t y, const GFX_FONT *font, const char *text, uint32_t colour)
{
    record_text(pane, KIND::TEXT, x, y, font, text, colour, 0);
}

void draw_text(PANE *pane, int32_t x, int32_t y, const BV::FONT &font, const char *text, uint32_t colour)
{
    draw_text(pane, x, y, font.font(), text, colour);
}

void draw_text_fixed(PANE *pane, int32_t x, int32_t y, int32_t advance, const GFX_FONT *font, const char *text,
                     uint32_t colour)
{
    record_text(pane, KIND::TEXT_FIXED, x, y, font, text, colour, advance);
}

void draw_text_fixed(PANE *pane, int32_t x, int32_t y, int32_t advance, const BV::FONT &font, const char *text,
                     uint32_t colour)
{
    draw_text_fixed(pane, x, y, advance, font.font(), text, colour);
}

void draw_char(PANE *pane, int32_t x, int32_t y, const GFX_FONT *font, uint32_t character, uint32_t colour)
{
    const char32_t code_point = character;
    // The code point goes to UTF-8 so that draw_text can convert it back; U+00E9 becomes two
    // bytes.
    const QByteArray utf8 = QString::fromUcs4(&code_point, 1).toUtf8();
    // record_text copies the converted text into the call, so the temporary may go once this
    // returns.
    draw_text(pane, x, y, font, utf8.constData(), colour);
}

void draw_char(PANE *pane, int32_t x, int32_t y, const BV::FONT &font, uint32_t character, uint32_t colour)
{
    draw_char(pane, x, y, font.font(), character, colour);
}

void draw_size_grip(PANE *pane, int32_t x, int32_t y)
{
    // A size grip has a position only; it records no colour.
    record_rect(pane, KIND::SIZE_GRIP, x, y, x, y);
}
