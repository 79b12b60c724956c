/*
 * Turns CSS property names and values into the drawing state held in SVG_STYLE. apply_declarations
 * splits a style attribute into "name: value" pairs and passes each pair to apply. apply
 * dispatches on the name to small parsers for paints, opacities, lengths, dash lists and keywords;
 * most of them write the field only when the value parses. inherited makes the state a child
 * element starts from. Percentage lengths are measured against the normalised viewport diagonal.
 */
#include "window/svg_style.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "window/svg_number.h"
#include "window/svg_parser.h"

namespace {

// Works on a counted slice that need not end at a terminator, so apply_declarations can trim
// pieces of a longer string in place.
std::string trimmed(const char *text, size_t length)
{
    while (length > 0 && std::strchr(" \t\r\n", *text) != nullptr) {
        ++text;
        --length;
    }
    // Trailing spaces, tabs, CR and LF come off after the leading ones; an all-blank slice ends
    // with length 0 and gives an empty string.
    while (length > 0 && std::strchr(" \t\r\n", text[length - 1]) != nullptr)
        --length;
    return std::string(text, length);
}

// Exact and case-sensitive, so "Fill" is an unknown property.
bool is(const char *name, const char *candidate)
{
    return std::strcmp(name, candidate) == 0;
}

// "url(#id)" with an optional fallback colour.
bool parse_url(const char *value, SVG_STYLE::PAINT &paint)
{
    // Accepts optional quotes and an optional '#' around the id, so url('#g1'), url(#g1) and
    // url(g1) all give the url "g1".
    const char *p = svg_number::skip_spaces(value);
    if (std::strncmp(p, "url(", 4) != 0)
        return false;
    p = svg_number::skip_spaces(p + 4);
    if (*p == '\'' || *p == '"')
        ++p;
    if (*p == '#')
        ++p;
    const char *end = p;
    // The id ends at ')' or at a quote, so quoted and unquoted forms stop at the same character.
    while (*end != 0 && *end != ')' && *end != '\'' && *end != '"')
        ++end;
    paint.kind = SVG_STYLE::PAINT::KIND::URL;
    paint.url = trimmed(p, static_cast<size_t>(end - p));
    // Whatever follows the closing ')' is tried as a fallback colour, as in "url(#g1) red"; with
    // no ')' there is no fallback.
    const char *after = std::strchr(end, ')');
    paint.has_fallback = after != nullptr && SVG_PARSER::parse_colour(after + 1, paint.fallback);
    // Even "url()" counts as a URL paint, with an empty id.
    return true;
}

// The id of "url(#id)"; empty for "none" and anything else.
std::string reference_of(const char *value)
{
    // The paint is a throwaway: only the id is kept, and any fallback colour is dropped.
    SVG_STYLE::PAINT paint;
    return parse_url(value, paint) ? paint.url : std::string();
}

bool parse_paint(const char *value, SVG_STYLE::PAINT &paint)
{
    // "none" and "transparent" both reset to a default PAINT, whose kind is NONE.
    const std::string text = trimmed(value, std::strlen(value));
    if (text == "none" || text == "transparent") {
        paint = SVG_STYLE::PAINT{};
        return true;
    }
    if (text == "currentColor") {
        // Resetting first clears any url or fallback left over from the previous paint.
        paint = SVG_STYLE::PAINT{};
        paint.kind = SVG_STYLE::PAINT::KIND::CURRENT_COLOUR;
        return true;
    }
    // A fresh PAINT means no field of the old paint survives into a URL paint.
    SVG_STYLE::PAINT parsed;
    if (parse_url(text.c_str(), parsed)) {
        paint = parsed;
        return true;
    }
    // On a failed colour the target paint is untouched, so apply keeps the earlier value.
    uint32_t colour = 0;
    if (!SVG_PARSER::parse_colour(text.c_str(), colour))
        return false;
    paint = SVG_STYLE::PAINT{};
    paint.kind = SVG_STYLE::PAINT::KIND::COLOUR;
    paint.colour = colour;
    return true;
}

bool parse_opacity(const char *value, double &opacity)
{
    double parsed = 0;
    // A trailing '%' scales the number, so "50%" gives 0.5; "1.5" is clamped to 1 and "-2" to 0.
    const char *p = svg_number::read(svg_number::skip_spaces(value), parsed);
    if (p == nullptr)
        return false;
    if (*p == '%')
        parsed /= 100.0;
    opacity = std::clamp(parsed, 0.0, 1.0);
    return true;
}

void parse_dashes(const char *value, double reference, double dpi, std::vector<double> &dashes)
{
    // The list is cleared before parsing, so "none", a bad entry or a negative entry leaves the
    // stroke solid.
    dashes.clear();
    if (std::strcmp(svg_number::skip_spaces(value), "none") == 0)
        return;
    const char *p = svg_number::skip_separators(value);
    // Entries end at a comma or a space; at most 64 are read and the rest are ignored.
    while (*p != 0 && dashes.size() < 64) {
        const char *start = p;
        while (*p != 0 && *p != ',' && *p != ' ')
            ++p;
        double length = 0;
        // Percentages are taken against reference, the viewport diagonal passed in by apply.
        if (!SVG_PARSER::parse_length(std::string(start, static_cast<size_t>(p - start)).c_str(), reference, dpi, length) ||
            length < 0) {
            dashes.clear();
            return;
        }
        dashes.push_back(length);
        p = svg_number::skip_separators(p);
    }
    // A list of zeros such as "0 0" draws nothing, so it is cleared and the stroke stays solid. An
    // odd list such as "5 3 2" becomes "5 3 2 5 3 2", so dashes and gaps keep alternating.
    double total = 0;
    for (double dash : dashes)
        total += dash;
    if (total <= 0)
        dashes.clear();
    else if (dashes.size() % 2 == 1)
        dashes.insert(dashes.end(), dashes.begin(), dashes.end());  // an odd list is repeated
}

// Unknown keywords leave the join or cap unchanged; "miter-clip" and "arcs" are drawn as a plain
// miter join.
void apply_join_and_cap(SVG_STYLE &style, const char *name, const std::string &value)
{
    if (is(name, "stroke-linejoin")) {
        if (value == "round")
            style.line_join = SVG_SHAPE::LINE_JOIN::ROUND;
        else if (value == "bevel")
            style.line_join = SVG_SHAPE::LINE_JOIN::BEVEL;
        else if (value == "miter" || value == "miter-clip" || value == "arcs")
            style.line_join = SVG_SHAPE::LINE_JOIN::MITER;
    } else if (is(name, "stroke-linecap")) {
        if (value == "round")
            style.line_cap = SVG_SHAPE::LINE_CAP::ROUND;
        else if (value == "square")
            style.line_cap = SVG_SHAPE::LINE_CAP::SQUARE;
        else if (value == "butt")
            style.line_cap = SVG_SHAPE::LINE_CAP::BUTT;
    }
}

}  // namespace

void SVG_STYLE::apply(const char *name, const char *raw_value)
{
    // A null name or value is ignored, so callers can pass attribute lookups straight through.
    if (name == nullptr || raw_value == nullptr)
        return;
    const std::string value = trimmed(raw_value, std::strlen(raw_value));
    const char *v = value.c_str();
    if (value == "inherit")
        return;  // the inherited state is already in place
    // This is the normalised diagonal used for percentage stroke widths and dashes. A 100×100
    // viewport gives sqrt(20000/2) = 100; a 300×400 viewport gives sqrt(125000) ≈ 353.6.
    const double diagonal = std::sqrt((viewport_width * viewport_width + viewport_height * viewport_height) / 2);
    if (is(name, "fill"))
        parse_paint(v, fill);
    else if (is(name, "stroke"))
        parse_paint(v, stroke);
    else if (is(name, "color"))
        SVG_PARSER::parse_colour(v, colour);
    else if (is(name, "stop-color")) {
        // currentColor copies colour as it stands now, so a "color" declared later in the same
        // list does not change the stop.
        if (value == "currentColor")
            stop_colour = colour;
        else
            SVG_PARSER::parse_colour(v, stop_colour);
    } else if (is(name, "stop-opacity"))
        parse_opacity(v, stop_opacity);
    else if (is(name, "fill-opacity"))
        parse_opacity(v, fill_opacity);
    else if (is(name, "stroke-opacity"))
        parse_opacity(v, stroke_opacity);
    else if (is(name, "opacity"))
        parse_opacity(v, opacity); else if (is(name, "stroke-width")) {
        // A negative or unparsable width leaves the previous width in place.
        double width = 0;
        if (SVG_PARSER::parse_length(v, diagonal, dpi, width) && width >= 0)
            stroke_width = width;
    } else if (is(name, "stroke-miterlimit")) {
        double limit = 0;
        // Limits below 1 are ignored; the text after the number is not checked.
        if (svg_number::read(v, limit) != nullptr && limit >= 1)
            miter_limit = limit;
    } else if (is(name, "stroke-dasharray"))
        parse_dashes(v, diagonal, dpi, dashes);
    else if (is(name, "stroke-dashoffset"))
        SVG_PARSER::parse_length(v, diagonal, dpi, dash_offset);
    else if (is(name, "fill-rule"))
        fill_rule = value == "evenodd" ? SVG_SHAPE::FILL_RULE::EVENODD : SVG_SHAPE::FILL_RULE::NONZERO;
    else if (is(name, "clip-rule"))
        clip_rule = value == "evenodd" ? SVG_SHAPE::FILL_RULE::EVENODD : SVG_SHAPE::FILL_RULE::NONZERO;
    else if (is(name, "clip-path"))
        clip_path = reference_of(v);
    else if (is(name, "mask"))
        mask = reference_of(v);
    else if (is(name, "overflow"))
        overflow_visible = value == "visible" || value == "auto";
    else if (is(name, "mask-type"))
        alpha_mask = value == "alpha";
    else if (is(name, "visibility"))
        visible = value != "hidden" && value != "collapse";
    else if (is(name, "display"))
        displayed = value != "none";
    else
        apply_join_and_cap(*this, name, value);
}

SVG_STYLE SVG_STYLE::inherited() const
{
    // Starts from a full copy, so transform, viewport size, dpi, paints, dashes and the display
    // flag carry over. Only opacity, clip path, mask, overflow and mask type go back to their
    // defaults.
    SVG_STYLE child = *this;
    child.opacity = 1.0;
    child.clip_path.clear();
    child.mask.clear();
    child.overflow_visible = false;
    child.alpha_mask = false;
    return child;
}

void SVG_STYLE::apply_declarations(const char *declarations)
{
    // A null attribute is ignored.
    if (declarations == nullptr)
        return;
    const char *p = declarations;
    while (*p != 0) {
        const char *end = p;
        // Each declaration ends at the next ';' or at the end of the text, whatever surrounds that
        // ';'.
        while (*end != 0 && *end != ';')
            ++end;
        // The search for the colon is bounded to this declaration, so a colon in a later
        // declaration is never taken. The first colon splits name from value, so the value may
        // contain colons. A declaration with no colon is skipped.
        const char *colon = static_cast<const char *>(std::memchr(p, ':', static_cast<size_t>(end - p)));
        if (colon != nullptr) {
            const std::string name = trimmed(p, static_cast<size_t>(colon - p));
            std::string value = trimmed(colon + 1, static_cast<size_t>(end - colon - 1));
            // "!important" and anything after it are cut off, so "red !important" applies as
            // "red"; the declaration gets no extra priority.
            const size_t important = value.find("!important");
            if (important != std::string::npos)
                value = trimmed(value.c_str(), important);
            apply(name.c_str(), value.c_str());
        }
        // Steps over the ';', or stays on the terminator so the loop ends.
        p = *end == ';' ? end + 1 : end;
    }
}
