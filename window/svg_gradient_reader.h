// Resolving a paint server reference ("url(#id)") of an SVG document to a gradient for one
// shape: href inheritance, units, stops. Private to the window layer.
#pragma once

#include <map>
#include <string>

#include "window/svg_image.h"
#include "window/svg_style.h"
#include "window/svg_style_sheet.h"

namespace tinyxml2 {
class XMLElement;
}

using SVG_ID_TABLE = std::map<std::string, const tinyxml2::XMLElement *>;

// The paint of a shape whose untransformed bounding box is (x, y, width, height); opacity is
// folded into the colours. A reference to nothing usable gives the fallback colour or none.
SVG_PAINT resolve_paint(const SVG_STYLE::PAINT &paint, double paint_opacity, const SVG_STYLE &style,
                        const SVG_ID_TABLE &ids, const SVG_STYLE_SHEET &sheet, const double bounds[4]);
// The local name of an element ("svg:rect" -> "rect").
const char *local_name(const tinyxml2::XMLElement *element);
