#include "window/svg_rasterizer.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "window/surface.h"

namespace {

QTransform transform_of(const SVG_MATRIX &m)
{
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

QPainterPath painter_path(const SVG_SHAPE &shape)
{
    QPainterPath path;
    path.setFillRule(shape.fill_rule == SVG_SHAPE::FILL_RULE::EVENODD ? Qt::OddEvenFill : Qt::WindingFill);
    for (const SVG_PATH &subpath : shape.paths) {
        const std::vector<SVG_POINT> &p = subpath.points;
        path.moveTo(p[0].x, p[0].y);
        for (size_t i = 1; i + 2 < p.size(); i += 3)
            path.cubicTo(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
        if (subpath.closed)
            path.closeSubpath();
    }
    return path;
}

QGradient::Spread spread_of(SVG_GRADIENT::SPREAD spread)
{
    switch (spread) {
    case SVG_GRADIENT::SPREAD::REFLECT:
        return QGradient::ReflectSpread;
    case SVG_GRADIENT::SPREAD::REPEAT:
        return QGradient::RepeatSpread;
    default:
        return QGradient::PadSpread;
    }
}

// A brush in image pixels: gradients carry their own transform to image space.
QBrush brush_of(const SVG_PAINT &paint, bool override_colour, uint32_t colour)
{
    if (override_colour)
        return QBrush(QColor::fromRgba(colour));
    if (paint.type == SVG_PAINT::TYPE::COLOUR)
        return QBrush(QColor::fromRgba(paint.colour));
    const SVG_GRADIENT &g = paint.gradient;
    QGradientStops stops;
    for (const SVG_GRADIENT_STOP &stop : g.stops)
        stops.append({stop.offset, QColor::fromRgba(stop.colour)});
    if (paint.type == SVG_PAINT::TYPE::LINEAR_GRADIENT) {
        QLinearGradient linear(g.x1, g.y1, g.x2, g.y2);
        linear.setStops(stops);
        linear.setSpread(spread_of(g.spread));
        linear.setInterpolationMode(QGradient::ComponentInterpolation);  // SVG mixes plain colours
        QBrush brush(linear);
        brush.setTransform(transform_of(g.transform));
        return brush;
    }
    QRadialGradient radial(QPointF(g.cx, g.cy), g.r, QPointF(g.fx, g.fy));
    radial.setStops(stops);
    radial.setSpread(spread_of(g.spread));
    radial.setInterpolationMode(QGradient::ComponentInterpolation);
    QBrush brush(radial);
    brush.setTransform(transform_of(g.transform));
    return brush;
}

// Dashes only while there are not absurdly many of them: a tiny dash on a long path would
// keep the stroker busy for minutes.
bool dashes_allowed(const SVG_SHAPE &shape)
{
    constexpr double DASH_LIMIT = 20000;
    double pattern = 0;
    for (double dash : shape.dashes)
        pattern += dash;
    double length = 0;
    for (const SVG_PATH &path : shape.paths)
        for (size_t i = 1; i < path.points.size(); ++i)
            length += std::hypot(path.points[i].x - path.points[i - 1].x, path.points[i].y - path.points[i - 1].y);
    return pattern > 0 && length / pattern * static_cast<double>(shape.dashes.size()) < DASH_LIMIT;
}

QPen pen_of(const SVG_SHAPE &shape, bool override_colour, uint32_t colour)
{
    QPen pen(brush_of(shape.stroke, override_colour, colour), shape.stroke_width);
    switch (shape.line_join) {
    case SVG_SHAPE::LINE_JOIN::ROUND:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case SVG_SHAPE::LINE_JOIN::BEVEL:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    default:
        pen.setJoinStyle(Qt::SvgMiterJoin);
        pen.setMiterLimit(shape.miter_limit);
        break;
    }
    switch (shape.line_cap) {
    case SVG_SHAPE::LINE_CAP::ROUND:
        pen.setCapStyle(Qt::RoundCap);
        break;
    case SVG_SHAPE::LINE_CAP::SQUARE:
        pen.setCapStyle(Qt::SquareCap);
        break;
    default:
        pen.setCapStyle(Qt::FlatCap);
        break;
    }
    if (!shape.dashes.empty() && shape.stroke_width > 0 && dashes_allowed(shape)) {
        // The toolkit measures dashes in pen widths.
        QList<qreal> pattern;
        for (double dash : shape.dashes)
            pattern.append(std::max(dash / shape.stroke_width, 1e-3));
        pen.setDashPattern(pattern);
        pen.setDashOffset(shape.dash_offset / shape.stroke_width);
    }
    return pen;
}

// The turn of the spinning shapes about the image centre, in image pixels.
QTransform spin_about_centre(const SVG_IMAGE &image, float angle)
{
    QTransform spin;
    spin.translate(image.width / 2, image.height / 2);
    spin.rotateRadians(-angle);  // the same sense as the angle of draw()
    spin.translate(-image.width / 2, -image.height / 2);
    return spin;
}

}  // namespace

SVG_RASTERIZER &SVG_RASTERIZER::instance()
{
    static SVG_RASTERIZER rasterizer;
    return rasterizer;
}

const SVG_SHAPE *SVG_RASTERIZER::draw(const SVG_IMAGE &image, WINDOW *surface, const SVG_MATRIX &to_surface,
                                      int box_x, int box_y, int box_width, int box_height, int32_t flags,
                                      uint32_t colour, bool hit_test, double hit_x, double hit_y)
{
    if (surface == nullptr || surface->graphics == nullptr || box_width <= 0 || box_height <= 0)
        return nullptr;
    QPainter &painter = surface->graphics->painter;
    painter.save();
    const QRect box(box_x, box_y, box_width, box_height);
    painter.setClipRect(box);
    if (flags & CLEAR) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(box, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const bool fill = (flags & (FILL | FILL_ALSO)) != 0;
    const bool stroke = (flags & STROKE) != 0;
    const bool override_colour = flags < 0;
    const double horizontal_scale = std::hypot(to_surface.a, to_surface.b);
    const QTransform base = transform_of(to_surface);
    const QPointF hit_point(hit_x, hit_y);
    const SVG_SHAPE *hit = nullptr;
    painter.setPen(Qt::NoPen);
    for (const SVG_SHAPE &shape : image.shapes) {
        if (!shape.visible)
            continue;
        const QTransform transform = shape.spinning ? spin_about_centre(image, spin_angle_) * base : base;
        painter.setTransform(transform);
        painter.setOpacity(shape.opacity);
        const QPainterPath path = painter_path(shape);
        if (fill && shape.fill.type != SVG_PAINT::TYPE::NONE) {
            painter.fillPath(path, brush_of(shape.fill, override_colour, colour));
            if (hit_test && transform.map(path).contains(hit_point))
                hit = &shape;
            if (shape.spinning)
                spin_angle_ += SPIN_STEP;
        }
        if (stroke && shape.stroke.type != SVG_PAINT::TYPE::NONE && shape.stroke_width * horizontal_scale > 0.01)
            painter.strokePath(path, pen_of(shape, override_colour, colour));
    }
    painter.restore();
    return hit;
}
