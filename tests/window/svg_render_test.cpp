// Renderings of real SVG files compared with rsvg-convert's: icons from the Adwaita theme,
// the program's own images and fixtures covering gradients, strokes and shapes.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/window/pixel_helpers.h"

extern char **environ;

namespace {

// Both renderers draw at this zoom; std::to_string turns it into the text "2.000000" passed to
// rsvg-convert with -z.
constexpr double SCALE = 2.0;
// Ends in a slash because icon() appends the relative file name straight after it.
constexpr const char *ICONS = "/usr/share/icons/Adwaita/scalable/";

// Runs rsvg-convert on the file at the scale; false when it cannot run or fails.
bool reference_rendering(const std::string &input, const std::string &output)
{
    const std::string zoom = std::to_string(SCALE);
    const char *argv[] = {"rsvg-convert", "-z", zoom.c_str(), "-o", output.c_str(), input.c_str(), nullptr};
    pid_t child = 0;
    // posix_spawnp looks rsvg-convert up on PATH, and the child inherits this process's
    // environment; a nonzero result means nothing was started.
    if (posix_spawnp(&child, "rsvg-convert", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return false;
    int status = 0;
    // True only when waitpid reaps this very child and it exited normally with status 0; death by
    // a signal counts as failure.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct COMPARISON {
    int pixels = 0;
    int far_off = 0;          // pixels whose channels differ by more than 48
    double mean_difference = 0;
};

// Walks the reference's size, so mine must be at least that large; the test makes its pane exactly
// that size.
COMPARISON compare(const WINDOW *mine, const QImage &reference)
{
    COMPARISON result;
    double total = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            // Colours only count as far as they are visible: compare premultiplied values.
            const uint32_t a = qPremultiply(pixel_at(mine, x, y));
            // Premultiplying zeroes every channel of a fully transparent pixel, so colour
            // differences under alpha 0 add nothing to the distance.
            const uint32_t b = qPremultiply(reference.pixel(x, y));
            const int distance = channel_distance(a, b);
            total += distance;
            // The comparison adds 0 or 1.
            result.far_off += distance > 48;
            ++result.pixels;
        }
    }
    // An empty reference yields a mean of 0 instead of a division by zero.
    result.mean_difference = result.pixels > 0 ? total / result.pixels : 0;
    return result;
}

class SvgRenderTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { start_layer(); }
};

TEST_P(SvgRenderTest, MatchesTheReferenceRenderer)
{
    const std::string input = GetParam();
    ASSERT_EQ(access(input.c_str(), R_OK), 0) << input << " is missing (scripts/packages installs it)";
    // The process id in the name keeps concurrent test processes from sharing one temporary file.
    const std::string output = testing::TempDir() + "korvex_reference_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(reference_rendering(input, output)) << "rsvg-convert failed on " << input;
    QImage reference(QString::fromStdString(output));
    // The file goes as soon as it is read; the QImage already holds the pixels.
    std::remove(output.c_str());
    ASSERT_FALSE(reference.isNull());
    // Normalises whatever format the PNG loaded in, so pixel() reads every file as 32-bit ARGB.
    reference = reference.convertToFormat(QImage::Format_ARGB32);

    HSVG image;
    ASSERT_TRUE(image.load(input.c_str(), ""));
    PANE *pane = new_window_pane(reference.width(), reference.height());
    // The point passed is the middle of a pane twice the image's size: a 16x16 icon gives a 32x32
    // pane and the point (16, 16).
    image.draw(pane, image.width() * SCALE / 2, image.height() * SCALE / 2, SCALE, SCALE, 0,
               SVG_RASTERIZER::FILL | SVG_RASTERIZER::STROKE);
    const COMPARISON result = compare(pane->window, reference);
    // Counts pixels of our rendering with nonzero alpha, over the whole pane.
    const int visible = count_pixels(pane->window, 0, 0, reference.width() - 1, reference.height() - 1,
                                     [](uint32_t p) { return (p >> 24) != 0; });
    free_pane(pane);
    // For 32x32 = 1024 pixels: at most 10 far-off pixels, a mean below 2, and more than 10
    // visible, so an empty drawing cannot pass by matching a blank reference.
    EXPECT_LE(result.far_off, result.pixels / 100) << input;
    EXPECT_LT(result.mean_difference, 2.0) << input;
    EXPECT_GT(visible, result.pixels / 100) << input << " drew (almost) nothing";
}

std::string icon(const char *name)
{
    return std::string(ICONS) + name;
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, SvgRenderTest,
    testing::Values(icon("actions/document-save-symbolic.svg"), icon("actions/camera-switch-symbolic.svg"),
                    icon("actions/edit-select-all-symbolic.svg"), icon("actions/mail-mark-notjunk-symbolic.svg"),
                    icon("actions/bookmark-new-symbolic.svg"), icon("actions/color-select-symbolic.svg"),
                    icon("status/dialog-warning-symbolic.svg"), icon("devices/computer-symbolic.svg"),
                    icon("legacy/preferences-desktop-appearance-symbolic.svg"),
                    std::string(KORVEX_SOURCE_DIR) + "/data/plug_connect.svg",
                    std::string(KORVEX_SOURCE_DIR) + "/data/plug_disconnect.svg",
                    std::string(KORVEX_SOURCE_DIR) + "/data/scroll_arrow.svg",
                    std::string(KORVEX_TEST_DATA) + "/window/gradients.svg",
                    std::string(KORVEX_TEST_DATA) + "/window/shapes.svg"));

}  // namespace

namespace {

// Runs the built tool by its full path, with no PATH search; returns its exit status, or -1 when
// it cannot start or does not exit normally. The arguments are taken by value so data() gives
// writable strings that live until the child has started.
int run_svgrender(std::vector<std::string> arguments)
{
    const std::string program = std::string(KORVEX_BIN_DIR) + "/svgrender";
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    // argv must end in a null pointer.
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(SvgRenderTool, WritesTheTurnedImageInOneColour)
{
    const std::string output = testing::TempDir() + "korvex_svgrender_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(run_svgrender({std::string(KORVEX_SOURCE_DIR) + "/data/scroll_arrow.svg", output, "--scale", "0.5",
                             "--angle", "90", "--colour", "0xFF00FF00", "--flags", "2"}),
              0);
    QImage image(QString::fromStdString(output));
    std::remove(output.c_str());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 48);
    EXPECT_EQ(image.height(), 48);
    image = image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(2, 2), 0xFF00FF00u);  // the square around the arrow, in the override colour
    // The arrow cut out of the square points up: the widest row of the hole (the head) lies in
    // the upper half, the narrow shaft below it.
    int widest_row = -1, widest = 0, lowest_row = -1;
    // Scans the 40x40 interior, leaving a 4-pixel border so that only the arrow's hole inside the
    // square is measured.
    for (int y = 4; y < 44; ++y) {
        int width = 0;
        for (int x = 4; x < 44; ++x)
            width += qAlpha(image.pixel(x, y)) < 128;
        if (width > widest) {
            widest = width;
            widest_row = y;
        }
        // Ends as the last row holding any hole pixel, that is, the bottom of the shaft.
        if (width > 0)
            lowest_row = y;
    }
    EXPECT_GT(widest, 15);
    EXPECT_LT(widest_row, 24);
    EXPECT_GT(lowest_row, 30);
}

TEST(SvgRenderTool, RejectsBadArgumentsAndFiles)
{
    // No arguments and a negative scale are usage errors (2); a file that cannot be read is a run
    // failure (1).
    EXPECT_EQ(run_svgrender({}), 2);
    EXPECT_EQ(run_svgrender({"in.svg", "out.png", "--scale", "-1"}), 2);
    EXPECT_EQ(run_svgrender({"/nonexistent.svg", testing::TempDir() + "never.png"}), 1);
}

}  // namespace
