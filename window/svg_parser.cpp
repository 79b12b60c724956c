// The document walk of the SVG parser: elements, inheritance, use references and the root
// viewport, down to shapes in image pixels.
#include "window/svg_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tinyxml2.h>

#include "util/format_text.h"
#include "window/svg_gradient_reader.h"
#include "window/svg_number.h"
#include "window/svg_style.h"

namespace {

constexpr int DEPTH_LIMIT = 64;
constexpr int USE_DEPTH_LIMIT = 8;
constexpr size_t SHAPE_LIMIT = 20000;
constexpr size_t POINT_LIMIT = 4000000;

// Presentation attributes that feed the style.
constexpr const char *PROPERTIES[] = {
    "fill", "stroke", "color", "fill-opacity", "stroke-opacity", "opacity", "stroke-width", "stroke-miterlimit",
    "stroke-dasharray", "stroke-dashoffset", "fill-rule", "visibility", "display", "stroke-linejoin",
    "stroke-linecap",
};

struct VIEW_BOX {
    double x = 0, y = 0, width = 0, height = 0;
    bool valid = false;
};

VIEW_BOX view_box_of(const tinyxml2::XMLElement *element)
{
    VIEW_BOX box;
    const char *text = element->Attribute("viewBox");
    if (text == nullptr)
        return box;
    double values[4];
    const char *p = text;
    for (double &value : values)
        if (p == nullptr || (p = svg_number::read(svg_number::skip_separators(p), value)) == nullptr)
            return box;
    box = VIEW_BOX{values[0], values[1], values[2], values[3], values[2] > 0 && values[3] > 0};
    return box;
}

// The transform that fits a view box into a viewport of width x height, as
// preserveAspectRatio says.
SVG_MATRIX fit_view_box(const VIEW_BOX &box, double width, double height, const char *aspect)
{
    double sx = width / box.width, sy = height / box.height;
    std::string mode = aspect != nullptr ? aspect : "xMidYMid meet";
    double tx = -box.x * sx, ty = -box.y * sy;
    if (mode.rfind("none", 0) != 0) {
        const double scale = mode.find("slice") != std::string::npos ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = scale;
        const double free_x = width - box.width * scale, free_y = height - box.height * scale;
        const double align_x = mode.find("xMin") != std::string::npos ? 0 : mode.find("xMax") != std::string::npos ? 1 : 0.5;
        const double align_y = mode.find("YMin") != std::string::npos ? 0 : mode.find("YMax") != std::string::npos ? 1 : 0.5;
        tx = -box.x * scale + free_x * align_x;
        ty = -box.y * scale + free_y * align_y;
    }
    return SVG_MATRIX{sx, 0, 0, sy, tx, ty};
}

class DOCUMENT_WALK {
public:
    DOCUMENT_WALK(SVG_IMAGE &image, const SVG_ID_TABLE &ids) : image_(image), ids_(ids) {}

    void element(const tinyxml2::XMLElement *node, const SVG_STYLE &parent, int depth, int use_depth);

private:
    double length(const tinyxml2::XMLElement *node, const char *name, double reference, const SVG_STYLE &style,
                  double fallback = 0) const
    {
        double value = fallback;
        const char *text = node->Attribute(name);
        return text != nullptr && SVG_PARSER::parse_length(text, reference, style.dpi, value) ? value : fallback;
    }

    void children(const tinyxml2::XMLElement *node, const SVG_STYLE &style, int depth, int use_depth)
    {
        for (const tinyxml2::XMLElement *child = node->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            element(child, style, depth + 1, use_depth);
    }

    void group(const tinyxml2::XMLElement *node, const SVG_STYLE &style, int depth, int use_depth)
    {
        const char *id = node->Attribute("id");
        group_ids_.push_back(id != nullptr ? id : "");
        children(node, style, depth, use_depth);
        group_ids_.pop_back();
    }

    void nested_viewport(const tinyxml2::XMLElement *node, SVG_STYLE style, int depth, int use_depth);
    void use(const tinyxml2::XMLElement *node, SVG_STYLE style, int depth, int use_depth);
    std::string path_data_of(const tinyxml2::XMLElement *node, const char *name, const SVG_STYLE &style) const;
    void shape(const tinyxml2::XMLElement *node, const SVG_STYLE &style, const char *data);

    SVG_IMAGE &image_;
    const SVG_ID_TABLE &ids_;
    std::vector<std::string> group_ids_;
    size_t points_ = 0;
};

SVG_STYLE styled(const tinyxml2::XMLElement *node, const SVG_STYLE &parent)
{
    SVG_STYLE style = parent;
    style.opacity = parent.opacity;
    for (const char *property : PROPERTIES)
        if (const char *value = node->Attribute(property))
            style.apply(property, value);
    if (const char *declarations = node->Attribute("style"))
        style.apply_declarations(declarations);
    SVG_MATRIX own;
    if (const char *transform = node->Attribute("transform"); transform != nullptr &&
                                                              SVG_PARSER::parse_transform(transform, own))
        style.transform = multiply(own, parent.transform);
    return style;
}

void DOCUMENT_WALK::element(const tinyxml2::XMLElement *node, const SVG_STYLE &parent, int depth, int use_depth)
{
    if (depth > DEPTH_LIMIT || image_.shapes.size() >= SHAPE_LIMIT)
        return;
    const SVG_STYLE style = styled(node, parent);
    if (!style.displayed)
        return;
    const char *name = local_name(node);
    if (std::strcmp(name, "g") == 0 || std::strcmp(name, "a") == 0 || std::strcmp(name, "switch") == 0)
        group(node, style, depth, use_depth);
    else if (std::strcmp(name, "svg") == 0)
        nested_viewport(node, style, depth, use_depth);
    else if (std::strcmp(name, "use") == 0)
        use(node, style, depth, use_depth);
    else {
        const std::string data = path_data_of(node, name, style);
        if (!data.empty())
            shape(node, style, data.c_str());
    }
}

void DOCUMENT_WALK::nested_viewport(const tinyxml2::XMLElement *node, SVG_STYLE style, int depth, int use_depth)
{
    const double width = length(node, "width", style.viewport_width, style, style.viewport_width);
    const double height = length(node, "height", style.viewport_height, style, style.viewport_height);
    const SVG_MATRIX place{1, 0, 0, 1, length(node, "x", style.viewport_width, style),
                           length(node, "y", style.viewport_height, style)};
    SVG_MATRIX inner = place;
    const VIEW_BOX box = view_box_of(node);
    if (box.valid) {
        inner = multiply(fit_view_box(box, width, height, node->Attribute("preserveAspectRatio")), place);
        style.viewport_width = box.width;
        style.viewport_height = box.height;
    }
    style.transform = multiply(inner, style.transform);
    group(node, style, depth, use_depth);
}

void DOCUMENT_WALK::use(const tinyxml2::XMLElement *node, SVG_STYLE style, int depth, int use_depth)
{
    if (use_depth >= USE_DEPTH_LIMIT)
        return;
    const char *href = node->Attribute("xlink:href");
    if (href == nullptr)
        href = node->Attribute("href");
    if (href == nullptr || href[0] != '#')
        return;
    auto found = ids_.find(href + 1);
    if (found == ids_.end())
        return;
    const SVG_MATRIX offset{1, 0, 0, 1, length(node, "x", style.viewport_width, style),
                            length(node, "y", style.viewport_height, style)};
    style.transform = multiply(offset, style.transform);
    const char *id = node->Attribute("id");
    group_ids_.push_back(id != nullptr ? id : "");
    if (std::strcmp(local_name(found->second), "symbol") == 0)
        group(found->second, styled(found->second, style), depth + 1, use_depth + 1);
    else
        element(found->second, style, depth + 1, use_depth + 1);
    group_ids_.pop_back();
}

// Every basic shape written as path data, so one reader makes all the segments.
std::string DOCUMENT_WALK::path_data_of(const tinyxml2::XMLElement *node, const char *name, const SVG_STYLE &style) const
{
    const double w = style.viewport_width, h = style.viewport_height;
    const double diagonal = std::sqrt((w * w + h * h) / 2);
    if (std::strcmp(name, "path") == 0) {
        const char *data = node->Attribute("d");
        return data != nullptr ? data : "";
    }
    if (std::strcmp(name, "rect") == 0) {
        const double x = length(node, "x", w, style), y = length(node, "y", h, style);
        const double width = length(node, "width", w, style), height = length(node, "height", h, style);
        if (width <= 0 || height <= 0)
            return "";
        double rx = length(node, "rx", w, style, -1), ry = length(node, "ry", h, style, -1);
        if (rx < 0)
            rx = std::max(ry, 0.0);
        if (ry < 0)
            ry = rx;
        rx = std::min(rx, width / 2);
        ry = std::min(ry, height / 2);
        if (rx <= 0 || ry <= 0)
            return format_text("M%.17g,%.17g h%.17g v%.17g h%.17g z", x, y, width, height, -width);
        const double straight_x = width - 2 * rx, straight_y = height - 2 * ry;
        return format_text("M%.17g,%.17g h%.17g a%.17g,%.17g 0 0 1 %.17g,%.17g v%.17g a%.17g,%.17g 0 0 1 %.17g,%.17g "
                         "h%.17g a%.17g,%.17g 0 0 1 %.17g,%.17g v%.17g a%.17g,%.17g 0 0 1 %.17g,%.17g z",
                         x + rx, y, straight_x, rx, ry, rx, ry, straight_y, rx, ry, -rx, ry, -straight_x, rx, ry, -rx,
                         -ry, -straight_y, rx, ry, rx, -ry);
    }
    if (std::strcmp(name, "circle") == 0 || std::strcmp(name, "ellipse") == 0) {
        const bool circle = name[0] == 'c';
        const double cx = length(node, "cx", w, style), cy = length(node, "cy", h, style);
        const double rx = circle ? length(node, "r", diagonal, style) : length(node, "rx", w, style);
        const double ry = circle ? rx : length(node, "ry", h, style);
        if (rx <= 0 || ry <= 0)
            return "";
        return format_text("M%.17g,%.17g A%.17g,%.17g 0 0 1 %.17g,%.17g A%.17g,%.17g 0 0 1 %.17g,%.17g "
                         "A%.17g,%.17g 0 0 1 %.17g,%.17g A%.17g,%.17g 0 0 1 %.17g,%.17g Z",
                         cx + rx, cy, rx, ry, cx, cy + ry, rx, ry, cx - rx, cy, rx, ry, cx, cy - ry, rx, ry, cx + rx, cy);
    }
    if (std::strcmp(name, "line") == 0)
        return format_text("M%.17g,%.17g L%.17g,%.17g", length(node, "x1", w, style), length(node, "y1", h, style),
                         length(node, "x2", w, style), length(node, "y2", h, style));
    if (std::strcmp(name, "polyline") == 0 || std::strcmp(name, "polygon") == 0) {
        const char *points = node->Attribute("points");
        if (points == nullptr)
            return "";
        std::string data("M");
        data += points;
        if (name[4] == 'g')
            data += 'Z';  // a polygon closes
        return data;
    }
    return "";
}

void DOCUMENT_WALK::shape(const tinyxml2::XMLElement *node, const SVG_STYLE &style, const char *data)
{
    SVG_SHAPE shape;
    SVG_PARSER::parse_path_data(data, shape.paths);
    double bounds[4] = {0, 0, 0, 0};
    double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
    for (const SVG_PATH &path : shape.paths) {
        for (const SVG_POINT &point : path.points) {
            min_x = std::min(min_x, point.x);
            min_y = std::min(min_y, point.y);
            max_x = std::max(max_x, point.x);
            max_y = std::max(max_y, point.y);
        }
        points_ += path.points.size();
    }
    if (shape.paths.empty() || points_ > POINT_LIMIT)
        return;
    bounds[0] = min_x;
    bounds[1] = min_y;
    bounds[2] = max_x - min_x;
    bounds[3] = max_y - min_y;
    for (SVG_PATH &path : shape.paths)
        for (SVG_POINT &point : path.points)
            point = apply(style.transform, point);
    const SVG_MATRIX &m = style.transform;
    const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    const char *id = node->Attribute("id");
    shape.id = std::string(id != nullptr ? id : "").substr(0, SVG_SHAPE::ID_LENGTH);
    shape.fill = resolve_paint(style.fill, style.fill_opacity, style, ids_, bounds);
    shape.stroke = resolve_paint(style.stroke, style.stroke_opacity, style, ids_, bounds);
    if (std::strcmp(local_name(node), "line") == 0)
        shape.fill = SVG_PAINT{};  // a line encloses no area
    shape.opacity = style.opacity;
    shape.stroke_width = style.stroke_width * scale;
    shape.miter_limit = style.miter_limit;
    for (double dash : style.dashes)
        shape.dashes.push_back(dash * scale);
    shape.dash_offset = style.dash_offset * scale;
    shape.fill_rule = style.fill_rule;
    shape.line_join = style.line_join;
    shape.line_cap = style.line_cap;
    shape.visible = style.visible;
    shape.group_ids = group_ids_;
    auto marked = [](const std::string &text) {
        for (const char *spinning : SVG_PARSER::SPINNING_IDS)
            if (text.find(spinning) != std::string::npos)
                return true;
        return false;
    };
    shape.spinning = marked(shape.id) || std::any_of(group_ids_.begin(), group_ids_.end(), marked);
    image_.shapes.push_back(std::move(shape));
}

void collect_ids(const tinyxml2::XMLElement *node, SVG_ID_TABLE &ids, int depth)
{
    if (depth > DEPTH_LIMIT)
        return;
    if (const char *id = node->Attribute("id"))
        ids.emplace(id, node);
    for (const tinyxml2::XMLElement *child = node->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        collect_ids(child, ids, depth + 1);
}

// The image size and the transform of the root viewport. Sizes missing or given in percent
// come from the view box, else from the drawing's extent.
void root_viewport(const tinyxml2::XMLElement *root, SVG_IMAGE &image, SVG_STYLE &style, bool &size_from_shapes)
{
    const VIEW_BOX box = view_box_of(root);
    auto size = [&](const char *name, double &value) {
        const char *text = root->Attribute(name);
        return text != nullptr && std::strchr(text, '%') == nullptr &&
               SVG_PARSER::parse_length(text, 0, style.dpi, value) && value > 0;
    };
    double width = 0, height = 0;
    const bool has_width = size("width", width), has_height = size("height", height);
    size_from_shapes = false;
    if (box.valid) {
        if (!has_width)
            width = has_height ? height * box.width / box.height : box.width;
        if (!has_height)
            height = has_width ? width * box.height / box.width : box.height;
        style.transform = fit_view_box(box, width, height, root->Attribute("preserveAspectRatio"));
        style.viewport_width = box.width;
        style.viewport_height = box.height;
    } else {
        size_from_shapes = !has_width || !has_height;
        style.viewport_width = has_width ? width : 100.0;
        style.viewport_height = has_height ? height : 100.0;
    }
    image.width = width;
    image.height = height;
}

void size_from_extent(SVG_IMAGE &image)
{
    double max_x = 1, max_y = 1;
    for (const SVG_SHAPE &shape : image.shapes)
        for (const SVG_PATH &path : shape.paths)
            for (const SVG_POINT &point : path.points) {
                max_x = std::max(max_x, point.x);
                max_y = std::max(max_y, point.y);
            }
    if (image.width <= 0)
        image.width = max_x;
    if (image.height <= 0)
        image.height = max_y;
}

}  // namespace

std::unique_ptr<SVG_IMAGE> SVG_PARSER::parse(const char *text, const char *units, double dpi)
{
    if (text == nullptr)
        return nullptr;
    tinyxml2::XMLDocument document;
    if (document.Parse(text) != tinyxml2::XML_SUCCESS)
        return nullptr;
    const tinyxml2::XMLElement *root = document.RootElement();
    if (root == nullptr || std::strcmp(local_name(root), "svg") != 0)
        return nullptr;
    SVG_ID_TABLE ids;
    collect_ids(root, ids, 0);
    auto image = std::make_unique<SVG_IMAGE>();
    SVG_STYLE style;
    // Output is always in pixels; units other than "px" are not offered.
    (void)units;
    style.dpi = dpi > 0 ? dpi : 96.0;
    bool size_from_shapes = false;
    root_viewport(root, *image, style, size_from_shapes);
    SVG_STYLE root_style = styled(root, style);
    root_style.transform = style.transform;  // a transform on the root element is not SVG 1.1
    if (!root_style.displayed)
        return image;
    DOCUMENT_WALK walk(*image, ids);
    for (const tinyxml2::XMLElement *child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        walk.element(child, root_style, 1, 0);
    if (size_from_shapes)
        size_from_extent(*image);
    return image;
}
