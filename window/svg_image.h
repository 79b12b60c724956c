// The shape model of a parsed SVG document: every element reduced to shapes of cubic Bezier
// paths in image pixels (viewBox and all transforms applied), with their paint, and the
// layers that group opacity, clip paths, masks and clipped viewports make of them. Plain
// data, built by SVG_PARSER and drawn by SVG_RASTERIZER.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An affine transform (x', y') = (a x + c y + e, b x + d y + f), SVG's matrix(a b c d e f).
struct SVG_MATRIX {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct SVG_POINT {
    double x = 0, y = 0;
};

struct SVG_GRADIENT_STOP {
    double offset = 0;          // 0..1
    uint32_t colour = 0;        // 0xAARRGGBB, stop-opacity applied
};

struct SVG_GRADIENT {
    enum class SPREAD : int { PAD, REFLECT, REPEAT };
    // Gradient geometry in its own space; `transform` maps it to image pixels (the bounding
    // box of the shape is already folded in for objectBoundingBox units).
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0;        // linear
    double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5;  // radial
    SVG_MATRIX transform;
    SPREAD spread = SPREAD::PAD;
    std::vector<SVG_GRADIENT_STOP> stops;
};

struct SVG_PAINT {
    enum class TYPE : int { NONE, COLOUR, LINEAR_GRADIENT, RADIAL_GRADIENT };
    TYPE type = TYPE::NONE;
    uint32_t colour = 0;        // 0xAARRGGBB for TYPE::COLOUR (paint opacity applied)
    SVG_GRADIENT gradient;      // for the gradient types
};

// One subpath: points[0] is the start, then three points per cubic segment.
struct SVG_PATH {
    std::vector<SVG_POINT> points;
    bool closed = false;
};

struct SVG_SHAPE {
    enum class FILL_RULE : int { NONZERO, EVENODD };
    enum class LINE_JOIN : int { MITER, ROUND, BEVEL };
    enum class LINE_CAP : int { BUTT, ROUND, SQUARE };
    static constexpr size_t ID_LENGTH = 63;

    std::string id;             // at most ID_LENGTH characters
    SVG_PAINT fill;
    SVG_PAINT stroke;
    double opacity = 1.0;       // of the shape's own paint; group opacity is a layer
    double stroke_width = 1.0;  // image pixels
    double miter_limit = 4.0;
    std::vector<double> dashes; // image pixels; empty for a solid stroke
    double dash_offset = 0.0;
    FILL_RULE fill_rule = FILL_RULE::NONZERO;
    LINE_JOIN line_join = LINE_JOIN::MITER;
    LINE_CAP line_cap = LINE_CAP::BUTT;
    bool visible = true;
    // The shape or an enclosing group has an id containing one of the spinning group ids.
    bool spinning = false;
    std::vector<std::string> group_ids;  // ids of the enclosing groups, outermost first
    std::vector<SVG_PATH> paths;
};

struct SVG_IMAGE;

// Shapes drawn together into a layer of their own, which then is composited once: with its
// opacity, kept only where the clip image has coverage and weighted by the mask image.
// Layers nest like the elements that made them; they are listed parents first.
struct SVG_LAYER {
    size_t first = 0;           // the shapes [first, end) of the image
    size_t end = 0;
    double opacity = 1.0;
    std::shared_ptr<const SVG_IMAGE> clip;  // null: no clip; its shapes are filled opaque
    std::shared_ptr<const SVG_IMAGE> mask;  // null: no mask
    bool alpha_mask = false;    // the mask weighs by its alpha, else by its luminance
};

struct SVG_IMAGE {
    double width = 0;           // pixels
    double height = 0;
    std::vector<SVG_SHAPE> shapes;
    std::vector<SVG_LAYER> layers;
};
