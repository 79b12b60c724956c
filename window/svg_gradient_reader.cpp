/*
 * Turns a shape's paint into an SVG_PAINT. Plain colours get the paint opacity folded into their
 * alpha. A url reference is looked up in the id table and followed through the href chain of
 * gradient elements; attributes and stops come from the first element in the chain that has them,
 * and the result is a linear or radial gradient whose transform combines the gradient's own
 * transform, the shape's bounding box for bounding-box units, and the style's transform. A
 * reference that yields no gradient gives the fallback colour or no paint.
 */
#include "window/svg_gradient_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tinyxml2.h>

#include "window/svg_number.h"
#include "window/svg_parser.h"

namespace {

// Caps the href chain, so a cycle of references ends after 16 elements.
constexpr int HREF_DEPTH_LIMIT = 16;
constexpr size_t STOP_LIMIT = 256;

uint32_t with_opacity(uint32_t colour, double opacity)
{
    // The alpha is scaled and rounded half away from zero: 0xFF at opacity 0.5 gives 127.5, stored
    // as 128; the colour bits stay untouched.
    const double alpha = static_cast<double>(colour >> 24) * std::clamp(opacity, 0.0, 1.0);
    return (colour & 0x00FFFFFFu) | static_cast<uint32_t>(std::lround(alpha)) << 24;
}

const char *href_of(const tinyxml2::XMLElement *element)
{
    const char *href = element->Attribute("xlink:href");
    if (href == nullptr)
        href = element->Attribute("href");
    // Only fragment references ("#id") count, and the id after '#' is returned; xlink:href is
    // preferred over href.
    return (href != nullptr && href[0] == '#') ? href + 1 : nullptr;
}

// The chain of gradient elements linked by href, the referencing one first.
int gradient_chain(const tinyxml2::XMLElement *first, const SVG_ID_TABLE &ids,
                   const tinyxml2::XMLElement *chain[HREF_DEPTH_LIMIT])
{
    int count = 0;
    // The walk stops at a non-gradient element, an unknown id or the limit; a cycle a to b to a
    // fills all 16 slots with repeats.
    for (const tinyxml2::XMLElement *element = first; element != nullptr && count < HREF_DEPTH_LIMIT;) {
        const char *name = local_name(element);
        if (std::strcmp(name, "linearGradient") != 0 && std::strcmp(name, "radialGradient") != 0)
            break;
        chain[count++] = element;
        const char *href = href_of(element);
        auto found = href != nullptr ? ids.find(href) : ids.end();
        element = found != ids.end() ? found->second : nullptr;
    }
    return count;
}

const char *attribute_in(const tinyxml2::XMLElement *const *chain, int count, const char *name)
{
    // The first element that has the attribute wins, so a referencing gradient overrides the ones
    // it references.
    for (int i = 0; i < count; ++i)
        if (const char *value = chain[i]->Attribute(name))
            return value;
    return nullptr;
}

// A coordinate: a fraction for bounding-box units, else a length against reference.
double coordinate(const char *text, double fallback, bool bounding_box, double reference, double dpi)
{
    if (text == nullptr)
        return fallback;
    double value = fallback;
    if (bounding_box) {
        const char *end = svg_number::read(svg_number::skip_spaces(text), value);
        if (end == nullptr)
            return fallback;
        // In bounding-box units "50%" gives 0.5, and any other text after the number is ignored.
        return *end == '%' ? value / 100.0 : value;
    }
    return SVG_PARSER::parse_length(text, reference, dpi, value) ? value : fallback;
}

void read_stops(const tinyxml2::XMLElement *const *chain, int count, double opacity, const SVG_STYLE_SHEET &sheet,
                SVG_GRADIENT &gradient)
{
    // Stops come from the first element in the chain that has any stop children; elements further
    // along contribute none.
    for (int i = 0; i < count && gradient.stops.empty(); ++i) {
        for (const tinyxml2::XMLElement *stop = chain[i]->FirstChildElement();
             stop != nullptr && gradient.stops.size() < STOP_LIMIT; stop = stop->NextSiblingElement()) {
            if (std::strcmp(local_name(stop), "stop") != 0)
                continue;
            SVG_STYLE properties;
            // Presentation attributes come first, then style-sheet rules, then the style
            // attribute, following SVG's precedence from lowest to highest.
            for (const char *name : {"color", "stop-color", "stop-opacity"})
                if (const char *value = stop->Attribute(name))
                    properties.apply(name, value);
            sheet.apply(stop, properties);
            properties.apply_declarations(stop->Attribute("style"));
            // The offset is read like a bounding-box fraction, so "40%" gives 0.4, then clamped to
            // 0..1.
            double offset = std::clamp(coordinate(stop->Attribute("offset"), 0.0, true, 1.0, 96.0), 0.0, 1.0);
            // Offsets 0.6 then 0.3 store the second as 0.6.
            if (!gradient.stops.empty())
                offset = std::max(offset, gradient.stops.back().offset);  // offsets never go back
            gradient.stops.push_back({offset, with_opacity(properties.stop_colour, properties.stop_opacity * opacity)});
        }
    }
}

SVG_GRADIENT::SPREAD spread_of(const char *text)
{
    if (text != nullptr && std::strcmp(text, "reflect") == 0)
        return SVG_GRADIENT::SPREAD::REFLECT;
    if (text != nullptr && std::strcmp(text, "repeat") == 0)
        return SVG_GRADIENT::SPREAD::REPEAT;
    return SVG_GRADIENT::SPREAD::PAD;
}

SVG_PAINT gradient_paint(const tinyxml2::XMLElement *const *chain, int count, double opacity, const SVG_STYLE &style,
                         const SVG_STYLE_SHEET &sheet, const double bounds[4])
{
    SVG_PAINT paint;
    SVG_GRADIENT &g = paint.gradient;
    read_stops(chain, count, opacity, sheet, g);
    // No stops at all means no paint; a single stop paints its colour as a plain fill.
    if (g.stops.empty())
        return SVG_PAINT{};
    if (g.stops.size() == 1) {
        paint.type = SVG_PAINT::TYPE::COLOUR;
        paint.colour = g.stops.front().colour;
        return paint;
    }
    const char *units = attribute_in(chain, count, "gradientUnits");
    // Bounding-box units are the default; only the exact value "userSpaceOnUse" selects user
    // space.
    const bool box = units == nullptr || std::strcmp(units, "userSpaceOnUse") != 0;
    const double w = style.viewport_width, h = style.viewport_height;
    // The normalised diagonal used as the base for r: a viewport of 100 by 100 gives 100.
    const double diagonal = std::sqrt((w * w + h * h) / 2);
    const double dpi = style.dpi;
    auto read = [&](const char *name, double fallback, double reference) {
        return coordinate(attribute_in(chain, count, name), fallback, box, reference, dpi);
    };
    const bool linear = std::strcmp(local_name(chain[0]), "linearGradient") == 0;
    if (linear) {
        paint.type = SVG_PAINT::TYPE::LINEAR_GRADIENT;
        g.x1 = read("x1", 0, w);
        g.y1 = read("y1", 0, h);
        // x2 defaults to 100%: 1.0 in box units, the viewport width in user space.
        g.x2 = read("x2", box ? 1.0 : w, w);
        g.y2 = read("y2", 0, h);
    } else {
        paint.type = SVG_PAINT::TYPE::RADIAL_GRADIENT;
        g.cx = read("cx", box ? 0.5 : w / 2, w);
        g.cy = read("cy", box ? 0.5 : h / 2, h);
        g.r = read("r", box ? 0.5 : diagonal / 2, diagonal);
        // The focal point defaults to the centre read just above.
        g.fx = read("fx", g.cx, w);
        g.fy = read("fy", g.cy, h);
    }
    g.spread = spread_of(attribute_in(chain, count, "spreadMethod"));
    SVG_MATRIX own;
    if (const char *transform = attribute_in(chain, count, "gradientTransform"))
        SVG_PARSER::parse_transform(transform, own);
    SVG_MATRIX to_user = own;
    if (box) {
        // Maps the unit square onto the bounds (x, y, width, height): with bounds (10, 20, 100,
        // 50) the point (1, 1) lands at (110, 70).
        const SVG_MATRIX box_matrix{bounds[2], 0, 0, bounds[3], bounds[0], bounds[1]};
        to_user = multiply(own, box_matrix);
    }
    g.transform = multiply(to_user, style.transform);
    return paint;
}

}  // namespace

const char *local_name(const tinyxml2::XMLElement *element)
{
    const char *name = element->Name();
    if (name == nullptr)
        return "";
    // "svg:rect" gives "rect"; a null name gives the empty string.
    const char *colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

SVG_PAINT resolve_paint(const SVG_STYLE::PAINT &paint, double paint_opacity, const SVG_STYLE &style,
                        const SVG_ID_TABLE &ids, const SVG_STYLE_SHEET &sheet, const double bounds[4])
{
    SVG_PAINT resolved;
    switch (paint.kind) {
    case SVG_STYLE::PAINT::KIND::NONE:
        return resolved;
    case SVG_STYLE::PAINT::KIND::COLOUR:
    case SVG_STYLE::PAINT::KIND::CURRENT_COLOUR:
        resolved.type = SVG_PAINT::TYPE::COLOUR;
        // currentColor takes the style's colour; both kinds then get the paint opacity.
        resolved.colour = with_opacity(paint.kind == SVG_STYLE::PAINT::KIND::COLOUR ? paint.colour : style.colour,
                                       paint_opacity);
        return resolved;
    case SVG_STYLE::PAINT::KIND::URL:
        break;
    }
    auto found = ids.find(paint.url);
    const tinyxml2::XMLElement *chain[HREF_DEPTH_LIMIT] = {};
    const int count = found != ids.end() ? gradient_chain(found->second, ids, chain) : 0;
    // A zero width or height, such as a horizontal line, gives bounding-box units nothing to map
    // onto, so such a gradient is skipped.
    const bool degenerate_box = bounds[2] <= 0 || bounds[3] <= 0;
    if (count > 0) {
        const char *units = attribute_in(chain, count, "gradientUnits");
        const bool box = units == nullptr || std::strcmp(units, "userSpaceOnUse") != 0;
        if (!(box && degenerate_box))
            return gradient_paint(chain, count, paint_opacity, style, sheet, bounds);
    }
    // Without a fallback, resolved stays at TYPE::NONE.
    if (paint.has_fallback) {
        resolved.type = SVG_PAINT::TYPE::COLOUR;
        resolved.colour = with_opacity(paint.fallback, paint_opacity);
    }
    return resolved;
}
