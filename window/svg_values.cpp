// Attribute values of SVG documents: transform lists, colours, lengths, and the matrix
// arithmetic they need.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "window/svg_number.h"
#include "window/svg_parser.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// rgb holds 24 bits; parse_colour adds full alpha when a keyword matches.
struct NAMED_COLOUR {
    const char *name;
    uint32_t rgb;
};

// The colour keywords of CSS and SVG.
constexpr NAMED_COLOUR NAMED_COLOURS[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"grey", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xADFF2F}, {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899}, {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00},
    {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371}, {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC}, {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6}, {"olive", 0x808000},
    {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500}, {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F},
    {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080},
    {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a non-hex character and ends the digit run in parse_hex_colour.
    return -1;
}

// #rgb, #rgba, #rrggbb and #rrggbbaa.
bool parse_hex_colour(const char *p, uint32_t &colour)
{
    int digits[8];
    int count = 0;
    // At most eight hex digits are read after the '#'; after them only whitespace may follow.
    while (count < 8 && hex_value(p[count]) >= 0) {
        digits[count] = hex_value(p[count]);
        ++count;
    }
    if (*svg_number::skip_spaces(p + count) != 0)
        return false;
    // Alpha defaults to 255 for the three- and six-digit forms.
    uint32_t channels[4] = {0, 0, 0, 255};
    if (count == 3 || count == 4) {
        for (int i = 0; i < count; ++i)
            channels[i] = static_cast<uint32_t>(digits[i] * 17);
    } else if (count == 6 || count == 8) {
        for (int i = 0; i < count / 2; ++i)
            channels[i] = static_cast<uint32_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    } else {
        // Lengths other than 3, 4, 6 or 8 digits are rejected and colour is untouched.
        return false;
    }
    // The result is packed as alpha, red, green, blue from the high byte down, so "#ff000080"
    // becomes 0x80FF0000.
    colour = channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
    return true;
}

// The alpha after the colour channels of rgb() or hsl(): none, or a number or percentage
// after a comma or a slash. Returns the character after it, null on a syntax error.
const char *read_alpha(const char *p, double &alpha)
{
    p = svg_number::skip_spaces(p);
    // No alpha at all leaves the caller's default of 1.0.
    if (*p == ')')
        return p;
    if (*p != ',' && *p != '/')
        return nullptr;
    p = svg_number::read(svg_number::skip_spaces(p + 1), alpha);
    if (p == nullptr)
        return nullptr;
    // A percentage alpha is scaled, so "50%" becomes 0.5.
    if (*p == '%') {
        alpha /= 100;
        ++p;
    }
    return *svg_number::skip_spaces(p) == ')' ? svg_number::skip_spaces(p) : nullptr;
}

uint32_t argb_of(double alpha, const double rgb[3])
{
    // Alpha is clamped to 0..1 and rounded, so 0.5 × 255 = 127.5 becomes 128. Each channel is
    // clamped to 0..255 before rounding.
    uint32_t argb = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)) << 24;
    for (int i = 0; i < 3; ++i)
        argb |= static_cast<uint32_t>(std::lround(std::clamp(rgb[i], 0.0, 255.0))) << (16 - 8 * i);
    return argb;
}

// rgb(r, g, b) and rgba(r, g, b, a) with numbers 0..255 or percentages; commas or spaces
// between the channels, a comma or a slash before the alpha.
bool parse_rgb_colour(const char *p, uint32_t &colour)
{
    // The prefix test is case-insensitive, and parse_colour has already checked that one of the
    // two prefixes is present.
    p += strncasecmp(p, "rgba(", 5) == 0 ? 5 : 4;
    double channels[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        p = svg_number::read(i == 0 ? svg_number::skip_spaces(p) : svg_number::skip_separators(p), channels[i]);
        if (p == nullptr)
            return false;
        // Channels may mix numbers and percentages; "50%" becomes 127.5 and later rounds to 128.
        if (*p == '%') {
            channels[i] = channels[i] * 255 / 100;
            ++p;
        }
    }
    double alpha = 1.0;
    if (read_alpha(p, alpha) == nullptr)
        return false;
    colour = argb_of(alpha, channels);
    return true;
}

double hue_channel(double m1, double m2, double hue)
{
    // The hue wraps into [0, 1), so -1/3 becomes 2/3. The channel rises over the first sixth,
    // holds m2 up to one half, falls until two thirds and stays at m1 after that.
    hue -= std::floor(hue);
    if (hue * 6 < 1)
        return m1 + (m2 - m1) * hue * 6;
    if (hue * 2 < 1)
        return m2;
    if (hue * 3 < 2)
        return m1 + (m2 - m1) * (2.0 / 3.0 - hue) * 6;
    return m1;
}

// hsl(h, s%, l%) and hsla(h, s%, l%, a), the hue in degrees.
bool parse_hsl_colour(const char *p, uint32_t &colour)
{
    p += strncasecmp(p, "hsla(", 5) == 0 ? 5 : 4;
    double values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        p = svg_number::read(i == 0 ? svg_number::skip_spaces(p) : svg_number::skip_separators(p), values[i]);
        if (p == nullptr)
            return false;
        // The hue may carry "deg". Saturation and lightness are read as percentages whether or not
        // the '%' is written.
        if (i == 0 && strncasecmp(p, "deg", 3) == 0)
            p += 3;
        else if (i > 0 && *p == '%')
            ++p;
    }
    double alpha = 1.0;
    if (read_alpha(p, alpha) == nullptr)
        return false;
    const double hue = values[0] / 360.0;
    const double saturation = std::clamp(values[1] / 100.0, 0.0, 1.0);
    const double lightness = std::clamp(values[2] / 100.0, 0.0, 1.0);
    // For hsl(0, 100%, 50%): m2 = 0.5 × 2 = 1 and m1 = 0. Red uses hue 1/3, which lands in the m2
    // range, giving 255. Green uses hue 0, giving m1 + 0 = 0. Blue uses hue 2/3, giving m1 = 0.
    // The result is opaque red.
    const double m2 = lightness <= 0.5 ? lightness * (saturation + 1) : lightness + saturation - lightness * saturation;
    const double m1 = lightness * 2 - m2;
    const double rgb[3] = {hue_channel(m1, m2, hue + 1.0 / 3.0) * 255, hue_channel(m1, m2, hue) * 255,
                           hue_channel(m1, m2, hue - 1.0 / 3.0) * 255};
    colour = argb_of(alpha, rgb);
    return true;
}

SVG_MATRIX rotation(double degrees)
{
    const double radians = degrees * PI / 180.0;
    // With the mapping x' = a x + c y + e used by apply, a positive angle turns the +x axis toward
    // +y.
    return SVG_MATRIX{std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0, 0};
}

SVG_MATRIX translation(double x, double y)
{
    return SVG_MATRIX{1, 0, 0, 1, x, y};
}

// One transform function with its arguments; false when its arguments do not fit it.
bool transform_of(const char *name, size_t length, const double *v, int count, SVG_MATRIX &m)
{
    // The name is not terminated inside the text, so it is compared by length as well as by
    // characters.
    auto is = [&](const char *candidate) { return length == std::strlen(candidate) && std::strncmp(name, candidate, length) == 0; };
    // Each function accepts only its own argument counts; translate and scale fill in a missing
    // second value.
    if (is("matrix") && count == 6)
        m = SVG_MATRIX{v[0], v[1], v[2], v[3], v[4], v[5]};
    else if (is("translate") && (count == 1 || count == 2))
        m = translation(v[0], count == 2 ? v[1] : 0);
    else if (is("scale") && (count == 1 || count == 2))
        m = SVG_MATRIX{v[0], 0, 0, count == 2 ? v[1] : v[0], 0, 0};
    else if (is("rotate") && count == 1)
        m = rotation(v[0]);
    else if (is("rotate") && count == 3)
        m = multiply(multiply(translation(-v[1], -v[2]), rotation(v[0])), translation(v[1], v[2]));
    else if (is("skewX") && count == 1)
        m = SVG_MATRIX{1, 0, std::tan(v[0] * PI / 180.0), 1, 0, 0};
    else if (is("skewY") && count == 1)
        m = SVG_MATRIX{1, std::tan(v[0] * PI / 180.0), 0, 1, 0, 0};
    else
        return false;
    return true;
}

}  // namespace

SVG_MATRIX multiply(const SVG_MATRIX &first, const SVG_MATRIX &then)
{
    // Returns the matrix that applies first and then then. Its x coefficient then.a × first.a +
    // then.c × first.b is what apply(then, apply(first, p)) gives.
    return SVG_MATRIX{then.a * first.a + then.c * first.b,
                      then.b * first.a + then.d * first.b,
                      then.a * first.c + then.c * first.d,
                      then.b * first.c + then.d * first.d,
                      then.a * first.e + then.c * first.f + then.e,
                      then.b * first.e + then.d * first.f + then.f};
}

SVG_POINT apply(const SVG_MATRIX &m, SVG_POINT p)
{
    // Applies the affine map x' = a x + c y + e, y' = b x + d y + f.
    return SVG_POINT{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

bool SVG_PARSER::parse_transform(const char *text, SVG_MATRIX &matrix)
{
    // A null text fails and matrix is left as it was.
    if (text == nullptr)
        return false;
    SVG_MATRIX total;
    const char *p = svg_number::skip_separators(text);
    while (*p != 0) {
        const char *name = p;
        // Function names are letters only; a name followed by anything but '(' fails the whole
        // list.
        while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
            ++p;
        const size_t length = static_cast<size_t>(p - name);
        p = svg_number::skip_spaces(p);
        if (length == 0 || *p != '(')
            return false;
        ++p;
        double values[6] = {};
        int count = 0;
        // Up to six numbers separated by commas or spaces are read; a seventh fails the list.
        for (p = svg_number::skip_separators(p); *p != ')'; p = svg_number::skip_separators(p)) {
            if (count == 6 || (p = svg_number::read(p, values[count])) == nullptr)
                return false;
            ++count;
        }
        SVG_MATRIX step;
        // A name with the wrong argument count, such as rotate with two values, rejects the whole
        // list.
        if (!transform_of(name, length, values, count, step))
            return false;
        // In "A B" B acts first, then A.
        total = multiply(step, total);
        // Steps past the ')' and any separators before the next function.
        p = svg_number::skip_separators(p + 1);
    }
    // matrix is written only after the whole list parsed. For "translate(10) scale(2)", total is
    // the scale followed by the translation, so x = 1 maps to 2 and then to 12.
    matrix = total;
    return true;
}

bool SVG_PARSER::parse_colour(const char *text, uint32_t &colour)
{
    if (text == nullptr)
        return false;
    // Leading whitespace is skipped; '#' and the functional forms are recognised before keywords.
    const char *p = svg_number::skip_spaces(text);
    if (*p == '#')
        return parse_hex_colour(p + 1, colour);
    if (strncasecmp(p, "rgb(", 4) == 0 || strncasecmp(p, "rgba(", 5) == 0)
        return parse_rgb_colour(p, colour);
    if (strncasecmp(p, "hsl(", 4) == 0 || strncasecmp(p, "hsla(", 5) == 0)
        return parse_hsl_colour(p, colour);
    size_t length = std::strlen(p);
    // Trailing spaces, tabs and LF are cut before the keyword comparison.
    while (length > 0 && (p[length - 1] == ' ' || p[length - 1] == '\t' || p[length - 1] == '\n'))
        --length;
    if (length == 11 && strncasecmp(p, "transparent", length) == 0) {
        // "transparent" is the one keyword with zero alpha.
        colour = 0;
        return true;
    }
    // Keyword lookup is a linear search and ignores case, so "Red" matches "red".
    for (const NAMED_COLOUR &named : NAMED_COLOURS) {
        if (std::strlen(named.name) == length && strncasecmp(named.name, p, length) == 0) {
            // Adding full alpha makes every named colour opaque.
            colour = 0xFF000000u | named.rgb;
            return true;
        }
    }
    return false;
}

bool SVG_PARSER::parse_length(const char *text, double reference, double dpi, double &pixels)
{
    if (text == nullptr)
        return false;
    double value = 0;
    // Leading whitespace is skipped and the unit must follow the number directly.
    const char *p = svg_number::read(svg_number::skip_spaces(text), value);
    if (p == nullptr)
        return false;
    struct UNIT {
        const char *name;
        double factor;
    };
    // Units are case-sensitive and the first one that matches wins; a number with no unit is taken
    // as pixels. At 96 dpi, "1in" is 96 and "12pt" is 16. em and ex are fixed at 16 and 8 pixels,
    // and "50%" with a reference of 200 gives 100.
    const UNIT units[] = {{"px", 1.0}, {"pt", dpi / 72.0}, {"pc", dpi / 6.0}, {"mm", dpi / 25.4},
                          {"cm", dpi / 2.54}, {"in", dpi}, {"em", 16.0}, {"ex", 8.0}, {"%", reference / 100.0}};
    double factor = 1.0;
    for (const UNIT &unit : units) {
        const size_t length = std::strlen(unit.name);
        if (std::strncmp(p, unit.name, length) == 0) {
            factor = unit.factor;
            p += length;
            break;
        }
    }
    // Anything but whitespace after the unit, as in "10foo", fails and pixels is untouched.
    if (*svg_number::skip_spaces(p) != 0)
        return false;
    pixels = value * factor;
    return true;
}

bool invert(const SVG_MATRIX &m, SVG_MATRIX &inverse)
{
    const double determinant = m.a * m.d - m.b * m.c;
    // A non-finite or near-zero determinant makes the matrix count as singular, and inverse is
    // left untouched.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12)
        return false;
    inverse = SVG_MATRIX{m.d / determinant, -m.b / determinant, -m.c / determinant, m.a / determinant,
                         (m.c * m.f - m.d * m.e) / determinant, (m.b * m.e - m.a * m.f) / determinant};
    return true;
}

namespace {

// Widens [low, high] to the extremes of one coordinate of a cubic segment.
void cubic_extent(double p0, double p1, double p2, double p3, double &low, double &high)
{
    auto include = [&](double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    };
    // Both endpoints are always included; interior extremes come from the roots of the derivative.
    include(p0);
    include(p3);
    // The derivative a t^2 + b t + c, its roots in (0, 1).
    const double a = 3 * (-p0 + 3 * p1 - 3 * p2 + p3), b = 6 * (p0 - 2 * p1 + p2), c = 3 * (p1 - p0);
    auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    double roots[2];
    int count = 0;
    // When the quadratic term vanishes, the derivative is linear with one root -c/b. When b also
    // vanishes, there is no interior extreme.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12)
            roots[count++] = -c / b;
    } else {
        const double discriminant = b * b - 4 * a * c;
        // A negative discriminant means the coordinate has no turning point, so the endpoints
        // bound it.
        if (discriminant >= 0) {
            roots[count++] = (-b + std::sqrt(discriminant)) / (2 * a);
            roots[count++] = (-b - std::sqrt(discriminant)) / (2 * a);
        }
    }
    // Only roots strictly inside (0, 1) lie on the segment; the curve is evaluated there to widen
    // the range.
    for (int i = 0; i < count; ++i)
        if (roots[i] > 0 && roots[i] < 1)
            include(at(roots[i]));
}

}  // namespace

bool bounds_of(const SVG_SHAPE *first, const SVG_SHAPE *end, const SVG_MATRIX &matrix, double box[4])
{
    double min_x = HUGE_VAL, min_y = HUGE_VAL, max_x = -HUGE_VAL, max_y = -HUGE_VAL;
    // Covers the shapes in [first, end). Points are transformed before the extents are taken, so
    // the box is in the space of matrix.
    for (const SVG_SHAPE *shape = first; shape < end; ++shape) {
        for (const SVG_PATH &path : shape->paths) {
            // A path's first point is its start; passing it four times makes cubic_extent include
            // that single point.
            SVG_POINT previous = apply(matrix, path.points[0]);
            cubic_extent(previous.x, previous.x, previous.x, previous.x, min_x, max_x);
            cubic_extent(previous.y, previous.y, previous.y, previous.y, min_y, max_y);
            // The following points come in threes as control, control and end of a cubic; a
            // leftover point or two that does not complete a triple is ignored.
            for (size_t i = 1; i + 2 < path.points.size(); i += 3) {
                const SVG_POINT c1 = apply(matrix, path.points[i]), c2 = apply(matrix, path.points[i + 1]);
                const SVG_POINT next = apply(matrix, path.points[i + 2]);
                cubic_extent(previous.x, c1.x, c2.x, next.x, min_x, max_x);
                cubic_extent(previous.y, c1.y, c2.y, next.y, min_y, max_y);
                previous = next;
            }
        }
    }
    // With no points, the bounds stay at plus and minus infinity, and the comparison fails; a NaN
    // fails it as well.
    if (!(min_x <= max_x && min_y <= max_y))
        return false;
    // The box is written as x, y, width and height.
    box[0] = min_x;
    box[1] = min_y;
    box[2] = max_x - min_x;
    box[3] = max_y - min_y;
    return true;
}
