// SVG_PARSER: SVG text to the shape model (svg_image.h). Lengths are pixels at the given dots
// per inch (96 by default). Covers what icon files use: path (every command, arcs included),
// rect, circle, ellipse, line, polyline, polygon, g, use (of elements and symbols), defs,
// nested svg, transforms, presentation attributes and the style attribute, colours, opacity,
// fill-rule, strokes with joins, caps and dashes, linear and radial gradients (with href
// inheritance), viewBox with preserveAspectRatio, units, style sheets (see SVG_STYLE_SHEET),
// group opacity, clip paths, luminance and alpha masks, and clipped nested viewports.
// Text, embedded images, patterns, markers and filters are not drawn.
//
// Bad input never crashes or hangs: malformed numbers end a path, unknown elements are
// skipped, a use of one of its own ancestors and other reference cycles are refused, and
// deep nesting, the elements visited in all, shapes and points are bounded. Pure functions
// of their input.
#pragma once

#include <memory>
#include <vector>

#include "window/svg_image.h"

class SVG_PARSER {
public:
    // Null when the text is not XML or has no svg root element. The image is always in pixels
    // ("px"); units names nothing else.
    static std::unique_ptr<SVG_IMAGE> parse(const char *text, const char *units = "px", double dpi = 96.0);

    // Path data to subpaths of cubic segments; appends to paths. Returns false when the data
    // stopped at an error (what came before it is kept, as SVG renderers do).
    static bool parse_path_data(const char *data, std::vector<SVG_PATH> &paths);
    // A transform list ("translate(..) rotate(..) ..."); false on a syntax error.
    static bool parse_transform(const char *text, SVG_MATRIX &matrix);
    // A colour ("#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(...)", "rgba(...)", "hsl(...)",
    // "hsla(...)", a named colour, "transparent") as 0xAARRGGBB; false otherwise.
    static bool parse_colour(const char *text, uint32_t &colour);
    // A length with its unit ("12", "3mm", "50%" of reference) in pixels; false otherwise.
    static bool parse_length(const char *text, double reference, double dpi, double &pixels);

    // Ids marking shapes that turn slowly about the image centre when drawn.
    static constexpr const char *SPINNING_IDS[2] = {"g4390", "g5382"};
};

SVG_MATRIX multiply(const SVG_MATRIX &first, const SVG_MATRIX &then);
SVG_POINT apply(const SVG_MATRIX &matrix, SVG_POINT point);
// False for a matrix that cannot be inverted.
bool invert(const SVG_MATRIX &matrix, SVG_MATRIX &inverse);
// The exact bounding box (x, y, width, height) of the paths of the shapes [first, end), seen
// through matrix; false when they have no points.
bool bounds_of(const SVG_SHAPE *first, const SVG_SHAPE *end, const SVG_MATRIX &matrix, double box[4]);
