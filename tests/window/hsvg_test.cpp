// HSVG: drawing into panes (scale, turn, clipping, flags), hit testing, and files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/window/pixel_helpers.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr int32_t FILL = SVG_RASTERIZER::FILL;

// Solid black on purpose: extent() looks only for 0xFF000000 pixels.
const char *const BAR_95_BY_40 =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"95\" height=\"40\">"
    "<rect id=\"bar\" width=\"95\" height=\"40\" fill=\"#000\"/></svg>";

// A triangle pointing right: its tip is at the right edge.
const char *const RIGHT_TRIANGLE =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
    "<path id=\"tip\" d=\"M0,0 L40,20 L0,40 z\" fill=\"#000\"/></svg>";

// Back covers (0,0)..(60,30) in red with a blue stroke 4 wide, front covers (40,20)..(100,50) in
// green, so the two overlap in (40,20)..(60,30).
const char *const OVERLAPPING =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
    "<rect id=\"back\" x=\"0\" y=\"0\" width=\"60\" height=\"30\" fill=\"#f00\" stroke=\"#00f\" stroke-width=\"4\"/>"
    "<rect id=\"front\" x=\"40\" y=\"20\" width=\"60\" height=\"30\" fill=\"#0f0\"/></svg>";

// Each test gets a fresh 200 x 200 white surface, so any pixel that isn't white was painted by the
// test.
class HsvgTest : public testing::Test {
protected:
    void SetUp() override
    {
        start_layer();
        surface_ = new_window_pane(200, 200);
        fill(surface_, WHITE);
    }
    void TearDown() override { free_pane(surface_); }
    // Inclusive bounds: painted(0, 0, 199, 199) counts the whole surface.
    int painted(int x1, int y1, int x2, int y2) const
    {
        return count_pixels(surface_->window, x1, y1, x2, y2, [](uint32_t p) { return p != WHITE; });
    }
    // The inclusive extent of the painted pixels.
    void extent(int &left, int &top, int &right, int &bottom) const
    {
        // Sentinels: if nothing is black, right stays below left and any width computed from them
        // is not positive.
        left = top = 1000;
        right = bottom = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (pixel_at(surface_->window, x, y) == 0xFF000000) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
    }
    PANE *surface_ = nullptr;
};

// "PATH2" finds the shape whose id is "path2", so the lookup ignores letter case; an id that isn't
// in the file gives nullptr.
TEST_F(HsvgTest, FindShapeIgnoresLetterCase)
{
    HSVG arrow("scroll_arrow.svg", KORVEX_SOURCE_DIR "/data/");
    ASSERT_TRUE(arrow.loaded());
    EXPECT_EQ(arrow.width(), 95);
    EXPECT_EQ(arrow.height(), 95);
    const SVG_SHAPE *shape = arrow.find_shape("PATH2");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->id, "path2");
    EXPECT_EQ(arrow.find_shape("path3"), nullptr);
}

// A 95 x 40 bar turned by a quarter covers about 40 x 95; one pixel of slack allows for rounding
// at the edges.
TEST_F(HsvgTest, QuarterTurnSwapsTheBox)
{
    HSVG bar;
    ASSERT_TRUE(bar.parse(BAR_95_BY_40));
    bar.draw(surface_, 100, 100, 1, 1, PI / 2, FILL);
    int left, top, right, bottom;
    extent(left, top, right, bottom);
    EXPECT_NEAR(right - left + 1, 40, 1);
    EXPECT_NEAR(bottom - top + 1, 95, 1);
    fill(surface_, WHITE);
    bar.draw(surface_, 100, 100, 1, 1, PI / 2, SVG_RASTERIZER::OUTLINE_BOX);
    // The diagnostic outline marks the drawn box: 41 x 96 around the centre.
    EXPECT_EQ(painted(0, 0, 199, 199), 2 * 41 + 2 * 94);
}

// Centred at (100,100) the 40 x 40 image spans rows 80..119, so rows 82..86 sit near its top and
// rows 114..118 near its bottom. A positive angle brings the tip to the top, a negative one to the
// bottom.
TEST_F(HsvgTest, PositiveAngleTurnsCounterClockwise)
{
    HSVG triangle;
    ASSERT_TRUE(triangle.parse(RIGHT_TRIANGLE));
    triangle.draw(surface_, 100, 100, 1, 1, PI / 2, FILL);
    // The tip now points up: the top rows are narrow, the bottom rows wide.
    EXPECT_LT(painted(0, 82, 199, 86), painted(0, 114, 199, 118));
    fill(surface_, WHITE);
    triangle.draw(surface_, 100, 100, 1, 1, -PI / 2, FILL);
    EXPECT_GT(painted(0, 82, 199, 86), painted(0, 114, 199, 118));
}

// Scales apply per axis and exactly: 95 x 2 = 190 wide, 40 x 0.5 = 20 high.
TEST_F(HsvgTest, SeparateScalesStretchTheImage)
{
    HSVG bar;
    ASSERT_TRUE(bar.parse(BAR_95_BY_40));
    bar.draw(surface_, 100, 100, 2, 0.5, 0, FILL);
    int left, top, right, bottom;
    extent(left, top, right, bottom);
    EXPECT_EQ(right - left + 1, 190);
    EXPECT_EQ(bottom - top + 1, 20);
}

// The sub-pane is 40 x 40. The bar scaled tenfold and turned covers all of it, so exactly 1600
// pixels are painted, all inside the pane and none on the surface around it. With no hit point
// given, the draw returns nullptr.
TEST_F(HsvgTest, NeverDrawsOutsideThePane)
{
    HSVG bar;
    ASSERT_TRUE(bar.parse(BAR_95_BY_40));
    PANE *pane = sub_pane(surface_, 50, 60, 89, 99);
    EXPECT_EQ(bar.draw(pane, 20, 20, 10, 10, 0.3, FILL | SVG_RASTERIZER::STROKE | SVG_RASTERIZER::OUTLINE_BOX), nullptr);
    EXPECT_EQ(painted(50, 60, 89, 99), 40 * 40);
    EXPECT_EQ(painted(0, 0, 199, 199), 40 * 40);
    free_pane(pane);
}

// The hit point is the box's own centre and HIT_BOX is set, yet a box lying wholly off the pane
// gives no hit and paints nothing.
TEST_F(HsvgTest, BoxOutsideThePaneDrawsNothing)
{
    HSVG bar;
    ASSERT_TRUE(bar.parse(BAR_95_BY_40));
    EXPECT_EQ(bar.draw(surface_, -500, -500, 1, 1, 0, FILL | SVG_RASTERIZER::HIT_BOX, -500, -500), nullptr);
    EXPECT_EQ(painted(0, 0, 199, 199), 0);
}

// Placed this way, back lands on (50,75)..(109,104) and front on (90,95)..(149,124). So (100,100)
// is in both, (60,80) is only in back, and (140,80) lies right of back and above front.
TEST_F(HsvgTest, HitIsTheLastFilledShapeUnderThePoint)
{
    HSVG image;
    ASSERT_TRUE(image.parse(OVERLAPPING));
    // The image spans (50,75)..(149,124) when centred at (100,100).
    const struct {
        int x, y;
        int32_t flags;
        const char *expected;
    } cases[] = {
        {100, 100, FILL, "front"},                                 // both rectangles: the last wins
        {60, 80, FILL, "back"},
        {140, 80, FILL, nullptr},                                  // in the box, on no shape
        {140, 80, FILL | SVG_RASTERIZER::HIT_BOX, "back"},         // the box counts: the first shape
        {10, 10, FILL | SVG_RASTERIZER::HIT_BOX, nullptr},         // outside the box
        {100, 100, SVG_RASTERIZER::STROKE, nullptr},               // only filled shapes are hit
    };
    // Each case draws onto the same surface again; only the returned shape is compared.
    for (const auto &c : cases) {
        const SVG_SHAPE *hit = image.draw(surface_, 100, 100, 1, 1, 0, c.flags, c.x, c.y);
        const std::string found = hit != nullptr ? hit->id : std::string("none");
        EXPECT_EQ(found, c.expected != nullptr ? c.expected : "none") << c.x << "," << c.y;
    }
}

// Back spans x 50..109 on the surface, so (70,90) is inside it and (50,90) is on its left edge
// under the blue stroke. (120,110) is inside front only, which shows that the override recolours
// every shape.
TEST_F(HsvgTest, FlagsChooseClearFillStrokeAndColour)
{
    HSVG image;
    ASSERT_TRUE(image.parse(OVERLAPPING));
    image.draw(surface_, 100, 100, 1, 1, 0, SVG_RASTERIZER::STROKE);
    EXPECT_EQ(pixel_at(surface_->window, 70, 90), WHITE);       // inside back: no fill
    EXPECT_EQ(pixel_at(surface_->window, 50, 90), 0xFF0000FFu); // on its left edge: stroke
    image.draw(surface_, 100, 100, 1, 1, 0, FILL);
    EXPECT_EQ(pixel_at(surface_->window, 70, 90), 0xFFFF0000u);
    image.draw(surface_, 100, 100, 1, 1, 0, FILL | SVG_RASTERIZER::COLOUR_OVERRIDE, HSVG::NO_HIT, HSVG::NO_HIT, 0xFF123456);
    EXPECT_EQ(pixel_at(surface_->window, 70, 90), 0xFF123456u);
    EXPECT_EQ(pixel_at(surface_->window, 120, 110), 0xFF123456u);
    image.draw(surface_, 100, 100, 1, 1, 0, SVG_RASTERIZER::CLEAR);
    // CLEAR writes fully transparent zero pixels over the image's box, not white.
    EXPECT_EQ(pixel_at(surface_->window, 70, 90), 0u);
    EXPECT_EQ(pixel_at(surface_->window, 40, 90), WHITE);  // outside the box
}

// The image holds two rectangles in the g5382 group and one rectangle outside it. A filled draw
// moves the rasterizer's shared spin angle by two SPIN_STEPs, while a stroke-only draw leaves it
// where it was.
TEST_F(HsvgTest, SpinningShapesAdvanceTheSharedAngle)
{
    HSVG image;
    ASSERT_TRUE(image.parse("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                            "<g id=\"g5382\"><rect width=\"4\" height=\"4\"/><rect x=\"5\" width=\"4\" height=\"4\"/></g>"
                            "<rect id=\"still\" y=\"5\" width=\"4\" height=\"4\"/></svg>"));
    const float before = SVG_RASTERIZER::instance().spin_angle();
    image.draw(surface_, 100, 100, 1, 1, 0, FILL);
    EXPECT_FLOAT_EQ(SVG_RASTERIZER::instance().spin_angle(), before + 2 * SVG_RASTERIZER::SPIN_STEP);
    image.draw(surface_, 100, 100, 1, 1, 0, SVG_RASTERIZER::STROKE);
    EXPECT_FLOAT_EQ(SVG_RASTERIZER::instance().spin_angle(), before + 2 * SVG_RASTERIZER::SPIN_STEP);
}

// The pane covers only x 0..99, while the bar's outline centred at x 100 crosses into both halves.
// Pixels appear only on the left half.
TEST_F(HsvgTest, OutlineIsClippedToThePane)
{
    HSVG bar;
    ASSERT_TRUE(bar.parse(BAR_95_BY_40));
    PANE *pane = sub_pane(surface_, 0, 0, 99, 199);
    bar.draw_outline(pane, 100, 100, 1, 1, 0, PEN{0xFF0000FF, 1.0f});
    EXPECT_GT(painted(0, 0, 99, 199), 50);
    EXPECT_EQ(painted(100, 0, 199, 199), 0);
    free_pane(pane);
}

// Every test gets its own temporary file holding the bar, which TearDown removes.
class HsvgFileTest : public HsvgTest {
protected:
    void SetUp() override
    {
        HsvgTest::SetUp();
        // mkstemp replaces the Xs and creates the file; the descriptor is closed at once because
        // only the name is used.
        char name[] = "/tmp/korvex_hsvg_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        write(BAR_95_BY_40);
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        HsvgTest::TearDown();
    }
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when write returns.
    void write(const char *text) const { std::ofstream(path_, std::ios::trunc) << text; }
    // Both timestamps are set to now plus the given seconds, so the file reads as modified after
    // the earlier load.
    void modified_in(int seconds) const
    {
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec += seconds;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    }
    std::string path_;
};

// reload_if_changed reports true once per change: false right after loading, true after the
// rewrite (printing a "Reloading <path>: d=... s)" line and taking the new shapes), then false
// again. An image parsed from text has no file behind it, so it never reloads.
TEST_F(HsvgFileTest, ReloadsOnceAfterTheFileChanged)
{
    HSVG image;
    ASSERT_TRUE(image.load(path_.c_str(), ""));
    EXPECT_FALSE(image.reload_if_changed());
    write(RIGHT_TRIANGLE);
    modified_in(0);  // later than the load, earlier than the reload
    testing::internal::CaptureStdout();
    EXPECT_TRUE(image.reload_if_changed());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.rfind("Reloading " + path_ + ": d=", 0), 0u) << said;
    EXPECT_NE(said.find(" s)\n"), std::string::npos);
    EXPECT_NE(image.find_shape("tip"), nullptr);
    EXPECT_FALSE(image.reload_if_changed());
    HSVG parsed;
    ASSERT_TRUE(parsed.parse(BAR_95_BY_40));
    EXPECT_FALSE(parsed.reload_if_changed());  // nothing to reload from
}

// Malformed text makes load fail and leaves no image, and drawing then returns nullptr. A missing
// file is reported on stdout with the directory and the name joined, as in
// /nonexistent/no_such_image.svg.
TEST_F(HsvgFileTest, UnreadableFilesLeaveNoImage)
{
    write("<svg><unclosed");
    HSVG image;
    EXPECT_FALSE(image.load(path_.c_str(), ""));
    EXPECT_FALSE(image.loaded());
    EXPECT_EQ(image.draw(surface_, 100, 100, 1, 1, 0, FILL), nullptr);
    testing::internal::CaptureStdout();
    HSVG missing("no_such_image.svg", "/nonexistent/");
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(said.find("/nonexistent/no_such_image.svg"), std::string::npos);
}

}  // namespace
