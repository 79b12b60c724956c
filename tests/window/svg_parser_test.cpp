// The SVG parser as pure functions of text: path data, transforms, colours, lengths, and
// whole documents down to the shape model.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "window/svg_parser.h"

namespace {

// The end points of every segment of a subpath: points[0], points[3], ...
std::vector<SVG_POINT> ends_of(const SVG_PATH &path)
{
    // Points after the first come in triples of control, control, end, so stepping by three from
    // index 0 picks the start and each segment's end; seven points give indices 0, 3 and 6.
    std::vector<SVG_POINT> ends;
    for (size_t i = 0; i < path.points.size(); i += 3)
        ends.push_back(path.points[i]);
    return ends;
}

// One expectation for parse_path_data: complete is its expected return value, ends holds the
// expected end points of each subpath, and closed needs one flag for each entry of ends because
// both are indexed by the same subpath number.
struct PATH_CASE {
    const char *data;
    bool complete;
    std::vector<std::vector<SVG_POINT>> ends;  // per subpath
    std::vector<bool> closed;
};

TEST(SvgPathData, ReadsEveryCommandIntoCubicSegments)
{
    // Worked cases: "M1.5.5-2e1,3" reads 1.5, .5, then -2e1 = -20. The arc with sweep 1 bulges to
    // (10,-10) and with sweep 0 to (10,10). In "a1,1 0 1020,0" the flags 1 and 0 run into 20, and
    // radius 1 is too short for a chord of 20, yet the ends match the sweep-0 case. A zero radius
    // gives a straight line. A failing string keeps the subpaths read before the error, except the
    // bad arc flag 2, which leaves none.
    const PATH_CASE cases[] = {
        {"M10 20 L30 40", true, {{{10, 20}, {30, 40}}}, {false}},
        {"m10,20 l20,20 h10 v-5 z", true, {{{10, 20}, {30, 40}, {40, 40}, {40, 35}, {10, 20}}}, {true}},
        {"M0,0 10,0 10,10Z", true, {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}, {true}},
        {"M1.5.5-2e1,3", true, {{{1.5, 0.5}, {-20, 3}}}, {false}},
        {"M0 0 C 10 0 20 10 20 20 S 30 40 40 40", true, {{{0, 0}, {20, 20}, {40, 40}}}, {false}},
        {"M0 0 Q 10 0 10 10 T 20 20", true, {{{0, 0}, {10, 10}, {20, 20}}}, {false}},
        {"M0 0 A 10 10 0 0 1 20 0", true, {{{0, 0}, {10, -10}, {20, 0}}}, {false}},
        {"M0 0 A 10 10 0 0 0 20 0", true, {{{0, 0}, {10, 10}, {20, 0}}}, {false}},
        {"M0,0 a1,1 0 1020,0", true, {{{0, 0}, {10, 10}, {20, 0}}}, {false}},
        {"M0 0 A 0 10 0 0 1 10 10", true, {{{0, 0}, {10, 10}}}, {false}},
        {"M0 0 L 10 10 M 20 20 L 30 30", true, {{{0, 0}, {10, 10}}, {{20, 20}, {30, 30}}}, {false, false}},
        {"M0 0 L10 0 L10 10 Z L 0 10", true, {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {{0, 0}, {0, 10}}}, {true, false}},
        {"L 10 10", true, {{{0, 0}, {10, 10}}}, {false}},
        {"", true, {}, {}},
        {"M 10 10 L", false, {}, {}},
        {"M0 0 L10 10 X 5 5", false, {{{0, 0}, {10, 10}}}, {false}},
        {"M0 0 L10 10 Z 5 5", false, {{{0, 0}, {10, 10}, {0, 0}}}, {true}},
        {"10 10", false, {}, {}},
        {"M0 0 A 10 10 0 2 1 20 0", false, {}, {}},
    };
    for (const PATH_CASE &c : cases) {
        std::vector<SVG_PATH> paths;
        // The return value is checked on its own, because a failed parse may still have filled
        // paths.
        EXPECT_EQ(SVG_PARSER::parse_path_data(c.data, paths), c.complete) << c.data;
        ASSERT_EQ(paths.size(), c.ends.size()) << c.data;
        for (size_t i = 0; i < paths.size(); ++i) {
            // Each subpath holds one start point plus three per cubic segment, so even lines and
            // closings are stored as cubics.
            EXPECT_EQ(paths[i].points.size() % 3, 1u) << c.data;
            EXPECT_EQ(paths[i].closed, c.closed[i]) << c.data;
            const std::vector<SVG_POINT> ends = ends_of(paths[i]);
            ASSERT_EQ(ends.size(), c.ends[i].size()) << c.data;
            for (size_t j = 0; j < ends.size(); ++j) {
                EXPECT_NEAR(ends[j].x, c.ends[i][j].x, 1e-6) << c.data << " point " << j;
                EXPECT_NEAR(ends[j].y, c.ends[i][j].y, 1e-6) << c.data << " point " << j;
            }
        }
    }
}

TEST(SvgPathData, ControlPointsOfCurves)
{
    std::vector<SVG_PATH> paths;
    // The S and Q cases read control points directly: points[1] and points[2] are the controls of
    // the first segment, points[4] the first control of the second.
    ASSERT_TRUE(SVG_PARSER::parse_path_data("M0 0 C 10 0 20 10 20 20 S 30 40 40 40", paths));
    // S mirrors the previous second control point (20,10) about (20,20).
    EXPECT_NEAR(paths[0].points[4].x, 20, 1e-9);
    // Mirroring gives 2 x (20,20) - (20,10) = (20,30).
    EXPECT_NEAR(paths[0].points[4].y, 30, 1e-9);
    paths.clear();
    ASSERT_TRUE(SVG_PARSER::parse_path_data("M0 0 Q 30 0 30 30", paths));
    // The quadratic control (30,0) becomes cubic controls at 2/3 of the way to it.
    EXPECT_NEAR(paths[0].points[1].x, 20, 1e-9);
    EXPECT_NEAR(paths[0].points[1].y, 0, 1e-9);
    EXPECT_NEAR(paths[0].points[2].x, 30, 1e-9);
    EXPECT_NEAR(paths[0].points[2].y, 10, 1e-9);
    paths.clear();
    // A quarter circle's cubic keeps its midpoint on the circle.
    ASSERT_TRUE(SVG_PARSER::parse_path_data("M10 0 A 10 10 0 0 1 0 10", paths));
    const std::vector<SVG_POINT> &p = paths[0].points;
    ASSERT_EQ(p.size(), 4u);
    // A cubic's point at t = 0.5 is (p0 + 3 p1 + 3 p2 + p3) / 8; its distance from the centre must
    // stay within 0.01 of the radius.
    const double mx = (p[0].x + 3 * p[1].x + 3 * p[2].x + p[3].x) / 8;
    const double my = (p[0].y + 3 * p[1].y + 3 * p[2].y + p[3].y) / 8;
    EXPECT_NEAR(std::hypot(mx, my), 10, 0.01);
}

// The parsed matrix must map from onto to; for invalid texts both points are left empty and
// unused.
struct TRANSFORM_CASE {
    const char *text;
    bool valid;
    SVG_POINT from;
    SVG_POINT to;
};

TEST(SvgTransform, ParsesTransformLists)
{
    // The list applies right to left to a point: "translate(10,20) scale(2)" takes (1,1) to (2,2)
    // then (12,22), while the reverse order gives 2 x (11,21) = (22,42). matrix(a b c d e f) maps
    // (1,1) to (1+3+5, 2+4+6) = (9,12). rotate takes one or three numbers, so two are refused; an
    // empty list is the identity.
    const TRANSFORM_CASE cases[] = {
        {"translate(10)", true, {1, 1}, {11, 1}},
        {"translate(10,20) scale(2)", true, {1, 1}, {12, 22}},
        {"scale(2) translate(10,20)", true, {1, 1}, {22, 42}},
        {"rotate(90)", true, {1, 0}, {0, 1}},
        {"rotate(90 10 10)", true, {20, 10}, {10, 20}},
        {"matrix(1 2 3 4 5 6)", true, {1, 1}, {9, 12}},
        {"skewX(45)", true, {0, 1}, {1, 1}},
        {"skewY(45)", true, {1, 0}, {1, 1}},
        {"scale(2,3)", true, {1, 1}, {2, 3}},
        {" translate( 1 , 2 ) , scale(1e1) ", true, {1, 1}, {11, 12}},
        {"", true, {3, 4}, {3, 4}},
        {"translate(1,2", false, {}, {}},
        {"foo(1)", false, {}, {}},
        {"rotate(1,2)", false, {}, {}},
        {"matrix(1 2 3 4 5 6 7)", false, {}, {}},
        {"translate(x)", false, {}, {}},
    };
    for (const TRANSFORM_CASE &c : cases) {
        SVG_MATRIX matrix;
        EXPECT_EQ(SVG_PARSER::parse_transform(c.text, matrix), c.valid) << c.text;
        if (!c.valid)
            continue;
        // Only the mapping of one point is compared, so matrices that agree on it pass alike.
        const SVG_POINT mapped = apply(matrix, c.from);
        EXPECT_NEAR(mapped.x, c.to.x, 1e-9) << c.text;
        EXPECT_NEAR(mapped.y, c.to.y, 1e-9) << c.text;
    }
}

TEST(SvgValues, ParsesColours)
{
    // Colours are alpha, red, green, blue from the top byte down. Fractions round to the nearest
    // byte: 0.5 x 255 = 127.5 gives 0x80, 25 % gives 0x40. Four and eight hex digits carry alpha;
    // five or seven are refused. hsl(0,100%,25%) gives half-bright red 0x80, and a hue of -120
    // wraps to 240, blue.
    const struct {
        const char *text;
        bool valid;
        uint32_t colour;
    } cases[] = {
        {"#f00", true, 0xFFFF0000},         {"#00FF7f", true, 0xFF00FF7F},   {"red", true, 0xFFFF0000},
        {" White ", true, 0xFFFFFFFF},      {"RGB(0, 128, 255)", true, 0xFF0080FF},
        {"rgb(100%,0%,50%)", true, 0xFFFF0080}, {"rgba(255,0,0,0.5)", true, 0x80FF0000},
        {"cornflowerblue", true, 0xFF6495ED}, {"#12345", false, 0},          {"nocolour", false, 0},
        {"rgb(1,2)", false, 0},             {"#ggg", false, 0},              {"", false, 0},
        {"#f008", true, 0x88FF0000},        {"#FF000080", true, 0x80FF0000}, {"#1234567", false, 0},
        {"transparent", true, 0x00000000},  {"hsl(120, 100%, 50%)", true, 0xFF00FF00},
        {"hsl(0,100%,25%)", true, 0xFF800000}, {"HSLA(240, 100%, 50%, 0.5)", true, 0x800000FF},
        {"hsl(300deg 100% 50% / 25%)", true, 0x40FF00FF}, {"hsl(-120, 100%, 50%)", true, 0xFF0000FF},
        {"hsl(0, 0%, 100%)", true, 0xFFFFFFFF}, {"rgb(255 0 0 / 50%)", true, 0x80FF0000},
        {"hsl(120, 100%)", false, 0},       {"rgb(1,2,3,)", false, 0},
    };
    for (const auto &c : cases) {
        uint32_t colour = 0;
        EXPECT_EQ(SVG_PARSER::parse_colour(c.text, colour), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(colour, c.colour) << c.text;
        }
    }
}

TEST(SvgValues, ParsesLengthsAt96Dpi)
{
    // Each length is read with 200 as the base for percentages and 96 dots per inch, so 1in, 72pt,
    // 2.54cm, 25.4mm and 6pc all give 96, 50% gives 100, and 1em gives 16. A unit without a number
    // or an unknown unit is refused.
    const struct {
        const char *text;
        bool valid;
        double pixels;
    } cases[] = {
        {"10", true, 10},   {"1in", true, 96},  {"72pt", true, 96}, {"2.54cm", true, 96}, {"25.4mm", true, 96},
        {"6pc", true, 96},  {"50%", true, 100}, {"1em", true, 16},  {"3px", true, 3},      {"-2.5", true, -2.5},
        {"10qq", false, 0}, {"", false, 0},     {"px", false, 0},
    };
    for (const auto &c : cases) {
        double pixels = 0;
        EXPECT_EQ(SVG_PARSER::parse_length(c.text, 200, 96, pixels), c.valid) << c.text;
        if (c.valid) {
            EXPECT_NEAR(pixels, c.pixels, 1e-9) << c.text;
        }
    }
}

// The root declares both the SVG and xlink namespaces so bodies may use either href form; by
// default it is 100 by 100. The result is null when the text does not parse.
std::unique_ptr<SVG_IMAGE> document(const std::string &body, const char *root = "width=\"100\" height=\"100\"")
{
    const std::string text = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ") +
                             root + ">" + body + "</svg>";
    return SVG_PARSER::parse(text.c_str());
}

TEST(SvgDocument, ViewBoxScalesAndCentres)
{
    // viewBox 20 x 10 into 200 x 100 scales by 10, so the rect's corner (1,1) lands at (10,10).
    auto image = document("<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>", "width=\"200\" height=\"100\" viewBox=\"0 0 20 10\"");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 200);
    EXPECT_EQ(image->height, 100);
    EXPECT_NEAR(image->shapes.at(0).paths.at(0).points.at(0).x, 10, 1e-9);
    EXPECT_NEAR(image->shapes.at(0).paths.at(0).points.at(0).y, 10, 1e-9);
    // A 10 x 10 viewBox in 200 x 100 scales by 10 to fit the height, leaving 100 pixels of width
    // split into 50 on each side.
    image = document("<rect width=\"10\" height=\"10\"/>", "width=\"200\" height=\"100\" viewBox=\"0 0 10 10\"");
    EXPECT_NEAR(image->shapes.at(0).paths.at(0).points.at(0).x, 50, 1e-9);  // meet, centred
    // Without width and height the size is the viewBox's 10 x 20.
    image = document("<rect width=\"10\" height=\"10\"/>", "viewBox=\"-5 -5 10 20\"");
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 20);
    image = document("<rect width=\"30\" height=\"40\"/>", "");
    EXPECT_EQ(image->width, 30);  // from the drawing's extent
    EXPECT_EQ(image->height, 40);
}

// Shape a takes the group's green with fill-opacity 0.5 as alpha 0x80. For b the style property
// beats the fill attribute, while the inherited fill-opacity still applies. c stays as a shape
// marked invisible, while d with display none is dropped, so shapes are a, b, c, e.
TEST(SvgDocument, StylesInheritAndStyleAttributeWins)
{
    auto image = document(
        "<g fill=\"#00ff00\" fill-opacity=\"0.5\" id=\"outer\">"
        "  <rect id=\"a\" width=\"1\" height=\"1\"/>"
        "  <rect id=\"b\" width=\"1\" height=\"1\" fill=\"red\" style=\"fill: blue; stroke:#000; stroke-width:2\"/>"
        "  <rect id=\"c\" width=\"1\" height=\"1\" visibility=\"hidden\"/>"
        "  <rect id=\"d\" width=\"1\" height=\"1\" display=\"none\"/>"
        "</g>"
        "<g transform=\"scale(3)\"><rect id=\"e\" width=\"1\" height=\"1\" stroke=\"red\" stroke-width=\"2\" opacity=\"0.5\"/></g>");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->shapes.size(), 4u);
    EXPECT_EQ(image->shapes[0].fill.colour, 0x8000FF00u);
    EXPECT_EQ(image->shapes[0].stroke.type, SVG_PAINT::TYPE::NONE);
    EXPECT_EQ(image->shapes[1].fill.colour, 0x800000FFu);
    EXPECT_EQ(image->shapes[1].stroke.colour, 0xFF000000u);
    EXPECT_EQ(image->shapes[1].stroke_width, 2.0);
    EXPECT_FALSE(image->shapes[2].visible);
    EXPECT_EQ(image->shapes[3].id, "e");
    // Stroke width 2 under scale(3) becomes 6.
    EXPECT_EQ(image->shapes[3].stroke_width, 6.0);  // scaled with the shape
    // Filled and stroked, the shape is made opaque in a layer that then is half transparent.
    EXPECT_EQ(image->shapes[3].opacity, 1.0);
    ASSERT_EQ(image->layers.size(), 1u);
    // A layer covers the shapes from first up to but not including end, here shape 3 only.
    EXPECT_EQ(image->layers[0].first, 3u);
    EXPECT_EQ(image->layers[0].end, 4u);
    EXPECT_EQ(image->layers[0].opacity, 0.5);
    // group_ids lists the ids of a shape's ancestor groups, outermost first.
    EXPECT_EQ(image->shapes[0].group_ids, std::vector<std::string>{"outer"});
}

TEST(SvgDocument, SpinningGroupsAreMarked)
{
    // Shape 0 gets the mark through its enclosing group's id, shape 1 through its own id, and
    // shape 2's id does not match.
    auto image = document(
        "<g id=\"layer1\"><g id=\"g4390-3\"><path id=\"blade\" d=\"M0 0 L1 1 L0 1z\"/></g></g>"
        "<path id=\"g5382\" d=\"M0 0 L1 1 L0 1z\"/><path id=\"still\" d=\"M0 0 L1 1 L0 1z\"/>");
    ASSERT_EQ(image->shapes.size(), 3u);
    EXPECT_TRUE(image->shapes[0].spinning);
    EXPECT_EQ(image->shapes[0].group_ids, (std::vector<std::string>{"layer1", "g4390-3"}));
    EXPECT_TRUE(image->shapes[1].spinning);
    EXPECT_FALSE(image->shapes[2].spinning);
}

TEST(SvgDocument, UseAndShapesBecomePaths)
{
    // The rect inside defs is drawn only through use, offset by x and y. The ellipse with rx 0 and
    // the rect with negative width give no shape, and the unknown element is skipped, leaving use,
    // circle, line, polygon and polyline.
    auto image = document(
        "<defs><rect id=\"r\" width=\"4\" height=\"2\"/></defs>"
        "<use xlink:href=\"#r\" x=\"5\" y=\"6\"/>"
        "<circle cx=\"50\" cy=\"50\" r=\"10\"/><ellipse cx=\"10\" cy=\"10\" rx=\"0\" ry=\"5\"/>"
        "<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" stroke=\"black\"/><polygon points=\"0,0 10,0 5,5\"/>"
        "<polyline points=\"0 0 1 1 2 0\"/><rect width=\"-1\" height=\"5\"/><unknown/>");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->shapes.size(), 5u);
    EXPECT_NEAR(image->shapes[0].paths[0].points[0].x, 5, 1e-9);
    EXPECT_NEAR(image->shapes[0].paths[0].points[0].y, 6, 1e-9);
    // Start plus four arc ends gives five ends for the circle.
    EXPECT_EQ(ends_of(image->shapes[1].paths[0]).size(), 5u);  // four arcs
    EXPECT_EQ(image->shapes[2].fill.type, SVG_PAINT::TYPE::NONE);  // a line has no area
    EXPECT_TRUE(image->shapes[3].paths[0].closed);
    EXPECT_FALSE(image->shapes[4].paths[0].closed);
}

TEST(SvgDocument, GradientsResolveAgainstTheShape)
{
    // "down" takes its stops from "base" through href and points downward from (0,0) to (0,1).
    // Mapped onto the rect's box at (10,20), 30 by 40, these become (10,20) and (10,60). The loop
    // between loop_a and loop_b leaves no paint, and an unknown url falls back to the colour after
    // it.
    auto image = document(
        "<linearGradient id=\"base\"><stop offset=\"0\" stop-color=\"#000\"/><stop offset=\"1\" stop-color=\"#fff\" stop-opacity=\"0.5\"/></linearGradient>"
        "<linearGradient id=\"down\" xlink:href=\"#base\" x2=\"0\" y2=\"1\"/>"
        "<linearGradient id=\"loop_a\" xlink:href=\"#loop_b\"/><linearGradient id=\"loop_b\" xlink:href=\"#loop_a\"/>"
        "<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" fill=\"url(#down)\"/>"
        "<rect width=\"5\" height=\"5\" fill=\"url(#loop_a)\"/>"
        "<rect width=\"5\" height=\"5\" fill=\"url(#nothing) #123456\"/>");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->shapes.size(), 3u);
    const SVG_PAINT &paint = image->shapes[0].fill;
    ASSERT_EQ(paint.type, SVG_PAINT::TYPE::LINEAR_GRADIENT);
    ASSERT_EQ(paint.gradient.stops.size(), 2u);
    // The second stop's white with stop-opacity 0.5 carries alpha 0x80.
    EXPECT_EQ(paint.gradient.stops[1].colour, 0x80FFFFFFu);
    const SVG_POINT start = apply(paint.gradient.transform, {paint.gradient.x1, paint.gradient.y1});
    const SVG_POINT end = apply(paint.gradient.transform, {paint.gradient.x2, paint.gradient.y2});
    EXPECT_NEAR(start.x, 10, 1e-9);
    EXPECT_NEAR(start.y, 20, 1e-9);
    EXPECT_NEAR(end.x, 10, 1e-9);
    EXPECT_NEAR(end.y, 60, 1e-9);
    EXPECT_EQ(image->shapes[1].fill.type, SVG_PAINT::TYPE::NONE);
    EXPECT_EQ(image->shapes[2].fill.colour, 0xFF123456u);
}

TEST(SvgDocument, UsesOfTheirOwnAncestorsAreRefused)
{
    // A use that reaches its own ancestor is dropped while its siblings stay. In the third case
    // each group draws its own rect and the other group's rect once, four in all; two uses of one
    // group in defs give two shapes.
    const struct {
        const char *body;
        size_t shapes;
    } cases[] = {
        {"<g id=\"a\"><use xlink:href=\"#a\"/><rect width=\"1\" height=\"1\"/></g>", 1},
        {"<use id=\"u\" href=\"#u\"/><rect width=\"1\" height=\"1\"/>", 1},
        // Each group draws the other once, which then may not come back to the first.
        {"<g id=\"a\"><use href=\"#b\"/><rect width=\"1\" height=\"1\"/></g>"
         "<g id=\"b\"><use href=\"#a\"/><rect width=\"2\" height=\"2\"/></g>",
         4},
        {"<defs><g id=\"a\"><rect width=\"1\" height=\"1\"/></g></defs><use href=\"#a\"/><use href=\"#a\"/>", 2},
    };
    for (const auto &c : cases) {
        auto image = document(c.body);
        ASSERT_NE(image, nullptr) << c.body;
        EXPECT_EQ(image->shapes.size(), c.shapes) << c.body;
    }
}

// Files that once kept the parser busy for minutes: each use re-entering the group that
// holds it, and uses of groups of uses that multiply without a cycle.
TEST(SvgDocument, ExpandingUsesIsBounded)
{
    // Both stored files must still parse but give no shapes, showing that their expansion stops
    // instead of running on.
    for (const char *name : {"use_of_ancestor.svg", "use_fan_out.svg"}) {
        std::ifstream in(std::string(KORVEX_TEST_DATA) + "/window/corpus_svg_parser_fuzz/" + name);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << name;
        auto image = SVG_PARSER::parse(text.c_str());
        ASSERT_NE(image, nullptr) << name;
        EXPECT_TRUE(image->shapes.empty()) << name;
    }
    // With a shape at the bottom the fan-out stops at the shape limit.
    std::string body = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level <= 6; ++level) {
        body += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i)
            body += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        body += "</g>";
    }
    auto image = document(body + "</defs><use href=\"#l6\"/>");
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->shapes.size(), 1000u);
    EXPECT_LE(image->shapes.size(), 20000u);
}

// Every layer is drawn through images of the drawn box's size: thousands of them would keep
// the drawing busy for minutes. Past the limit shapes are still drawn, only unclipped.
TEST(SvgDocument, LayersAreBounded)
{
    // Each of the 3000 clipped, half-opaque rects needs its own layer; only 2000 get one, so the
    // last layer starts at shape index 1999 and still keeps its clip.
    std::string body = "<clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath>";
    for (int i = 0; i < 3000; ++i)
        body += "<rect width=\"10\" height=\"10\" clip-path=\"url(#c)\" opacity=\"0.5\"/>";
    auto image = document(body);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->shapes.size(), 3000u);
    EXPECT_EQ(image->layers.size(), 2000u);
    EXPECT_EQ(image->layers.back().first, 1999u);
    EXPECT_NE(image->layers.back().clip, nullptr);
}

TEST(SvgDocument, BadInputGivesNoImageOrStopsSafely)
{
    // Null, empty or unterminated text, or a root other than svg, gives no image.
    EXPECT_EQ(SVG_PARSER::parse(nullptr), nullptr);
    EXPECT_EQ(SVG_PARSER::parse(""), nullptr);
    EXPECT_EQ(SVG_PARSER::parse("<svg><rect"), nullptr);
    EXPECT_EQ(SVG_PARSER::parse("<html/>"), nullptr);
    // An id of 100 characters is cut to SVG_SHAPE::ID_LENGTH rather than refused.
    const std::string long_id(100, 'x');
    auto image = document("<rect id=\"" + long_id + "\" width=\"1\" height=\"1\"/>");
    EXPECT_EQ(image->shapes.at(0).id.size(), SVG_SHAPE::ID_LENGTH);
}

}  // namespace
