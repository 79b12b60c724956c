// Small documents drawn at one pixel per unit on white, checked at known pixels: opacity,
// group layers, symbols and nested viewports, colour syntaxes, style sheets, clip paths,
// masks and the caps of zero-length segments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/window/pixel_helpers.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFF;

// A pixel to check on the 40 x 40 unit grid, and the colour expected there after drawing on white.
struct PROBE {
    int x, y;
    uint32_t colour;  // expected, on white
};

struct FIXTURE {
    const char *name;
    const char *body;  // inside a 40 x 40 svg element
    std::vector<PROBE> probes;
};

// Draws the body into a white 40 x 40 pane and checks each probe within a small tolerance
// for the edges' anti-aliasing and the rounding of the blending.
void check(const FIXTURE &fixture)
{
    start_layer();
    // The root declares both namespaces, so fixtures can use xlink:href as well as plain href.
    const std::string text = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"40\">") +
                             fixture.body + "</svg>";
    HSVG image;
    // A body that fails to parse ends only this check; later fixtures of the same check_all still
    // run.
    ASSERT_TRUE(image.parse(text.c_str())) << fixture.name;
    PANE *pane = new_window_pane(40, 40);
    // Filling with white first makes every expected colour a blend over white.
    fill(pane, WHITE);
    // Both paint flags are passed, so fixtures that only stroke are drawn as well.
    image.draw(pane, 20, 20, 1, 1, 0, SVG_RASTERIZER::FILL | SVG_RASTERIZER::STROKE);
    for (const PROBE &probe : fixture.probes) {
        const uint32_t seen = pixel_at(pane->window, probe.x, probe.y);
        // A tolerance of 3 per channel lets half-transparent black land on 0x7F or 0x80 alike.
        EXPECT_LE(channel_distance(seen, probe.colour), 3)
            << fixture.name << " at " << probe.x << "," << probe.y << ": " << std::hex << seen << " instead of "
            << probe.colour;
    }
    free_pane(pane);
}

void check_all(const std::vector<FIXTURE> &fixtures)
{
    for (const FIXTURE &fixture : fixtures)
        check(fixture);
}

TEST(SvgFeatures, OpacityIsAppliedOnceAndGroupsAreOneLayer)
{
    // Half-transparent black over white gives 0x80. Attribute and style both say 0.5 but must
    // apply once, giving 0x80 and not 0x40. The group's overlapping rectangles form one layer, so
    // the overlap at x = 15 stays 0xFF8080. Nested 0.5 and 0.5 give 0.25, so 255 * 0.75 = 0xBF.
    // The stroke hides its own fill before opacity, so (10, 20) is plain half blue. The two uses
    // are separate layers and do blend where they overlap: 255 * 0.25 = 0x40.
    check_all({
        {"opacity as attribute and in style",
         "<rect width=\"20\" height=\"20\" fill=\"#000\" opacity=\"0.5\" style=\"opacity:0.5\"/>",
         {{10, 10, 0xFF808080}}},
        {"overlapping shapes of a transparent group",
         "<g opacity=\"0.5\"><rect width=\"20\" height=\"20\" fill=\"#f00\"/>"
         "<rect x=\"10\" width=\"20\" height=\"20\" fill=\"#f00\"/></g>",
         {{5, 5, 0xFFFF8080}, {15, 5, 0xFFFF8080}, {25, 5, 0xFFFF8080}, {35, 5, WHITE}}},
        {"nested transparent groups multiply",
         "<g opacity=\"0.5\"><g opacity=\"0.5\"><rect width=\"20\" height=\"20\" fill=\"#000\"/></g></g>",
         {{10, 10, 0xFFBFBFBF}}},
        {"a transparent shape's stroke hides its fill",
         "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"#f00\" stroke=\"#00f\" stroke-width=\"8\" "
         "opacity=\"0.5\"/>",
         {{10, 20, 0xFF8080FF}, {20, 20, 0xFFFF8080}}},
        {"a transparent use",
         "<defs><rect id=\"r\" width=\"20\" height=\"20\" fill=\"#000\"/></defs>"
         "<use xlink:href=\"#r\" opacity=\"0.5\"/><use href=\"#r\" x=\"10\" opacity=\"0.5\"/>",
         {{5, 5, 0xFF808080}, {15, 5, 0xFF404040}, {25, 5, 0xFF808080}}},
        {"fill-opacity and stroke-opacity stay per paint",
         "<rect width=\"20\" height=\"20\" fill=\"#000\" fill-opacity=\"0.5\"/>", {{10, 10, 0xFF808080}}},
    });
}

TEST(SvgFeatures, SymbolsAndNestedViewportsFitAndClip)
{
    // The symbol's 10-unit view box is scaled by 2 into the 20 x 20 use at (10, 10), so it covers
    // 10..29. Content outside the view box is cut to the use's 10..19. A use without a size takes
    // the whole 40 x 40 viewport, so a 4-unit view box scales by 10 and the 2-unit square covers
    // 0..19. A nested svg cuts to its own 10..19 unless overflow is visible, and its 2-unit view
    // box in 20 units makes the 1-unit square cover x 20..29 and y 0..9.
    check_all({
        {"a symbol's view box fitted into the use's size",
         "<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#00f\"/></symbol></defs>"
         "<use href=\"#s\" x=\"10\" y=\"10\" width=\"20\" height=\"20\"/>",
         {{5, 5, WHITE}, {11, 11, 0xFF0000FF}, {28, 28, 0xFF0000FF}, {32, 32, WHITE}}},
        {"a symbol clips what lies outside its view box",
         "<symbol id=\"s\" viewBox=\"0 0 10 10\"><rect x=\"-10\" y=\"-10\" width=\"40\" height=\"40\" fill=\"#0f0\"/>"
         "</symbol><use href=\"#s\" x=\"10\" y=\"10\" width=\"10\" height=\"10\"/>",
         {{5, 5, WHITE}, {15, 15, 0xFF00FF00}, {25, 25, WHITE}}},
        {"a symbol without a size of its own fills the viewport",
         "<symbol id=\"s\" viewBox=\"0 0 4 4\"><rect width=\"2\" height=\"2\" fill=\"#000\"/></symbol>"
         "<use href=\"#s\"/>",
         {{10, 10, 0xFF000000}, {30, 30, WHITE}}},
        {"a nested svg clips to its viewport",
         "<svg x=\"10\" y=\"10\" width=\"10\" height=\"10\"><rect x=\"-10\" y=\"-10\" width=\"40\" height=\"40\" "
         "fill=\"#0f0\"/></svg>",
         {{5, 5, WHITE}, {15, 15, 0xFF00FF00}, {25, 25, WHITE}}},
        {"a nested svg with visible overflow does not",
         "<svg x=\"10\" y=\"10\" width=\"10\" height=\"10\" overflow=\"visible\"><rect x=\"-10\" y=\"-10\" "
         "width=\"40\" height=\"40\" fill=\"#0f0\"/></svg>",
         {{5, 5, 0xFF00FF00}, {25, 25, 0xFF00FF00}}},
        {"a nested svg's view box",
         "<svg x=\"20\" width=\"20\" height=\"20\" viewBox=\"0 0 2 2\"><rect width=\"1\" height=\"1\" fill=\"#f00\"/>"
         "</svg>",
         {{25, 5, 0xFFFF0000}, {35, 5, WHITE}, {5, 5, WHITE}}},
    });
}

TEST(SvgFeatures, ColourSyntaxes)
{
    // An alpha digit of 8 means 0x88, about 0.53, so the other channels become 255 * (1 - 0.53) =
    // 0x77; an alpha of 0x80 gives 0x7F. hsl(120, 100%, 25%) is green 0x80, and half-transparent
    // red is 0xFF7F7F. transparent must leave white even where the outline passes at (0, 0).
    check_all({
        {"#rgba", "<rect width=\"40\" height=\"40\" fill=\"#00f8\"/>", {{20, 20, 0xFF7777FF}}},
        {"#rrggbbaa", "<rect width=\"40\" height=\"40\" fill=\"#0000ff80\"/>", {{20, 20, 0xFF7F7FFF}}},
        {"hsl", "<rect width=\"40\" height=\"40\" fill=\"hsl(120, 100%, 25%)\"/>", {{20, 20, 0xFF008000}}},
        {"hsla", "<rect width=\"40\" height=\"40\" fill=\"hsla(0,100%,50%,0.5)\"/>", {{20, 20, 0xFFFF7F7F}}},
        {"transparent", "<rect width=\"40\" height=\"40\" fill=\"transparent\" stroke=\"transparent\"/>",
         {{20, 20, WHITE}, {0, 0, WHITE}}},
        {"a transparent stop",
         "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"transparent\"/><stop offset=\"1\" "
         "stop-color=\"transparent\"/></linearGradient><rect width=\"40\" height=\"40\" fill=\"url(#g)\"/>",
         {{20, 20, WHITE}}},
    });
}

TEST(SvgFeatures, StyleSheetsCascade)
{
    // Sheet rules beat fill attributes, an id beats a class wherever it stands, the style
    // attribute beats both, and between equal selectors the later rule wins. The block after
    // @media is skipped, so nothing turns yellow. The path under .parent has no rule of its own
    // and inherits red. In the attribute case the last square matches nothing: abc does not end in
    // yz, and yy is not the word y, so it keeps the default black fill.
    check_all({
        {"element, class and id selectors over presentation attributes",
         "<style>rect { fill: #f00 } .green { fill: #0f0 } #blue { fill: #00f }</style>"
         "<rect width=\"10\" height=\"10\" fill=\"#000\"/>"
         "<rect x=\"10\" width=\"10\" height=\"10\" class=\"other green\" fill=\"#000\"/>"
         "<rect x=\"20\" width=\"10\" height=\"10\" class=\"green\" id=\"blue\"/>",
         {{5, 5, 0xFFFF0000}, {15, 5, 0xFF00FF00}, {25, 5, 0xFF0000FF}}},
        {"the style attribute wins over the sheet",
         "<style>.a { fill: #f00 }</style><rect class=\"a\" width=\"10\" height=\"10\" style=\"fill:#00f\"/>",
         {{5, 5, 0xFF0000FF}}},
        {"several selectors per rule, and at equal weight the later rule",
         "<style type=\"text/css\"><![CDATA[ .a, .b { fill: #f00; stroke: none } .b { fill: #0f0 } ]]></style>"
         "<rect class=\"a\" width=\"10\" height=\"10\"/><rect class=\"b\" x=\"10\" width=\"10\" height=\"10\"/>",
         {{5, 5, 0xFFFF0000}, {15, 5, 0xFF00FF00}}},
        {"an id wins over a later class rule; comments and at-rules are skipped",
         "<style>/* a comment */ @media print { rect { fill: #ff0 } } #x { fill: #00f } .c { fill: #f00 }</style>"
         "<rect id=\"x\" class=\"c\" width=\"10\" height=\"10\"/>",
         {{5, 5, 0xFF0000FF}}},
        {"descendant and child selectors, inherited properties",
         "<style>g.outer rect { fill: #0f0 } g > .direct { fill: #00f } .parent { fill: #f00 }</style>"
         "<g class=\"outer\"><g><rect width=\"10\" height=\"10\"/></g></g>"
         "<g><rect class=\"direct\" x=\"10\" width=\"10\" height=\"10\"/></g>"
         "<g class=\"parent\"><path d=\"M20 0h10v10h-10z\"/></g>",
         {{5, 5, 0xFF00FF00}, {15, 5, 0xFF0000FF}, {25, 5, 0xFFFF0000}}},
        {"selectors the sheet does not know match nothing",
         "<style>rect:hover { fill: #f00 } a + rect { fill: #f00 } rect[ { fill: #f00 }</style>"
         "<rect x=\"0\" width=\"10\" height=\"10\" fill=\"#00f\"/>",
         {{5, 5, 0xFF0000FF}}},
        {"attribute selectors",
         "<style>[data-a] { fill: #f00 } rect[data-b=\"x y\"] { fill: #0f0 } [data-c~=y] { fill: #00f } "
         "[data-d^=ab][data-d$=yz] { fill: #ff0 } [data-e*='mid'] { fill: #0ff }</style>"
         "<rect data-a=\"\" width=\"5\" height=\"5\"/><rect data-b=\"x y\" x=\"5\" width=\"5\" height=\"5\"/>"
         "<rect data-c=\"x y z\" x=\"10\" width=\"5\" height=\"5\"/>"
         "<rect data-d=\"abcxyz\" x=\"15\" width=\"5\" height=\"5\"/>"
         "<rect data-e=\"amidst\" x=\"20\" width=\"5\" height=\"5\"/>"
         "<rect data-d=\"abc\" data-c=\"yy\" x=\"25\" width=\"5\" height=\"5\"/>",
         {{2, 2, 0xFFFF0000}, {7, 2, 0xFF00FF00}, {12, 2, 0xFF0000FF}, {17, 2, 0xFFFFFF00}, {22, 2, 0xFF00FFFF},
          {27, 2, 0xFF000000}}},
        {"gradient stops take their colour from the sheet",
         "<style>.stop { stop-color: #0f0 }</style><linearGradient id=\"g\"><stop class=\"stop\" offset=\"0\"/>"
         "<stop class=\"stop\" offset=\"1\"/></linearGradient><rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>",
         {{5, 5, 0xFF00FF00}}},
    });
}

// As drawing programs write them: a rule per colour, and thousands of shapes using them.
TEST(SvgFeatures, LargeStyleSheetsApplyEveryRule)
{
    std::string body = "<style>";
    // Rules c0 to c2998 paint red and only c2999 paints green, so a green probe proves that the
    // 3000th rule was applied.
    for (int rule = 0; rule < 3000; ++rule)
        body += ".c" + std::to_string(rule) + "{fill:" + (rule == 2999 ? "#0f0" : "#f00") + "}";
    body += "</style>";
    // The 5000 one-unit squares all lie at the origin, away from the probe.
    for (int shape = 0; shape < 5000; ++shape)
        body += "<rect class=\"c" + std::to_string(shape % 3000) + "\" width=\"1\" height=\"1\"/>";
    // The shape checked comes after those 5000 and uses the last rule.
    body += "<rect class=\"c2999\" x=\"20\" y=\"20\" width=\"10\" height=\"10\"/>";
    check({"a rule past the thousandth, on a shape past the thousandth", body.c_str(), {{25, 25, 0xFF00FF00}}});
}

TEST(SvgFeatures, ClipPathsAndMasks)
{
    // The user-space clip keeps 10..29. The bounding-box clip is measured on the group's content,
    // 20..39, so half its width keeps 20..29. The clip's translate moves the even-odd ring to
    // 10..29 with a hole at 15..24, so (20, 20) stays white. White mask content keeps black fully,
    // grey 0x80 halves it to 0x7F, and no content keeps nothing. The alpha mask uses only the 0.5
    // fill-opacity, over the upper half of 10..29. A mask region of x 0..19 hides the right half,
    // and a mask that refers to itself is dropped, leaving plain black.
    check_all({
        {"a clip path in user space",
         "<clipPath id=\"c\"><rect x=\"10\" y=\"10\" width=\"20\" height=\"20\"/></clipPath>"
         "<rect width=\"40\" height=\"40\" fill=\"#f00\" clip-path=\"url(#c)\"/>",
         {{5, 5, WHITE}, {20, 20, 0xFFFF0000}, {35, 35, WHITE}}},
        {"a clip path of the bounding box, given in style, on a group",
         "<clipPath id=\"c\" clipPathUnits=\"objectBoundingBox\"><rect width=\"0.5\" height=\"1\"/></clipPath>"
         "<g style=\"clip-path: url(#c)\"><rect x=\"20\" width=\"20\" height=\"20\" fill=\"#00f\"/></g>",
         {{25, 10, 0xFF0000FF}, {35, 10, WHITE}}},
        {"a clip path's own transform and its clip-rule",
         "<clipPath id=\"c\" transform=\"translate(10 10)\"><path clip-rule=\"evenodd\" "
         "d=\"M0 0h20v20h-20z M5 5h10v10h-10z\"/></clipPath>"
         "<rect width=\"40\" height=\"40\" fill=\"#000\" clip-path=\"url(#c)\"/>",
         {{5, 5, WHITE}, {12, 12, 0xFF000000}, {20, 20, WHITE}}},
        {"a luminance mask",
         "<mask id=\"m\"><rect width=\"20\" height=\"40\" fill=\"#fff\"/><rect x=\"20\" width=\"20\" height=\"20\" "
         "fill=\"#808080\"/></mask><rect width=\"40\" height=\"40\" fill=\"#000\" mask=\"url(#m)\"/>",
         {{10, 10, 0xFF000000}, {30, 10, 0xFF7F7F7F}, {30, 30, WHITE}}},
        {"an alpha mask of the bounding box",
         "<mask id=\"m\" mask-type=\"alpha\" maskContentUnits=\"objectBoundingBox\"><rect width=\"1\" "
         "height=\"0.5\" fill=\"#000\" fill-opacity=\"0.5\"/></mask>"
         "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"#000\" mask=\"url(#m)\"/>",
         {{20, 15, 0xFF808080}, {20, 25, WHITE}}},
        {"a mask's region clips its content",
         "<mask id=\"m\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"20\" height=\"40\">"
         "<rect width=\"40\" height=\"40\" fill=\"#fff\"/></mask>"
         "<rect width=\"40\" height=\"40\" fill=\"#00f\" mask=\"url(#m)\"/>",
         {{10, 10, 0xFF0000FF}, {30, 10, WHITE}}},
        {"a mask referring to itself is left out, its content still drawn",
         "<mask id=\"m\"><rect width=\"40\" height=\"40\" fill=\"#fff\" mask=\"url(#m)\"/></mask>"
         "<rect width=\"40\" height=\"40\" fill=\"#000\" mask=\"url(#m)\"/>",
         {{20, 20, 0xFF000000}}},
    });
}

TEST(SvgFeatures, ZeroLengthSegmentsDrawTheirCaps)
{
    // A stroke 10 wide gives a dot of radius 5 around (20, 20): (23, 20) and (20, 16), at
    // distances 3 and 4, lie inside, while (24, 24) at about 5.7 and (27, 20) at 7 lie outside.
    // The half-transparent dot must read 0x80, not the 0x40 of two caps drawn over each other.
    // With the default butt cap, a zero-length segment leaves no mark.
    check_all({
        {"round cap of a zero-length line",
         "<path d=\"M20 20 L20 20\" stroke=\"#000\" stroke-width=\"10\" stroke-linecap=\"round\"/>",
         {{20, 20, 0xFF000000}, {23, 20, 0xFF000000}, {20, 16, 0xFF000000}, {24, 24, WHITE}, {27, 20, WHITE}}},
        {"round cap of a closed point",
         "<path d=\"M20 20 z\" stroke=\"#000\" stroke-width=\"10\" stroke-linecap=\"round\"/>",
         {{20, 20, 0xFF000000}, {23, 20, 0xFF000000}, {27, 20, WHITE}}},
        {"a half transparent dot is drawn once",
         "<path d=\"M20 20 L20 20\" stroke=\"#000\" stroke-opacity=\"0.5\" stroke-width=\"10\" "
         "stroke-linecap=\"round\"/>",
         {{20, 20, 0xFF808080}}},
        {"butt cap draws nothing",
         "<path d=\"M20 20 L20 20\" stroke=\"#000\" stroke-width=\"10\"/>", {{20, 20, WHITE}}},
        {"a dot among segments",
         "<path d=\"M5 5 L15 5 M20 20 L20 20\" stroke=\"#000\" stroke-width=\"4\" stroke-linecap=\"round\"/>",
         {{10, 5, 0xFF000000}, {20, 20, 0xFF000000}}},
    });
}

}  // namespace
