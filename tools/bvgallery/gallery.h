// GALLERY: the demonstration instrument of bvgallery. It lays its sections out in a grid of
// cells over the instrument pane and draws each one with its caption every frame.
#pragma once

#include <memory>
#include <vector>

#include "framework/BV_core.h"
#include "tools/bvgallery/gallery_section.h"

class GALLERY : public BV::INSTRUMENT {
public:
    GALLERY();

    void on_layout() override;
    void on_draw() override;
    void on_instrument_idle() override;

    int section_count() const { return static_cast<int>(sections_.size()); }

private:
    std::vector<std::unique_ptr<GALLERY_SECTION>> sections_;
    std::vector<PANE> cells_;
    BV::FONT caption_font_;
};
