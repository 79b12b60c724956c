// SVG_RASTERIZER: draws a shape model into a surface, scaled, rotated about the image centre
// and clipped to a box, and reports the last filled shape under a point. There is one per
// process (it carries the angle of the spinning shapes); main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "window/svg_image.h"
#include "window/window.h"

class SVG_RASTERIZER {
public:
    // Flag bits of draw (HSVG::draw passes its flags on).
    enum : int32_t {
        CLEAR = 0x1,          // clear the box to transparent first
        FILL = 0x2,           // fill shapes that have a fill
        STROKE = 0x4,         // stroke shapes that have a stroke
        FILL_ALSO = 0x8,      // fills as well (as FILL does)
        HIT_BOX = 0x10,       // HSVG: a hit inside the box counts
        OUTLINE_BOX = 0x1000, // HSVG: outline the box (diagnostic aid)
    };
    static constexpr int32_t COLOUR_OVERRIDE = INT32_MIN;  // bit 31: paint everything in one colour
    static constexpr float SPIN_STEP = 0.0003f;            // radians per spinning fill

    static SVG_RASTERIZER &instance();

    // Draws the image into the surface through to_surface (image pixels to logical surface
    // pixels), clipped to the logical box (box_x, box_y, box_width, box_height). With
    // hit_test, returns the last filled shape whose area contains (hit_x, hit_y), a logical
    // surface point; null otherwise. The pixels come with the surface's next flush; the
    // spin angle and the hit are as of now.
    const SVG_SHAPE *draw(const std::shared_ptr<const SVG_IMAGE> &image, WINDOW *surface,
                          const SVG_MATRIX &to_surface, int box_x, int box_y, int box_width, int box_height,
                          int32_t flags, uint32_t colour, bool hit_test, double hit_x, double hit_y);

    float spin_angle() const { return spin_angle_; }

private:
    SVG_RASTERIZER() = default;
    float spin_angle_ = 0.0f;
};
