// HSVG: a vector image, parsed once and drawn many times into a pane, scaled, rotated about its
// centre and clipped to the pane. Drawing can also report the shape under a point, which the
// controls use for hover and click feedback. Main thread only. What of SVG is drawn is listed
// in svg_parser.h: text, embedded images, patterns, markers and filters are not.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "window/pane.h"
#include "window/pen.h"
#include "window/svg_image.h"
#include "window/svg_rasterizer.h"

class HSVG {
public:
    static constexpr int PATH_SIZE = 260;  // 259 characters and the terminator
    static constexpr int NO_HIT = INT32_MIN;  // hit coordinate meaning "no hit test"

    HSVG() = default;
    // Loads folder + name. A file that cannot be loaded is reported on standard output
    // and leaves the image empty; the owner carries on without it.
    HSVG(const char *name, const char *folder);
    HSVG(const HSVG &) = delete;
    HSVG &operator=(const HSVG &) = delete;
    virtual ~HSVG();

    virtual void unload();
    virtual bool load(const char *name, const char *folder);
    // Loads the file again when it was modified after it was loaded; prints
    // "Reloading %s: d=%.1lf s)\n".
    virtual bool reload_if_changed();
    virtual bool parse(const char *text);
    virtual double width() const;
    virtual double height() const;
    // The first shape whose id equals id without regard to letter case; null when absent.
    virtual const SVG_SHAPE *find_shape(const char *id) const;
    // Draws centred at (x, y) of the pane, scaled by sx, sy and turned by angle radians about
    // the centre; a positive angle turns counter-clockwise on screen, so a right-pointing
    // arrow turned by +pi/2 points up. Flags: SVG_RASTERIZER bits; a negative value paints
    // every fill and stroke in colour. (hit_x, hit_y) in pane coordinates, or NO_HIT.
    // Returns the shape hit, or null.
    virtual const SVG_SHAPE *draw(PANE *pane, double x, double y, double sx, double sy, double angle, int32_t flags,
                                  int hit_x = NO_HIT, int hit_y = NO_HIT, uint32_t colour = 0);
    virtual void draw_outline(PANE *pane, double x, double y, double sx, double sy, double angle, const PEN &pen);

    bool loaded() const { return image_ != nullptr; }
    const SVG_IMAGE *image() const { return image_.get(); }
    const char *path() const { return path_.data(); }

private:
    std::shared_ptr<const SVG_IMAGE> image_;  // shared with the drawing not yet flushed
    std::array<char, PATH_SIZE> path_{};
    int64_t load_time_us_ = 0;
};
