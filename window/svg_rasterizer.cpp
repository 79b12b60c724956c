#include "window/svg_rasterizer.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "window/frame_record.h"
#include "window/surface.h"
#include "window/svg_parser.h"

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

SVG_MATRIX matrix_of(const std::array<double, 6> &m)
{
    return SVG_MATRIX{m[0], m[1], m[2], m[3], m[4], m[5]};
}

}  // namespace

SVG_RASTERIZER &SVG_RASTERIZER::instance()
{
    static SVG_RASTERIZER rasterizer;
    return rasterizer;
}

const SVG_SHAPE *SVG_RASTERIZER::draw(const std::shared_ptr<const SVG_IMAGE> &image, WINDOW *surface,
                                      const SVG_MATRIX &to_surface, int box_x, int box_y, int box_width,
                                      int box_height, int32_t flags, uint32_t colour, bool hit_test, double hit_x,
                                      double hit_y)
{
    if (surface == nullptr || surface->graphics == nullptr || box_width <= 0 || box_height <= 0)
        return nullptr;
    DRAW_CALL &call = surface->graphics->record.add();
    call.kind = DRAW_CALL::KIND::SVG;
    call.clip = QRect(box_x, box_y, box_width, box_height);
    call.extra = flags;
    call.colour = colour;
    call.image = image;
    call.matrix = {to_surface.a, to_surface.b, to_surface.c, to_surface.d, to_surface.e, to_surface.f};
    call.spin = spin_angle_;
    // The spin advances and the hit is found as the shapes are drawn, in the same order.
    const bool fill = (flags & (FILL | FILL_ALSO)) != 0;
    const QTransform base = transform_of(to_surface);
    const QPointF hit_point(hit_x, hit_y);
    const SVG_SHAPE *hit = nullptr;
    for (const SVG_SHAPE &shape : image->shapes) {
        if (!shape.visible || !fill || shape.fill.type == SVG_PAINT::TYPE::NONE)
            continue;
        if (hit_test) {
            const QTransform transform = shape.spinning ? spin_about_centre(*image, spin_angle_) * base : base;
            if (transform.map(painter_path(shape)).contains(hit_point))
                hit = &shape;
        }
        if (shape.spinning)
            spin_angle_ += SPIN_STEP;
    }
    return hit;
}

void paint_svg(QPainter &painter, const DRAW_CALL &call)
{
    const SVG_IMAGE &image = *call.image;
    const int32_t flags = call.extra;
    painter.save();
    painter.setClipRect(call.clip);
    if (flags & SVG_RASTERIZER::CLEAR) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(call.clip, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const bool fill = (flags & (SVG_RASTERIZER::FILL | SVG_RASTERIZER::FILL_ALSO)) != 0;
    const bool stroke = (flags & SVG_RASTERIZER::STROKE) != 0;
    const bool override_colour = flags < 0;
    const double horizontal_scale = std::hypot(call.matrix[0], call.matrix[1]);
    const QTransform base = transform_of(matrix_of(call.matrix));
    float spin_angle = call.spin;
    painter.setPen(Qt::NoPen);
    for (const SVG_SHAPE &shape : image.shapes) {
        if (!shape.visible)
            continue;
        const QTransform transform = shape.spinning ? spin_about_centre(image, spin_angle) * base : base;
        painter.setTransform(transform);
        painter.setOpacity(shape.opacity);
        const QPainterPath path = painter_path(shape);
        if (fill && shape.fill.type != SVG_PAINT::TYPE::NONE) {
            painter.fillPath(path, brush_of(shape.fill, override_colour, call.colour));
            if (shape.spinning)
                spin_angle += SVG_RASTERIZER::SPIN_STEP;
        }
        if (stroke && shape.stroke.type != SVG_PAINT::TYPE::NONE && shape.stroke_width * horizontal_scale > 0.01)
            painter.strokePath(path, pen_of(shape, override_colour, call.colour));
    }
    painter.restore();
}

void paint_svg_outline(QPainter &painter, const DRAW_CALL &call)
{
    const SVG_MATRIX to_surface = matrix_of(call.matrix);
    painter.save();
    painter.setClipRect(call.clip);
    painter.setPen(QPen(QColor::fromRgba(call.colour), call.width));
    painter.setBrush(Qt::NoBrush);
    for (const SVG_SHAPE &shape : call.image->shapes) {
        for (const SVG_PATH &path : shape.paths) {
            const std::vector<SVG_POINT> &p = path.points;
            for (size_t i = 0; i + 3 < p.size(); i += 3) {
                QPainterPath segment;
                const SVG_POINT a = apply(to_surface, p[i]), b = apply(to_surface, p[i + 1]);
                const SVG_POINT c = apply(to_surface, p[i + 2]), d = apply(to_surface, p[i + 3]);
                segment.moveTo(a.x, a.y);
                segment.cubicTo(b.x, b.y, c.x, c.y, d.x, d.y);
                painter.drawPath(segment);
            }
        }
    }
    painter.restore();
}
