// svgrender in.svg out.png [options]: draws an SVG image exactly as the program does (HSVG on
// a surface) and saves the result, so icons can be checked and renderings compared.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "window/gdifx.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct OPTIONS {
    const char *input = nullptr;
    const char *output = nullptr;
    double sx = 1.0;
    double sy = 1.0;
    double angle_degrees = 0.0;
    int32_t flags = SVG_RASTERIZER::FILL | SVG_RASTERIZER::STROKE;
    bool colour_override = false;
    uint32_t colour = 0;
    uint32_t background = 0;
    // When --size is given, both width and height are set and positive, so a width of 0 alone
    // selects the computed size.
    int width = 0;   // 0: the size of the turned image
    int height = 0;
};

void usage()
{
    std::fputs("usage: svgrender in.svg out.png [--scale S] [--sx S] [--sy S] [--angle DEGREES]\n"
               "                 [--colour 0xAARRGGBB] [--flags N] [--background 0xAARRGGBB]\n"
               "                 [--size WIDTHxHEIGHT]\n"
               "  --angle turns counter-clockwise; --colour paints every shape in one colour;\n"
               "  --flags: 1 clear, 2 fill, 4 stroke, 0x10 hit box, 0x1000 outline the box (default 6)\n",
               stderr);
}

// Only a whole, finite number is accepted: "1.5x", an empty string and "inf" all fail.
bool number(const char *text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value);
}

// Base 0 accepts a 0x prefix for hexadecimal, e.g. "0xFF00FF00", and a leading 0 for octal.
bool unsigned_number(const char *text, uint32_t &value)
{
    char *end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 0);
    value = static_cast<uint32_t>(parsed);
    return end != text && *end == 0;
}

// False for an unknown name or a bad value; --scale, --sx and --sy must be above 0 (so "--scale 0"
// fails), while --angle takes any finite number, negative included.
bool parse_option(OPTIONS &options, const char *name, const char *value)
{
    double number_value = 0;
    uint32_t bits = 0;
    if (std::strcmp(name, "--scale") == 0 && number(value, number_value) && number_value > 0)
        options.sx = options.sy = number_value;
    else if (std::strcmp(name, "--sx") == 0 && number(value, number_value) && number_value > 0)
        options.sx = number_value;
    else if (std::strcmp(name, "--sy") == 0 && number(value, number_value) && number_value > 0)
        options.sy = number_value;
    else if (std::strcmp(name, "--angle") == 0 && number(value, number_value))
        options.angle_degrees = number_value;
    else if (std::strcmp(name, "--colour") == 0 && unsigned_number(value, bits)) {
        options.colour_override = true;
        options.colour = bits;
    } else if (std::strcmp(name, "--flags") == 0 && unsigned_number(value, bits))
        options.flags = static_cast<int32_t>(bits);
    else if (std::strcmp(name, "--background") == 0 && unsigned_number(value, bits))
        options.background = bits;
    else if (std::strcmp(name, "--size") == 0)
        return std::sscanf(value, "%dx%d", &options.width, &options.height) == 2 && options.width > 0 &&
               options.height > 0 && options.width <= 16384 && options.height <= 16384;
    else
        return false;
    return true;
}

// Each "--" argument takes the next argument as its value, so an option at the end without a value
// fails; more than two plain arguments also fail.
bool parse_arguments(int argc, char **argv, OPTIONS &options)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0) {
            if (i + 1 >= argc || !parse_option(options, argv[i], argv[i + 1])) {
                std::fprintf(stderr, "svgrender: bad option %s\n", argv[i]);
                return false;
            }
            ++i;
        } else if (positional == 0) {
            options.input = argv[i];
            ++positional;
        } else if (positional == 1) {
            options.output = argv[i];
            ++positional;
        } else {
            return false;
        }
    }
    // Both the input and the output file are required.
    return positional == 2;
}

int render(const OPTIONS &options)
{
    HSVG image;
    if (!image.load(options.input, "")) {
        std::fprintf(stderr, "svgrender: %s is not a readable SVG image\n", options.input);
        return 1;
    }
    const double angle = options.angle_degrees * PI / 180.0;
    const double w = image.width() * options.sx, h = image.height() * options.sy;
    int width = options.width, height = options.height;
    // Bounding box of the scaled image turned by angle: a 100 x 50 image at 90 degrees gives 50 x
    // 100, and at 45 degrees gives about 70.7 + 35.4 = 106 in each direction.
    if (width == 0) {
        width = static_cast<int>(std::lround(std::fabs(w * std::cos(angle)) + std::fabs(h * std::sin(angle))));
        height = static_cast<int>(std::lround(std::fabs(w * std::sin(angle)) + std::fabs(h * std::cos(angle))));
    }
    // Also catches an image of zero size or a scale that makes the output too large.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        std::fprintf(stderr, "svgrender: output size %d x %d is out of range\n", width, height);
        return 1;
    }
    PANE *pane = new_window_pane(width, height);
    // A background of 0 skips the fill and leaves the pane as new_window_pane made it.
    if (options.background != 0)
        fill(pane, options.background);
    int32_t flags = options.flags;
    // The override flag follows --colour, not the colour's value, so colour 0 can still be forced.
    if (options.colour_override)
        flags |= SVG_RASTERIZER::COLOUR_OVERRIDE;
    // Drawing at the pane's centre turns the image about that point, so the turned image fits the
    // box computed above.
    image.draw(pane, width / 2.0, height / 2.0, options.sx, options.sy, angle, flags, HSVG::NO_HIT, HSVG::NO_HIT,
               options.colour);
    const bool saved = save_png(pane->window, options.output);
    // The pane is freed before the result is checked, so failure and success both release it.
    free_pane(pane);
    if (!saved) {
        std::fprintf(stderr, "svgrender: cannot write %s\n", options.output);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    OPTIONS options;
    if (!parse_arguments(argc, argv, options)) {
        usage();
        // Status 2 marks bad usage; render returns 1 for a load, size or save failure.
        return 2;
    }
    // A command-line tool needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // setenv's last argument 0 keeps a QT_QPA_PLATFORM the user already set; the toolkit layer is
    // started before any image is loaded or drawn.
    OSW::start(nullptr, "svgrender", true, nullptr, nullptr);
    return render(options);
}
