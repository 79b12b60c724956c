// Every scalable icon of the Adwaita theme drawn as svgrender draws it (4 x scale on white)
// and compared with rsvg-convert's rendering (-z 4 -b white): at most 1 % of the pixels may
// differ by more than 10 %, measured as ImageMagick's "compare -metric AE -fuzz 10%" does.
// Icons whose size is not a whole number of pixels are compared at the rounded size.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/window/pixel_helpers.h"

extern char **environ;

namespace {

constexpr double SCALE = 4.0;
constexpr double FUZZ = 0.10;                 // of the channel range
constexpr double ALLOWED_FRACTION = 0.01;     // of the pixels
constexpr const char *ICONS = "/usr/share/icons/Adwaita/scalable";

bool reference_rendering(const std::string &input, const std::string &output)
{
    const std::string zoom = std::to_string(SCALE);
    const char *argv[] = {"rsvg-convert", "-z", zoom.c_str(), "-b", "white", "-o", output.c_str(), input.c_str(),
                          nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "rsvg-convert", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ImageMagick's absolute-error count under a fuzz: a pixel differs when one of its channels
// differs by more than the fuzz.
bool differs(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const double d = static_cast<double>((a >> shift) & 0xFF) - static_cast<double>((b >> shift) & 0xFF);
        if (std::fabs(d) > FUZZ * 255)
            return true;
    }
    return false;
}

struct RESULT {
    std::string icon;
    int pixels = 0;
    int differing = 0;
    std::string problem;  // set when the icon could not be compared
};

// The icon as svgrender draws it: on a white surface of the scaled size, centred.
RESULT compare_icon(const std::string &icon, const std::string &scratch)
{
    RESULT result{icon, 0, 0, {}};
    HSVG image;
    if (!image.load(icon.c_str(), "")) {
        result.problem = "not loaded";
        return result;
    }
    const int width = static_cast<int>(std::lround(image.width() * SCALE));
    const int height = static_cast<int>(std::lround(image.height() * SCALE));
    if (!reference_rendering(icon, scratch)) {
        result.problem = "rsvg-convert failed";
        return result;
    }
    QImage reference(QString::fromStdString(scratch));
    std::remove(scratch.c_str());
    if (reference.isNull() || width <= 0 || height <= 0) {
        result.problem = "no reference image";
        return result;
    }
    reference = reference.convertToFormat(QImage::Format_RGB32);
    PANE *pane = new_window_pane(width, height);
    fill(pane, 0xFFFFFFFF);
    image.draw(pane, width / 2.0, height / 2.0, SCALE, SCALE, 0, SVG_RASTERIZER::FILL | SVG_RASTERIZER::STROKE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Past the reference's edge it counts as the white background.
            const uint32_t theirs = x < reference.width() && y < reference.height() ? reference.pixel(x, y) : 0xFFFFFFFF;
            result.differing += differs(pixel_at(pane->window, x, y), theirs);
            ++result.pixels;
        }
    }
    free_pane(pane);
    return result;
}

std::vector<std::string> icons()
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(ICONS, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".svg")
            found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(SvgIcons, AdwaitaIconsMatchTheReferenceRenderer)
{
    start_layer();
    const std::vector<std::string> all = icons();
    ASSERT_GT(all.size(), 100u) << ICONS << " is missing (scripts/packages installs adwaita-icon-theme)";
    const std::string scratch = testing::TempDir() + "korvex_icon_" + std::to_string(getpid()) + ".png";
    int identical = 0;
    double total_fraction = 0, worst = 0;
    std::string worst_icon;
    for (const std::string &icon : all) {
        const RESULT result = compare_icon(icon, scratch);
        if (!result.problem.empty()) {
            ADD_FAILURE() << icon << ": " << result.problem;
            continue;
        }
        const double fraction = static_cast<double>(result.differing) / result.pixels;
        identical += result.differing == 0;
        total_fraction += fraction;
        if (fraction > worst) {
            worst = fraction;
            worst_icon = icon;
        }
        EXPECT_LE(fraction, ALLOWED_FRACTION)
            << icon << ": " << result.differing << " of " << result.pixels << " pixels differ by more than 10 %";
    }
    std::printf("%zu icons: %d without a differing pixel, on average %.4f %% of the pixels differ, "
                "at most %.4f %% (%s)\n",
                all.size(), identical, 100 * total_fraction / static_cast<double>(all.size()), 100 * worst,
                worst_icon.c_str());
}

}  // namespace
