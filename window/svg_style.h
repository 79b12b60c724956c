// SVG_STYLE: the inherited drawing state while an SVG document is walked (presentation
// attributes, the style attribute, the current transform). Private to the window layer.
#pragma once

#include <string>
#include <vector>

#include "window/svg_image.h"

struct SVG_STYLE {
    // A paint as written: resolved against the shape's bounding box when the shape is made.
    struct PAINT {
        enum class KIND : int { NONE, COLOUR, CURRENT_COLOUR, URL };
        KIND kind = KIND::NONE;
        uint32_t colour = 0xFF000000;
        std::string url;       // id of the referenced gradient
        bool has_fallback = false;
        uint32_t fallback = 0;
    };

    PAINT fill{PAINT::KIND::COLOUR, 0xFF000000, {}, false, 0};
    PAINT stroke;
    double fill_opacity = 1.0;
    double stroke_opacity = 1.0;
    // Not inherited: each element starts with these and the group layers combine them.
    double opacity = 1.0;
    std::string clip_path;         // id of the clipPath element, or empty
    std::string mask;              // id of the mask element, or empty
    bool overflow_visible = false; // a nested viewport does not clip its content
    bool alpha_mask = false;       // mask-type: alpha (else luminance)

    double stroke_width = 1.0;
    double miter_limit = 4.0;
    std::vector<double> dashes;
    double dash_offset = 0.0;
    SVG_SHAPE::FILL_RULE fill_rule = SVG_SHAPE::FILL_RULE::NONZERO;
    SVG_SHAPE::FILL_RULE clip_rule = SVG_SHAPE::FILL_RULE::NONZERO;
    SVG_SHAPE::LINE_JOIN line_join = SVG_SHAPE::LINE_JOIN::MITER;
    SVG_SHAPE::LINE_CAP line_cap = SVG_SHAPE::LINE_CAP::BUTT;
    uint32_t colour = 0xFF000000;  // the "color" property, for currentColor
    uint32_t stop_colour = 0xFF000000;  // of a gradient stop
    double stop_opacity = 1.0;
    bool visible = true;
    bool displayed = true;         // display:none hides the element and its children
    SVG_MATRIX transform;          // element space to image pixels
    double viewport_width = 100.0;
    double viewport_height = 100.0;
    double dpi = 96.0;

    // Applies one property; unknown names and bad values leave the state as it was.
    void apply(const char *name, const char *value);
    // Applies every "name: value" declaration of a style attribute.
    void apply_declarations(const char *declarations);
    // The state a child element starts from: the inherited properties, none of the others.
    SVG_STYLE inherited() const;
};
