#include "window/svg_rasterizer.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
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

namespace {

// Layers nested deeper than this, or that would take more pixels than this in all at once,
// are drawn straight into their parent, without their opacity, clip and mask: each level
// holds up to three images of the size of the box.
constexpr int LAYER_DEPTH_LIMIT = 16;
constexpr double LAYER_PIXEL_LIMIT = 64.0 * 1024 * 1024;

// What one draw call paints with.
struct PAINTING {
    const SVG_IMAGE *image = nullptr;  // the drawn image (its centre is the spin centre)
    QTransform base;                   // image pixels to logical surface pixels
    float spin = 0.0f;
    bool fill = false;
    bool stroke = false;
    bool override_colour = false;
    uint32_t colour = 0;
    double horizontal_scale = 1.0;
    QRect box;                         // logical surface pixels
    double device_scale = 1.0;
    double layer_pixels = 0;           // held by the layers being drawn

    double box_pixels() const
    {
        return static_cast<double>(box.width()) * box.height() * device_scale * device_scale;
    }
};

// A subpath of one point, or of segments that do not move: its stroke is only its caps.
bool zero_length(const SVG_PATH &path)
{
    const SVG_POINT start = path.points.front();
    return std::all_of(path.points.begin(), path.points.end(),
                       [&](const SVG_POINT &p) { return p.x == start.x && p.y == start.y; });
}

// The round caps of zero-length subpaths, which the toolkit's stroker leaves out: dots as
// wide as the stroke. (Square caps have no direction there and draw nothing.)
void paint_dots(QPainter &painter, const SVG_SHAPE &shape, const QBrush &brush)
{
    if (shape.line_cap != SVG_SHAPE::LINE_CAP::ROUND || !shape.dashes.empty())
        return;
    const double r = shape.stroke_width / 2;
    QPainterPath dots;
    for (const SVG_PATH &path : shape.paths)
        if (zero_length(path))
            dots.addEllipse(QPointF(path.points.front().x, path.points.front().y), r, r);
    if (!dots.isEmpty())
        painter.fillPath(dots, brush);
}

void paint_shape(QPainter &painter, const QTransform &offset, const SVG_SHAPE &shape, PAINTING &p)
{
    if (!shape.visible)
        return;
    const QTransform transform = shape.spinning ? spin_about_centre(*p.image, p.spin) * p.base : p.base;
    painter.setTransform(transform * offset);
    painter.setOpacity(shape.opacity);
    const QPainterPath path = painter_path(shape);
    if (p.fill && shape.fill.type != SVG_PAINT::TYPE::NONE) {
        painter.fillPath(path, brush_of(shape.fill, p.override_colour, p.colour));
        if (shape.spinning)
            p.spin += SVG_RASTERIZER::SPIN_STEP;
    }
    if (p.stroke && shape.stroke.type != SVG_PAINT::TYPE::NONE && shape.stroke_width * p.horizontal_scale > 0.01) {
        const QPen pen = pen_of(shape, p.override_colour, p.colour);
        painter.strokePath(path, pen);
        paint_dots(painter, shape, pen.brush());
    }
}

QImage new_layer(const PAINTING &p)
{
    QImage layer(static_cast<int>(std::ceil(p.box.width() * p.device_scale)),
                 static_cast<int>(std::ceil(p.box.height() * p.device_scale)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    layer.setDevicePixelRatio(p.device_scale);
    return layer;
}

void paint_shapes(QPainter &painter, const QTransform &offset, const SVG_IMAGE &image, size_t first, size_t end,
                  size_t &next_layer, PAINTING &p, int depth);

// Keeps the layer only where the weights have alpha.
void weigh(QImage &layer, const QImage &weights)
{
    QPainter painter(&layer);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), weights);
}

// The mask's luminance (of its premultiplied colours, so its alpha counts too) as alpha.
void luminance_to_alpha(QImage &mask)
{
    for (int y = 0; y < mask.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const QRgb pixel = row[x];
            const int luminance = (qRed(pixel) * 13933 + qGreen(pixel) * 46884 + qBlue(pixel) * 4725 + 32768) >> 16;
            row[x] = qRgba(0, 0, 0, std::min(luminance, 255));
        }
    }
}

// A clip or mask image drawn into a layer of its own. Its shapes keep their own paint and
// do not turn the spinning angle of the drawn image.
QImage paint_weights(const SVG_IMAGE &weights, const PAINTING &p, bool stroke, int depth)
{
    QImage layer = new_layer(p);
    PAINTING own = p;
    own.fill = true;
    own.stroke = stroke;
    own.override_colour = false;
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    size_t next_layer = 0;
    paint_shapes(painter, QTransform::fromTranslate(-p.box.x(), -p.box.y()), weights, 0, weights.shapes.size(),
                 next_layer, own, depth);
    return layer;
}

void paint_layer(QPainter &painter, const QTransform &offset, const SVG_IMAGE &image, const SVG_LAYER &layer,
                 size_t &next_layer, PAINTING &p, int depth)
{
    const double held = 3 * p.box_pixels();
    if (depth >= LAYER_DEPTH_LIMIT || p.layer_pixels + held > LAYER_PIXEL_LIMIT) {
        paint_shapes(painter, offset, image, layer.first, layer.end, next_layer, p, depth);
        return;
    }
    p.layer_pixels += held;
    QImage pixels = new_layer(p);
    {
        QPainter layer_painter(&pixels);
        layer_painter.setRenderHint(QPainter::Antialiasing);
        paint_shapes(layer_painter, QTransform::fromTranslate(-p.box.x(), -p.box.y()), image, layer.first, layer.end,
                     next_layer, p, depth + 1);
    }
    if (layer.clip != nullptr)
        weigh(pixels, paint_weights(*layer.clip, p, false, depth + 1));
    if (layer.mask != nullptr) {
        QImage mask = paint_weights(*layer.mask, p, true, depth + 1);
        if (!layer.alpha_mask)
            luminance_to_alpha(mask);
        weigh(pixels, mask);
    }
    p.layer_pixels -= held;
    painter.save();
    painter.setTransform(offset);
    painter.setOpacity(layer.opacity);
    painter.drawImage(QPointF(p.box.x(), p.box.y()), pixels);
    painter.restore();
}

// Paints the shapes [first, end) of image and the layers among them, from the layer
// next_layer on; next_layer ends past the last layer used.
void paint_shapes(QPainter &painter, const QTransform &offset, const SVG_IMAGE &image, size_t first, size_t end,
                  size_t &next_layer, PAINTING &p, int depth)
{
    size_t i = first;
    while (i < end) {
        if (next_layer < image.layers.size() && image.layers[next_layer].first == i) {
            const SVG_LAYER &layer = image.layers[next_layer++];
            if (layer.end > layer.first && layer.end <= end) {
                paint_layer(painter, offset, image, layer, next_layer, p, depth);
                i = layer.end;
            }
            continue;
        }
        paint_shape(painter, offset, image.shapes[i], p);
        ++i;
    }
    // Layers that hold nothing, at the end of the range.
    while (next_layer < image.layers.size() && image.layers[next_layer].first == end &&
           image.layers[next_layer].end == end)
        ++next_layer;
}

}  // namespace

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
    PAINTING p;
    p.image = &image;
    p.base = transform_of(matrix_of(call.matrix));
    p.spin = call.spin;
    p.fill = (flags & (SVG_RASTERIZER::FILL | SVG_RASTERIZER::FILL_ALSO)) != 0;
    p.stroke = (flags & SVG_RASTERIZER::STROKE) != 0;
    p.override_colour = flags < 0;
    p.colour = call.colour;
    p.horizontal_scale = std::hypot(call.matrix[0], call.matrix[1]);
    p.box = call.clip;
    p.device_scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    painter.setPen(Qt::NoPen);
    size_t next_layer = 0;
    paint_shapes(painter, QTransform(), image, 0, image.shapes.size(), next_layer, p, 0);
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
