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
#include "window/svg_style_sheet.h"

namespace {

// Depth grows through children, use targets and clip or mask references alike, so this bounds
// every kind of recursion in the walk.
constexpr int DEPTH_LIMIT = 64;
// Nested use references past this are dropped; clip and mask contents start counting again from 0.
constexpr int USE_DEPTH_LIMIT = 8;
// Counted across the main image and every clip and mask image; once reached, element stops walking
// new elements.
constexpr size_t SHAPE_LIMIT = 20000;
// Total points parsed across all shapes; the running count includes shapes that were dropped.
constexpr size_t POINT_LIMIT = 4000000;
// Elements visited in all, counting each time a use draws one again: nested uses of groups
// of uses multiply, and would take minutes long before shapes or depth run out.
constexpr size_t VISIT_LIMIT = 100000;
// Layers in all: each is drawn through images of the size of the drawn box. Elements past it
// are drawn without their group opacity, clip path, mask or viewport clip.
constexpr size_t LAYER_LIMIT = 2000;

// Presentation attributes that feed the style.
constexpr const char *PROPERTIES[] = {
    "fill", "stroke", "color", "fill-opacity", "stroke-opacity", "opacity", "stroke-width", "stroke-miterlimit",
    "stroke-dasharray", "stroke-dashoffset", "fill-rule", "visibility", "display", "stroke-linejoin",
    "stroke-linecap", "clip-path", "clip-rule", "mask", "overflow", "mask-type",
};

// valid is set only when all four numbers parsed and width and height are both positive;
// fit_view_box divides by width and height, so callers check valid first.
struct VIEW_BOX {
    double x = 0, y = 0, width = 0, height = 0;
    bool valid = false;
};

// Numbers may be separated by spaces or commas: "0,0 24 24" gives x 0, y 0, width 24, height 24. A
// missing or unreadable number returns an invalid box, and text after the fourth number is
// ignored.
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
    // With no preserveAspectRatio attribute, "xMidYMid meet" applies.
    std::string mode = aspect != nullptr ? aspect : "xMidYMid meet";
    double tx = -box.x * sx, ty = -box.y * sy;
    // Any mode not starting with "none" keeps the aspect ratio: meet takes the smaller scale,
    // slice the larger, and the space left over is shared out by the alignment. For example, a
    // 24x24 box in a 48x32 viewport with xMidYMid meet scales by 32/24, leaving 16 free in x, so
    // tx is 8.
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

SVG_STYLE styled(const tinyxml2::XMLElement *node, const SVG_STYLE &parent, const SVG_STYLE_SHEET &sheet)
{
    // Cascade order: inherited values, then presentation attributes, then style-sheet rules, then
    // the style attribute, each overriding the one before.
    SVG_STYLE style = parent.inherited();
    for (const char *property : PROPERTIES)
        if (const char *value = node->Attribute(property))
            style.apply(property, value);
    sheet.apply(node, style);
    if (const char *declarations = node->Attribute("style"))
        style.apply_declarations(declarations);
    SVG_MATRIX own;
    // A transform that fails to parse leaves whatever transform inherited() carried over; a valid
    // one is combined with the parent's transform.
    if (const char *transform = node->Attribute("transform"); transform != nullptr &&
                                                              SVG_PARSER::parse_transform(transform, own))
        style.transform = multiply(own, parent.transform);
    return style;
}

bool is_group(const char *name)
{
    // These elements have their children walked in place with no viewport or reference of their
    // own; a switch draws all of its children.
    return std::strcmp(name, "g") == 0 || std::strcmp(name, "a") == 0 || std::strcmp(name, "switch") == 0;
}

// A closed rectangle, filled opaque: the clip of a viewport or a mask's region.
std::shared_ptr<SVG_IMAGE> rectangle_image(double x, double y, double width, double height, const SVG_MATRIX &transform)
{
    auto image = std::make_shared<SVG_IMAGE>();
    // The negated test also catches NaN sizes, which give an image with no shapes.
    if (!(width > 0 && height > 0))
        return image;
    SVG_SHAPE shape;
    shape.fill.type = SVG_PAINT::TYPE::COLOUR;
    shape.fill.colour = 0xFF000000;
    // The rectangle goes through the path reader as text, so it has the same path structure as any
    // shape; its points are then moved into image space.
    SVG_PARSER::parse_path_data(format_text("M%.17g,%.17g h%.17g v%.17g h%.17g z", x, y, width, height, -width).c_str(),
                                shape.paths);
    for (SVG_PATH &path : shape.paths)
        for (SVG_POINT &point : path.points)
            point = apply(transform, point);
    image->shapes.push_back(std::move(shape));
    return image;
}

// The user space of a clip path's or mask's content: that of the element, or its bounding
// box for objectBoundingBox units. False when that box is empty.
bool content_space(const char *units, bool bounding_box_default, const double bounds[4], bool has_bounds,
                   SVG_MATRIX &space, bool &bounding_box)
{
    // With no units attribute the caller's default applies: user space for clip paths and mask
    // contents, the bounding box for mask regions.
    bounding_box = units != nullptr ? std::strcmp(units, "objectBoundingBox") == 0 : bounding_box_default;
    space = SVG_MATRIX{};
    if (!bounding_box)
        return true;
    if (!has_bounds || bounds[2] <= 0 || bounds[3] <= 0)
        return false;
    // Maps the unit square onto the box: bounds {10, 20, 50, 40} scale by 50 and 40, then offset
    // by 10 and 20.
    space = SVG_MATRIX{bounds[2], 0, 0, bounds[3], bounds[0], bounds[1]};
    return true;
}

// Walks elements recursively into image_, turning styles, opacity, clip paths and masks into
// shapes and layers. The counters and active_ are shared by every nested walk, clip and mask
// images included, so the limits bound the whole document.
class DOCUMENT_WALK {
public:
    DOCUMENT_WALK(SVG_IMAGE &image, const SVG_ID_TABLE &ids, const SVG_STYLE_SHEET &sheet)
        : image_(&image), ids_(ids), sheet_(sheet)
    {
    }

    void element(const tinyxml2::XMLElement *node, const SVG_STYLE &parent, int depth, int use_depth);

private:
    // The element that a clip-path or mask property names, when it is of that kind and not
    // already being walked.
    const tinyxml2::XMLElement *referenced(const std::string &id, const char *kind) const
    {
        // An empty id means the property names nothing.
        if (id.empty())
            return nullptr;
        auto found = ids_.find(id);
        // The active test stops a clip path or mask that references itself, directly or through
        // its content, from recursing.
        if (found == ids_.end() || std::strcmp(local_name(found->second), kind) != 0 || active(found->second))
            return nullptr;
        return found->second;
    }

    bool active(const tinyxml2::XMLElement *node) const
    {
        return std::find(active_.begin(), active_.end(), node) != active_.end();
    }

    double length(const tinyxml2::XMLElement *node, const char *name, double reference, const SVG_STYLE &style,
                  double fallback = 0) const
    {
        // The fallback is returned when the attribute is missing or does not parse; reference is
        // the viewport extent passed to parse_length for this axis.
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
        // Shapes below copy this stack and check it for spinning ids; the pop keeps one group's id
        // from reaching its siblings.
        group_ids_.push_back(id != nullptr ? id : "");
        children(node, style, depth, use_depth);
        group_ids_.pop_back();
    }

    void content(const tinyxml2::XMLElement *node, const char *name, const SVG_STYLE &style, const std::string &data,
                 int depth, int use_depth)
    {
        // Non-container names reach here only after path_data_of gave them path data.
        if (is_group(name))
            group(node, style, depth, use_depth);
        else if (std::strcmp(name, "svg") == 0)
            nested_viewport(node, style, depth, use_depth);
        else if (std::strcmp(name, "use") == 0)
            use(node, style, depth, use_depth);
        else
            shape(node, style, data.c_str());
    }

    size_t open_layer(double opacity)
    {
        SVG_LAYER layer;
        // A layer spans shapes from first up to end, and end is set only after its content is
        // walked. An index is returned rather than a reference because nested layers push into the
        // same vector and may reallocate it.
        layer.first = image_->shapes.size();
        layer.opacity = opacity;
        image_->layers.push_back(std::move(layer));
        ++layers_;
        return image_->layers.size() - 1;
    }

    SVG_STYLE content_style(const tinyxml2::XMLElement *node, const SVG_STYLE &style, const SVG_MATRIX &space) const
    {
        // Clip and mask content starts from a fresh style rather than the referencing element's,
        // keeping only dpi, the viewport and the transform into content space, before the clipPath
        // or mask element's own attributes are applied.
        SVG_STYLE base;
        base.dpi = style.dpi;
        base.viewport_width = style.viewport_width;
        base.viewport_height = style.viewport_height;
        base.transform = multiply(space, style.transform);
        SVG_STYLE own = styled(node, base, sheet_);
        own.transform = base.transform;  // clip paths take their transform below, masks have none
        return own;
    }

    void clipped_viewport(const tinyxml2::XMLElement *node, const SVG_STYLE &inner, const SVG_STYLE &outer,
                          double x, double y, double width, double height, int depth, int use_depth);
    void nested_viewport(const tinyxml2::XMLElement *node, SVG_STYLE style, int depth, int use_depth);
    void use(const tinyxml2::XMLElement *node, SVG_STYLE style, int depth, int use_depth);
    void symbol(const tinyxml2::XMLElement *node, const tinyxml2::XMLElement *use, const SVG_STYLE &style, int depth,
                int use_depth);
    bool circular(const tinyxml2::XMLElement *use, const tinyxml2::XMLElement *target) const;
    void finish_layer(size_t index, const tinyxml2::XMLElement *clip, const tinyxml2::XMLElement *mask,
                      const SVG_STYLE &style, int depth);
    std::shared_ptr<SVG_IMAGE> walk_into_image(const tinyxml2::XMLElement *node, const SVG_STYLE &style, int depth,
                                               bool clipping);
    std::shared_ptr<const SVG_IMAGE> clip_image(const tinyxml2::XMLElement *clip, const SVG_STYLE &style,
                                                const double bounds[4], bool has_bounds, int depth);
    std::shared_ptr<const SVG_IMAGE> mask_image(const tinyxml2::XMLElement *mask, const SVG_STYLE &style,
                                                const double bounds[4], bool has_bounds, int depth, bool &alpha);
    std::string path_data_of(const tinyxml2::XMLElement *node, const char *name, const SVG_STYLE &style) const;
    void shape(const tinyxml2::XMLElement *node, const SVG_STYLE &style, const char *data);

    SVG_IMAGE *image_;  // the image, or the clip or mask image being made
    const SVG_ID_TABLE &ids_;
    const SVG_STYLE_SHEET &sheet_;
    std::vector<std::string> group_ids_;
    // The elements being walked, outermost first, through use, clip-path and mask references.
    std::vector<const tinyxml2::XMLElement *> active_;
    bool clipping_ = false;  // making a clip image: geometry only
    size_t points_ = 0;
    size_t shapes_ = 0;
    size_t visits_ = 0;
    size_t layers_ = 0;
};

void DOCUMENT_WALK::element(const tinyxml2::XMLElement *node, const SVG_STYLE &parent, int depth, int use_depth)
{
    // visits_ is counted only for elements that pass the depth and shape checks, whether or not
    // they are displayed.
    if (depth > DEPTH_LIMIT || shapes_ >= SHAPE_LIMIT || ++visits_ > VISIT_LIMIT)
        return;
    SVG_STYLE style = styled(node, parent, sheet_);
    // A hidden element skips its whole subtree.
    if (!style.displayed)
        return;
    const char *name = local_name(node);
    const bool container = is_group(name) || std::strcmp(name, "svg") == 0 || std::strcmp(name, "use") == 0;
    std::string data;
    // Non-container elements go on only when they give path data, so unknown elements, empty
    // shapes and the content of defs, clipPath, mask and symbol elements are never drawn in place.
    if (!container && (data = path_data_of(node, name, style)).empty())
        return;
    // A shape with only a fill or only a stroke is as transparent on its own as in a layer.
    const bool both_paints = style.fill.kind != SVG_STYLE::PAINT::KIND::NONE &&
                             style.stroke.kind != SVG_STYLE::PAINT::KIND::NONE;
    // Opacity needs a layer only where overlaps inside it matter: a container's children, or a
    // fill and stroke drawn over each other. Clip content ignores opacity.
    const bool opacity_layer = !clipping_ && style.opacity < 1 && (container || both_paints);
    const tinyxml2::XMLElement *clip = referenced(style.clip_path, "clipPath");
    const tinyxml2::XMLElement *mask = clipping_ ? nullptr : referenced(style.mask, "mask");
    // Past LAYER_LIMIT the element is drawn without a layer: its clip and mask are dropped and its
    // opacity stays on own instead of moving to a layer.
    const bool layered = (opacity_layer || clip != nullptr || mask != nullptr) && layers_ < LAYER_LIMIT;
    const size_t layer = layered ? open_layer(opacity_layer ? style.opacity : 1.0) : 0;
    SVG_STYLE own = style;
    if ((opacity_layer && layered) || clipping_)
        own.opacity = 1.0;
    // The node stays on active_ while its content is walked, so use, clip-path and mask references
    // back to it are refused.
    active_.push_back(node);
    content(node, name, own, data, depth, use_depth);
    active_.pop_back();
    if (layered)
        finish_layer(layer, clip, mask, style, depth);
}

// Content drawn into a layer clipped to the viewport (x, y, width, height) of the outer
// user space, unless its overflow is visible.
void DOCUMENT_WALK::clipped_viewport(const tinyxml2::XMLElement *node, const SVG_STYLE &inner, const SVG_STYLE &outer,
                                     double x, double y, double width, double height, int depth, int use_depth)
{
    // Visible overflow, clip content, or too many layers: the content is drawn without a viewport
    // clip.
    if (outer.overflow_visible || clipping_ || layers_ >= LAYER_LIMIT) {
        group(node, inner, depth, use_depth);
        return;
    }
    SVG_IMAGE &target = *image_;
    const size_t layer = open_layer(1.0);
    group(node, inner, depth, use_depth);
    // The layer is reached by index because the content may have pushed more layers and
    // reallocated the vector.
    target.layers[layer].end = target.shapes.size();
    // The clip rectangle lies in the outer user space, so it takes outer.transform, not the inner
    // one that includes the view box.
    target.layers[layer].clip = rectangle_image(x, y, width, height, outer.transform);
}

void DOCUMENT_WALK::nested_viewport(const tinyxml2::XMLElement *node, SVG_STYLE style, int depth, int use_depth)
{
    // Width and height default to the whole current viewport; zero or negative hides the element
    // and everything in it.
    const double width = length(node, "width", style.viewport_width, style, style.viewport_width);
    const double height = length(node, "height", style.viewport_height, style, style.viewport_height);
    if (width <= 0 || height <= 0)
        return;
    const double x = length(node, "x", style.viewport_width, style), y = length(node, "y", style.viewport_height, style);
    const SVG_STYLE outer = style;
    const SVG_MATRIX place{1, 0, 0, 1, x, y};
    SVG_MATRIX inner = place;
    const VIEW_BOX box = view_box_of(node);
    if (box.valid) {
        // The view box is fitted into width x height first, then moved to x, y. Inside, lengths
        // refer to the view box when there is one, else to the viewport size.
        inner = multiply(fit_view_box(box, width, height, node->Attribute("preserveAspectRatio")), place);
        style.viewport_width = box.width;
        style.viewport_height = box.height;
    } else {
        style.viewport_width = width;
        style.viewport_height = height;
    }
    style.transform = multiply(inner, style.transform);
    clipped_viewport(node, style, outer, x, y, width, height, depth, use_depth);
}

// A use whose target is the use itself or encloses it, in the document or in the walk, would
// draw itself without end.
bool DOCUMENT_WALK::circular(const tinyxml2::XMLElement *use, const tinyxml2::XMLElement *target) const
{
    // Climbing the document from the use finds a target that is the use or one of its ancestors
    // and so contains it; active catches cycles through other uses, such as A using B, which uses
    // A.
    for (const tinyxml2::XMLNode *node = use; node != nullptr; node = node->Parent())
        if (node == target)
            return true;
    return active(target);
}

void DOCUMENT_WALK::use(const tinyxml2::XMLElement *node, SVG_STYLE style, int depth, int use_depth)
{
    if (use_depth >= USE_DEPTH_LIMIT)
        return;
    const char *href = node->Attribute("xlink:href");
    if (href == nullptr)
        href = node->Attribute("href");
    // Only references starting with '#' are followed; anything else draws nothing.
    if (href == nullptr || href[0] != '#')
        return;
    auto found = ids_.find(href + 1);
    if (found == ids_.end() || circular(node, found->second))
        return;
    // x and y shift the target; they are combined with the use's current transform.
    const SVG_MATRIX offset{1, 0, 0, 1, length(node, "x", style.viewport_width, style),
                            length(node, "y", style.viewport_height, style)};
    style.transform = multiply(offset, style.transform);
    const char *id = node->Attribute("id");
    // The use's id joins group_ids_ like a group's, so shapes drawn through it record it.
    group_ids_.push_back(id != nullptr ? id : "");
    // A symbol is drawn only through a use, as a viewport; any other target is walked with the
    // use's style as its parent, so it inherits from the use, not from its place in the document.
    if (std::strcmp(local_name(found->second), "symbol") == 0)
        symbol(found->second, node, style, depth + 1, use_depth + 1);
    else
        element(found->second, style, depth + 1, use_depth + 1);
    group_ids_.pop_back();
}

// A symbol drawn by a use: a viewport of the use's width and height (the symbol's own, else
// 100 %) into which the symbol's view box is fitted.
void DOCUMENT_WALK::symbol(const tinyxml2::XMLElement *node, const tinyxml2::XMLElement *use, const SVG_STYLE &style,
                          int depth, int use_depth)
{
    // Checked here too because this path does not go through element's own checks.
    if (depth > DEPTH_LIMIT || ++visits_ > VISIT_LIMIT)
        return;
    auto size = [&](const char *name, double reference) {
        // Each size comes from the use when it has the attribute, else from the symbol, else 100 %
        // of the current viewport.
        const tinyxml2::XMLElement *source = use->Attribute(name) != nullptr ? use : node;
        return length(source, name, reference, style, reference);
    };
    const double width = size("width", style.viewport_width), height = size("height", style.viewport_height);
    if (width <= 0 || height <= 0)
        return;
    // The symbol's own attributes apply over the style that came through the use.
    SVG_STYLE inner = styled(node, style, sheet_);
    const VIEW_BOX box = view_box_of(node);
    if (box.valid) {
        inner.transform = multiply(fit_view_box(box, width, height, node->Attribute("preserveAspectRatio")), inner.transform);
        inner.viewport_width = box.width;
        inner.viewport_height = box.height;
    }
    SVG_STYLE outer = style;
    // The symbol's overflow decides whether to clip, but the clip lies in the use's space, so the
    // rectangle 0, 0, width, height sits at the use's x and y.
    outer.overflow_visible = inner.overflow_visible;
    // Keeps the symbol's content from referencing the symbol itself.
    active_.push_back(node);
    clipped_viewport(node, inner, outer, 0, 0, width, height, depth, use_depth);
    active_.pop_back();
}

void DOCUMENT_WALK::finish_layer(size_t index, const tinyxml2::XMLElement *clip, const tinyxml2::XMLElement *mask,
                                 const SVG_STYLE &style, int depth)
{
    SVG_IMAGE &target = *image_;
    target.layers[index].end = target.shapes.size();
    const size_t first = target.layers[index].first, end = target.layers[index].end;
    // A layer with no shapes gets no clip or mask.
    if (first == end)
        return;
    // The bounding box in the element's user space, for objectBoundingBox units.
    SVG_MATRIX to_user;
    double bounds[4] = {0, 0, 0, 0};
    // Bounds are found in the element's user space by undoing its transform on the shapes already
    // placed. When the transform cannot be inverted, has_bounds is false, and clips and masks in
    // bounding-box units then get an empty image.
    const bool has_bounds = invert(style.transform, to_user) && bounds_of(target.shapes.data() + first, target.shapes.data() + end, to_user, bounds);
    if (clip != nullptr) {
        auto image = clip_image(clip, style, bounds, has_bounds, depth);
        target.layers[index].clip = std::move(image);
    }
    if (mask != nullptr) {
        bool alpha = false;
        auto image = mask_image(mask, style, bounds, has_bounds, depth, alpha);
        target.layers[index].mask = std::move(image);
        target.layers[index].alpha_mask = alpha;
    }
}

// The children of a clipPath or mask element, walked into an image of their own.
std::shared_ptr<SVG_IMAGE> DOCUMENT_WALK::walk_into_image(const tinyxml2::XMLElement *node, const SVG_STYLE &style,
                                                          int depth, bool clipping)
{
    // Swaps in a fresh image, the clipping mode and an empty group id stack, walks the children,
    // then restores all three, so shapes land in the new image and no outer group ids are
    // recorded. The counters stay shared, so this content counts toward the limits.
    auto image = std::make_shared<SVG_IMAGE>();
    SVG_IMAGE *saved_image = image_;
    const bool saved_clipping = clipping_;
    std::vector<std::string> saved_groups;
    saved_groups.swap(group_ids_);
    image_ = image.get();
    clipping_ = clipping;
    active_.push_back(node);
    // use_depth starts again from 0 inside the content.
    children(node, style, depth, 0);
    active_.pop_back();
    clipping_ = saved_clipping;
    image_ = saved_image;
    group_ids_.swap(saved_groups);
    return image;
}

std::shared_ptr<const SVG_IMAGE> DOCUMENT_WALK::clip_image(const tinyxml2::XMLElement *clip, const SVG_STYLE &style,
                                                           const double bounds[4], bool has_bounds, int depth)
{
    SVG_MATRIX space;
    bool box_units = false;
    // clipPathUnits defaults to user space.
    if (!content_space(clip->Attribute("clipPathUnits"), false, bounds, has_bounds, space, box_units))
        return std::make_shared<SVG_IMAGE>();  // nothing is inside an empty box
    SVG_MATRIX own;
    // A missing or unreadable transform leaves own as constructed; it is combined with the content
    // space below.
    if (const char *transform = clip->Attribute("transform"))
        SVG_PARSER::parse_transform(transform, own);
    return walk_into_image(clip, content_style(clip, style, multiply(own, space)), depth + 1, true);
}

std::shared_ptr<const SVG_IMAGE> DOCUMENT_WALK::mask_image(const tinyxml2::XMLElement *mask, const SVG_STYLE &style,
                                                           const double bounds[4], bool has_bounds, int depth,
                                                           bool &alpha)
{
    // The mask's region: by default 10 % around the bounding box.
    SVG_MATRIX region_space, space;
    bool box_units = false, content_box_units = false;
    if (!content_space(mask->Attribute("maskUnits"), true, bounds, has_bounds, region_space, box_units) ||
        !content_space(mask->Attribute("maskContentUnits"), false, bounds, has_bounds, space, content_box_units))
        return std::make_shared<SVG_IMAGE>();
    // In bounding-box units the region is in fractions of the box, so w and h are 1; otherwise it
    // is measured against the viewport.
    const double w = box_units ? 1.0 : style.viewport_width, h = box_units ? 1.0 : style.viewport_height;
    auto region = [&](const char *name, double reference, double fallback) {
        double value = fallback;
        const char *text = mask->Attribute(name);
        if (text == nullptr)
            return value;
        // In bounding-box units a bare number or a percent is read directly: "10%" and "0.1" both
        // give 0.1, and any other text after the number is ignored.
        if (box_units) {
            const char *end = svg_number::read(svg_number::skip_spaces(text), value);
            return end == nullptr ? fallback : *end == '%' ? value / 100 : value;
        }
        return SVG_PARSER::parse_length(text, reference, style.dpi, value) ? value : fallback;
    };
    // The defaults run from -10 % to 110 %: with a 100 wide viewport in user units, x is -10 and
    // width is 120.
    const double x = region("x", w, -0.1 * w), y = region("y", h, -0.1 * h);
    const double width = region("width", w, 1.2 * w), height = region("height", h, 1.2 * h);
    const SVG_STYLE mask_style = content_style(mask, style, space);
    // Whether the mask is read by alpha comes from the mask element's own style.
    alpha = mask_style.alpha_mask;
    auto image = walk_into_image(mask, mask_style, depth + 1, false);
    SVG_LAYER bounded;
    // The region becomes a layer over all of the mask's shapes, clipped to the region rectangle;
    // region_space places that rectangle in the element's user space before style.transform.
    bounded.end = image->shapes.size();
    bounded.clip = rectangle_image(x, y, width, height, multiply(region_space, style.transform));
    // Placed ahead of the layers that the mask's own content opened.
    image->layers.insert(image->layers.begin(), std::move(bounded));
    return image;
}

// Every basic shape written as path data, so one reader makes all the segments.
std::string DOCUMENT_WALK::path_data_of(const tinyxml2::XMLElement *node, const char *name, const SVG_STYLE &style) const
{
    const double w = style.viewport_width, h = style.viewport_height;
    // Circle radii refer to the normalised diagonal sqrt((w² + h²) / 2): a 300x400 viewport gives
    // about 353.6.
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
        // -1 marks a missing radius: a missing rx takes ry and a missing ry takes rx, then each is
        // capped at half its side. For example, rx 5 alone on a rectangle 4 high gives rx 5 and ry
        // 2, and no radii at all give the plain form.
        double rx = length(node, "rx", w, style, -1), ry = length(node, "ry", h, style, -1);
        if (rx < 0)
            rx = std::max(ry, 0.0);
        if (ry < 0)
            ry = rx;
        rx = std::min(rx, width / 2);
        ry = std::min(ry, height / 2);
        if (rx <= 0 || ry <= 0)
            return format_text("M%.17g,%.17g h%.17g v%.17g h%.17g z", x, y, width, height, -width);
        // Rounded form: starting past the top-left corner, straight edges alternate with relative
        // quarter arcs, going clockwise in y-down space.
        const double straight_x = width - 2 * rx, straight_y = height - 2 * ry;
        return format_text("M%.17g,%.17g h%.17g a%.17g,%.17g 0 0 1 %.17g,%.17g v%.17g a%.17g,%.17g 0 0 1 %.17g,%.17g "
                         "h%.17g a%.17g,%.17g 0 0 1 %.17g,%.17g v%.17g a%.17g,%.17g 0 0 1 %.17g,%.17g z",
                         x + rx, y, straight_x, rx, ry, rx, ry, straight_y, rx, ry, -rx, ry, -straight_x, rx, ry, -rx,
                         -ry, -straight_y, rx, ry, rx, -ry);
    }
    if (std::strcmp(name, "circle") == 0 || std::strcmp(name, "ellipse") == 0) {
        // Four quarter arcs from the rightmost point, because an arc that ends where it starts
        // draws nothing.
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
        // points use the same number syntax as path data, so a leading M turns them into a moveto
        // followed by implicit linetos.
        std::string data("M");
        data += points;
        // Index 4 is 'g' in "polygon" and 'i' in "polyline".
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
    // Points are counted before the limit check, so once the limit is passed this shape and every
    // later one is dropped.
    for (const SVG_PATH &path : shape.paths)
        points_ += path.points.size();
    if (shape.paths.empty() || points_ > POINT_LIMIT)
        return;
    double bounds[4] = {0, 0, 0, 0};
    // Bounds for paints such as gradients are taken before the transform, in user space.
    bounds_of(&shape, &shape + 1, SVG_MATRIX{}, bounds);
    for (SVG_PATH &path : shape.paths)
        for (SVG_POINT &point : path.points)
            point = apply(style.transform, point);
    const SVG_MATRIX &m = style.transform;
    // Stroke width and dashes scale by the square root of the determinant's magnitude, an average
    // of the two axis scales: scale(2, 8) gives 4.
    const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    const char *id = node->Attribute("id");
    // The id is cut to SVG_SHAPE::ID_LENGTH characters.
    shape.id = std::string(id != nullptr ? id : "").substr(0, SVG_SHAPE::ID_LENGTH);
    if (clipping_) {
        // Only the area counts in a clip path.
        shape.fill.type = SVG_PAINT::TYPE::COLOUR;
        shape.fill.colour = 0xFF000000;
        shape.fill_rule = style.clip_rule;
        shape.visible = style.visible;
        image_->shapes.push_back(std::move(shape));
        ++shapes_;
        return;
    }
    shape.fill = resolve_paint(style.fill, style.fill_opacity, style, ids_, sheet_, bounds);
    shape.stroke = resolve_paint(style.stroke, style.stroke_opacity, style, ids_, sheet_, bounds);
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
    // A shape spins when its own id, or the id of any enclosing group or use, contains any entry
    // of SPINNING_IDS as a substring.
    auto marked = [](const std::string &text) {
        for (const char *spinning : SVG_PARSER::SPINNING_IDS)
            if (text.find(spinning) != std::string::npos)
                return true;
        return false;
    };
    shape.spinning = marked(shape.id) || std::any_of(group_ids_.begin(), group_ids_.end(), marked);
    image_->shapes.push_back(std::move(shape));
    ++shapes_;
}

// The ids of the document and the rules of its style elements.
void collect_ids(const tinyxml2::XMLElement *node, SVG_ID_TABLE &ids, SVG_STYLE_SHEET &sheet, int depth)
{
    // Ids and style rules are collected from every element up to the depth limit, hidden or not,
    // so references into defs resolve.
    if (depth > DEPTH_LIMIT)
        return;
    if (const char *id = node->Attribute("id"))
        ids.emplace(id, node);
    if (std::strcmp(local_name(node), "style") == 0) {
        const char *type = node->Attribute("type");
        std::string text;
        // A style element's text is the joined text of its children; its subtree is not searched
        // for ids.
        for (const tinyxml2::XMLNode *child = node->FirstChild(); child != nullptr; child = child->NextSibling())
            if (child->ToText() != nullptr && child->Value() != nullptr)
                text += child->Value();
        // Only sheets with no type, an empty type or "text/css" are added.
        if (type == nullptr || type[0] == 0 || std::strcmp(type, "text/css") == 0)
            sheet.add(text.c_str());
        return;
    }
    for (const tinyxml2::XMLElement *child = node->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        collect_ids(child, ids, sheet, depth + 1);
}

// The image size and the transform of the root viewport. Sizes missing or given in percent
// come from the view box, else from the drawing's extent.
void root_viewport(const tinyxml2::XMLElement *root, SVG_IMAGE &image, SVG_STYLE &style, bool &size_from_shapes)
{
    const VIEW_BOX box = view_box_of(root);
    auto size = [&](const char *name, double &value) {
        const char *text = root->Attribute(name);
        // Sizes in percent, unreadable sizes and sizes that are not positive all count as missing;
        // 0 is passed as the reference because there is no outer viewport.
        return text != nullptr && std::strchr(text, '%') == nullptr &&
               SVG_PARSER::parse_length(text, 0, style.dpi, value) && value > 0;
    };
    double width = 0, height = 0;
    const bool has_width = size("width", width), has_height = size("height", height);
    size_from_shapes = false;
    if (box.valid) {
        // With a view box, a missing side follows the box's aspect ratio: height 50 with box 0 0
        // 200 100 gives width 100. With neither side, the box's size is used.
        if (!has_width)
            width = has_height ? height * box.width / box.height : box.width;
        if (!has_height)
            height = has_width ? width * box.height / box.width : box.height;
        style.transform = fit_view_box(box, width, height, root->Attribute("preserveAspectRatio"));
        style.viewport_width = box.width;
        style.viewport_height = box.height;
    } else {
        // Without a view box, missing sides are sized later from the drawing's extent, and lengths
        // meanwhile refer to a 100 by 100 viewport.
        size_from_shapes = !has_width || !has_height;
        style.viewport_width = has_width ? width : 100.0;
        style.viewport_height = has_height ? height : 100.0;
    }
    image.width = width;
    image.height = height;
}

void size_from_extent(SVG_IMAGE &image)
{
    // Starting at 1 gives an empty drawing a 1x1 size; only positive coordinates extend it, and
    // only sides still unset are filled.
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
    // Null input, XML that fails to parse, or a root that is not svg gives null; a hidden root
    // gives an image with no shapes.
    if (text == nullptr)
        return nullptr;
    tinyxml2::XMLDocument document;
    if (document.Parse(text) != tinyxml2::XML_SUCCESS)
        return nullptr;
    const tinyxml2::XMLElement *root = document.RootElement();
    if (root == nullptr || std::strcmp(local_name(root), "svg") != 0)
        return nullptr;
    SVG_ID_TABLE ids;
    SVG_STYLE_SHEET sheet;
    // Ids and rules are gathered from the whole document first, so references and rules work
    // wherever they appear.
    collect_ids(root, ids, sheet, 0);
    auto image = std::make_unique<SVG_IMAGE>();
    SVG_STYLE style;
    // Output is always in pixels; units other than "px" are not offered.
    (void)units;
    // A dpi that is not positive becomes 96.
    style.dpi = dpi > 0 ? dpi : 96.0;
    bool size_from_shapes = false;
    root_viewport(root, *image, style, size_from_shapes);
    SVG_STYLE root_style = styled(root, style, sheet);
    root_style.transform = style.transform;  // a transform on the root element is not SVG 1.1
    if (!root_style.displayed)
        return image;
    DOCUMENT_WALK walk(*image, ids, sheet);
    for (const tinyxml2::XMLElement *child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        walk.element(child, root_style, 1, 0);
    // Root opacity becomes one layer over every shape, placed first, and is added only when there
    // is something to draw.
    if (root_style.opacity < 1 && !image->shapes.empty()) {
        SVG_LAYER whole;
        whole.end = image->shapes.size();
        whole.opacity = root_style.opacity;
        image->layers.insert(image->layers.begin(), std::move(whole));
    }
    // Runs after the walk, since the extent depends on the transformed shapes.
    if (size_from_shapes)
        size_from_extent(*image);
    return image;
}
