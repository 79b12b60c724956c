// BV::FONT_SIZE: one entry of a FONT's cache, a concrete font of one style and size with the
// metrics the layout code needs.
#pragma once

#include <cstdint>

struct GFX_FONT;  // the toolkit's font object; private to the window layer

namespace BV {

class FONT_SIZE {
public:
    FONT_SIZE() = default;
    FONT_SIZE(const FONT_SIZE &) = delete;
    FONT_SIZE &operator=(const FONT_SIZE &) = delete;
    virtual ~FONT_SIZE();

    // Deletes the font object and marks the entry free.
    virtual void release();
    // A font of the face `family`: size 0 means 12, style -1 means bold. Always true; a font
    // the toolkit cannot make falls back to its default family.
    virtual bool create(const char *family, int style, double size);

    const GFX_FONT *font() const { return font_; }
    int em_height() const { return em_height_; }        // pixels: the line-box height
    int descent() const { return descent_; }            // pixels
    int nominal_size() const { return nominal_size_; }  // the requested size, rounded
    int style() const { return style_; }                // -1 when free
    double size() const { return size_; }
    int64_t last_use() const { return last_use_; }
    void set_last_use(int64_t use) { last_use_ = use; }

private:
    GFX_FONT *font_ = nullptr;
    int em_height_ = 0;
    int descent_ = 0;
    int nominal_size_ = 0;
    int style_ = -1;
    double size_ = 0.0;
    int64_t last_use_ = 0;
};

}  // namespace BV
