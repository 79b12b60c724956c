/*
 * Loads an SVG file or text into a shared parsed image and draws it into a pane. draw works out
 * the bounding box of the turned image and limits it to the pane, then hands the rasterizer a
 * matrix from image to surface coordinates with an optional hit point. draw_outline records a call
 * on the window's frame record instead of drawing. load and parse drop the current image first, so
 * a failed one leaves the image empty.
 */
#include "window/hsvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>

#include "util/timeutil.h"
#include "window/draw.h"
#include "window/surface.h"
#include "window/svg_parser.h"

namespace {

constexpr std::streamsize FILE_SIZE_LIMIT = 16 * 1024 * 1024;
constexpr uint32_t BOX_OUTLINE_COLOUR = 0xFFFF00FF;

bool read_file(const char *path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The whole file is read before its size is checked; more than 16 MiB counts as a failure.
    return static_cast<std::streamsize>(text.size()) <= FILE_SIZE_LIMIT;
}

// Image pixels to pane-relative pixels: centre on the origin, scale, turn (a positive angle
// turns counter-clockwise on screen), then move to (x, y).
SVG_MATRIX placement(const SVG_IMAGE &image, double x, double y, double sx, double sy, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const SVG_MATRIX centre{sx, 0, 0, sy, -image.width * sx / 2, -image.height * sy / 2};
    const SVG_MATRIX turn{c, -s, s, c, x, y};
    return multiply(centre, turn);
}

struct BOX {
    int x = 0, y = 0, width = 0, height = 0;
};

// The bounding box of the turned image, pane-relative.
BOX turned_box(const SVG_IMAGE &image, double x, double y, double sx, double sy, double angle)
{
    const double hw = image.width * sx / 2, hh = image.height * sy / 2;
    const double c = std::cos(angle), s = std::sin(angle);
    double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
    for (int corner = 0; corner < 4; ++corner) {
        // Bits 0 and 1 of corner pick the sign of each half-extent, so the four passes visit all
        // four corners. For a 10 by 4 image at (50, 50), scale 1, angle 0, x runs 45..55 and y
        // 48..52, giving an 11 by 5 box; at pi/2 the box is 5 by 11.
        const double dx = (corner & 1) ? hw : -hw, dy = (corner & 2) ? hh : -hh;
        const double px = x + dx * c - dy * s, py = y + dx * s + dy * c;
        min_x = std::min(min_x, px);
        min_y = std::min(min_y, py);
        max_x = std::max(max_x, px);
        max_y = std::max(max_y, py);
    }
    // Clamped so that huge scales or coordinates still convert to int.
    const auto limit = [](double value) { return static_cast<int>(std::clamp(std::round(value), -1e9, 1e9)); };
    return BOX{limit(min_x), limit(min_y), limit(max_x - min_x + 1), limit(max_y - min_y + 1)};
}

}  // namespace

HSVG::HSVG(const char *name, const char *folder)
{
    if (!load(name, folder))
        std::printf("SVG image %s could not be loaded\n", path_.data());
}

HSVG::~HSVG() = default;

void HSVG::unload()
{
    image_.reset();
}

bool HSVG::load(const char *name, const char *folder)
{
    const std::string full = std::string(folder != nullptr ? folder : "") + (name != nullptr ? name : "");
    unload();
    // The path is kept even when reading fails, and the load time is taken before reading, so
    // reload_if_changed can try again after a later edit.
    std::snprintf(path_.data(), path_.size(), "%s", full.c_str());
    load_time_us_ = system_time_us();
    std::string text;
    if (!read_file(path_.data(), text))
        return false;
    image_ = SVG_PARSER::parse(text.c_str());
    return image_ != nullptr;
}

bool HSVG::reload_if_changed()
{
    if (path_[0] == 0)
        return false;
    const int64_t modified_us = file_time_us(path_.data());
    if (modified_us <= load_time_us_)
        return false;
    std::printf("Reloading %s: d=%.1lf s)\n", path_.data(), static_cast<double>(modified_us - load_time_us_) / 1e6);
    const std::string path(path_.data());
    return load(path.c_str(), "");
}

bool HSVG::parse(const char *text)
{
    unload();
    path_[0] = 0;
    image_ = SVG_PARSER::parse(text);
    return image_ != nullptr;
}

double HSVG::width() const
{
    return image_ != nullptr ? image_->width : 0.0;
}

double HSVG::height() const
{
    return image_ != nullptr ? image_->height : 0.0;
}

const SVG_SHAPE *HSVG::find_shape(const char *id) const
{
    if (image_ == nullptr || id == nullptr)
        return nullptr;
    for (const SVG_SHAPE &shape : image_->shapes)
        if (strcasecmp(shape.id.c_str(), id) == 0)
            return &shape;
    return nullptr;
}

const SVG_SHAPE *HSVG::draw(PANE *pane, double x, double y, double sx, double sy, double angle, int32_t flags,
                            int hit_x, int hit_y, uint32_t colour)
{
    if (image_ == nullptr || pane == nullptr || pane->window == nullptr || image_->shapes.empty())
        return nullptr;
    const BOX box = turned_box(*image_, x, y, sx, sy, angle);
    // The box outline is drawn before the visibility check, so it shows even when the image lies
    // wholly outside the pane.
    if (flags & SVG_RASTERIZER::OUTLINE_BOX)
        draw_rect(pane, box.x, box.y, box.x + box.width - 1, box.y + box.height - 1, PEN{BOX_OUTLINE_COLOUR, 1.0f});
    // The box limited to the pane, pane-relative.
    const int left = std::max(box.x, 0), top = std::max(box.y, 0);
    // A box from x -5 to 20 in a pane 16 wide is limited to 0..15; right below left means none of
    // it is visible.
    const int right = std::min(box.x + box.width - 1, pane->width - 1);
    const int bottom = std::min(box.y + box.height - 1, pane->height - 1);
    const bool hit_wanted = hit_x != NO_HIT && hit_y != NO_HIT;
    const bool hit_in_box = hit_wanted && hit_x >= left && hit_x <= right && hit_y >= top && hit_y <= bottom;
    const SVG_SHAPE *hit = nullptr;
    // HIT_BOX takes the first shape as the hit for any point inside the visible box; a shape the
    // rasterizer reports replaces it.
    if ((flags & SVG_RASTERIZER::HIT_BOX) && hit_in_box)
        hit = &image_->shapes.front();
    // Wholly outside the pane: nothing is drawn and no hit is reported, not even one set by
    // HIT_BOX.
    if (right < left || bottom < top)
        return nullptr;
    // Adding the pane origin puts the matrix and the drawn area in surface coordinates; the hit
    // point gets 0.5 so that it is tested at the pixel's centre.
    const SVG_MATRIX to_surface = placement(*image_, pane->x1 + x, pane->y1 + y, sx, sy, angle);
    const SVG_SHAPE *precise = SVG_RASTERIZER::instance().draw(
        image_, pane->window, to_surface, pane->x1 + left, pane->y1 + top, right - left + 1, bottom - top + 1, flags,
        colour, hit_in_box, pane->x1 + hit_x + 0.5, pane->y1 + hit_y + 0.5);
    return precise != nullptr ? precise : hit;
}

void HSVG::draw_outline(PANE *pane, double x, double y, double sx, double sy, double angle, const PEN &pen)
{
    if (image_ == nullptr || pane == nullptr || pane->window == nullptr || pane->window->graphics == nullptr)
        return;
    const SVG_MATRIX to_surface = placement(*image_, pane->x1 + x, pane->y1 + y, sx, sy, angle);
    // The outline is painted at the next flush, clipped to the pane's clip pane or, without one,
    // the pane itself; the call's share of the image keeps it alive until then.
    const PANE *clip = pane->clip != nullptr ? pane->clip : pane;
    DRAW_CALL &call = pane->window->graphics->record.add();
    call.kind = DRAW_CALL::KIND::SVG_OUTLINE;
    call.clip = QRect(clip->x1, clip->y1, clip->width, clip->height);
    call.colour = pen.colour;
    call.width = pen.width;
    call.image = image_;
    call.matrix = {to_surface.a, to_surface.b, to_surface.c, to_surface.d, to_surface.e, to_surface.f};
}
