// BV::FONT: a typeface with a cache of 16 concrete fonts. Code selects a style and size, then
// draws and measures with whatever is selected; switching among a few sizes reuses cached
// fonts. A size s gives an em size of s x 4/3 pixels whatever the screen's resolution.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "window/font_size.h"

namespace BV {

class FONT {
public:
    static constexpr int CACHE_SIZE = 16;
    static constexpr int FACE_SIZE = 260;  // 259 characters and the terminator

    // Style bits; -1 given to select() means bold.
    enum : int { REGULAR = 0, BOLD = 1, ITALIC = 2, UNDERLINE = 4, STRIKE_OUT = 8 };

    FONT() = default;
    FONT(const char *name, int style, double size);
    FONT(const FONT &) = delete;
    FONT &operator=(const FONT &) = delete;
    virtual ~FONT();

    virtual void release_all();
    // A name equal to the face without regard to letter case keeps the cache.
    virtual void set_face(const char *name);
    // Clamps size into the limits (written back) and selects a cached font of exactly that
    // style and size; false on a miss.
    virtual bool select_cached(int style, double &size);
    // The first free entry, else the least recently selected one, released.
    virtual FONT_SIZE *free_entry();
    virtual bool select(int style, double size);
    virtual bool set_style(int style);
    virtual bool set_size(double size);
    virtual bool set(const char *name, int style, double size);
    virtual void set_limits(double minimum, double maximum);

    // The selected font and its metrics (null and zeros until something is selected).
    const GFX_FONT *font() const { return font_; }
    int em_height() const { return em_height_; }
    int descent() const { return descent_; }
    int nominal_size() const { return nominal_size_; }
    int style() const { return style_; }
    double size() const { return size_; }
    const char *face() const { return face_.data(); }
    int64_t use_counter() const { return use_counter_; }
    const FONT_SIZE &entry(int index) const { return cache_[index]; }

private:
    std::array<char, FACE_SIZE> face_{};
    std::array<FONT_SIZE, CACHE_SIZE> cache_{};
    int64_t use_counter_ = 0;
    double minimum_size_ = 1.0;
    double maximum_size_ = 1000.0;
    const GFX_FONT *font_ = nullptr;
    int em_height_ = 0;
    int descent_ = 0;
    int nominal_size_ = 0;
    int style_ = -1;
    double size_ = 0.0;
};

}  // namespace BV

// Width in pixels of a UTF-8 text in a font, trailing spaces included; 0 for a null font, an
// empty text or one of 2047 or more UTF-16 units. Drawing uses the same layout, so measured
// widths and drawn text agree.
double measure_text(const GFX_FONT *font, const char *text);
double measure_text(const BV::FONT &font, const char *text);
