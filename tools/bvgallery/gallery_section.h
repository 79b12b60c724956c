// GALLERY_SECTION: one cell of the gallery window. A section owns the controls it shows; the
// gallery adds them to its control tree once (attach) and gives the section a pane to draw in
// every frame. Sections register themselves with a static GALLERY_SECTION::REGISTRAR, so a new
// section is a new gallery_*.cpp file and nothing else. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/BV_core.h"

class GALLERY_SECTION {
public:
    virtual ~GALLERY_SECTION() = default;

    // The caption drawn above the section's cell.
    virtual const char *title() const = 0;
    // Lower numbers come first.
    virtual int order() const { return 100; }
    // Adds the section's controls to the gallery's tree.
    virtual void attach(BV::CONTROL &) {}
    // Draws the section into its cell (the caption is already drawn above it).
    virtual void draw(PANE *cell) = 0;
    // Acts on the section's keys; true when the key was used.
    virtual bool on_char(int) { return false; }

    using FACTORY = std::function<std::unique_ptr<GALLERY_SECTION>()>;
    // Every registered factory, in registration order (a function-local list, so registration
    // from static objects in any file is safe).
    static std::vector<FACTORY> &factories();

    struct REGISTRAR {
        explicit REGISTRAR(FACTORY factory) { factories().push_back(std::move(factory)); }
    };
};
