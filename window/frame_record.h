// FRAME_RECORD: the drawing of a surface kept as a list of primitive calls until its pixels are
// needed. Most frames repeat the last one call for call; such a frame then costs no drawing
// at all, and presenting it nothing either. Private to the window layer.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct GFX_FONT;
struct SVG_IMAGE;

// One primitive call with every value its pixels depend on.
struct DRAW_CALL {
    enum class KIND : uint8_t {
        FILL_RECT, FILL_BRUSH, FILL_GRADIENT, FILL_ROUNDED, DRAW_RECT, DRAW_LINE, TEXT, TEXT_FIXED, SIZE_GRIP,
        SVG, SVG_OUTLINE
    };
    KIND kind = KIND::FILL_RECT;
    bool own_clip = false;  // the pane had a clip pane
    QRect pane;             // surface coordinates
    QRect clip;             // the clip pane, else the pane (the box of an SVG image)
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t extra = 0;      // corner, advance, brush style or SVG flags
    uint32_t colour = 0, colour2 = 0;
    float width = 0.0f;     // pen width
    const GFX_FONT *font = nullptr;
    uint64_t font_serial = 0;
    QString text;
    // Held so that the image outlives the call and no other image takes its address.
    std::shared_ptr<const SVG_IMAGE> image;
    std::array<double, 6> matrix{};
    float spin = 0.0f;      // the spin angle when the call was made

    bool operator==(const DRAW_CALL &) const = default;
};

// Draw a call now, as the primitive would have: paint_call any call (in draw.cpp), the other
// two an SVG image or its outline (in svg_rasterizer.cpp).
void paint_call(QPainter &painter, const DRAW_CALL &call);
void paint_svg(QPainter &painter, const DRAW_CALL &call);
void paint_svg_outline(QPainter &painter, const DRAW_CALL &call);

class FRAME_RECORD {
public:
    // The painter paints on the image; scale is device pixels per logical pixel.
    FRAME_RECORD(const QImage &image, QPainter &painter, double scale);
    ~FRAME_RECORD();
    FRAME_RECORD(const FRAME_RECORD &) = delete;
    FRAME_RECORD &operator=(const FRAME_RECORD &) = delete;

    // A new call to fill in; it is drawn no later than the next flush.
    DRAW_CALL &add();
    // Brings the pixels up to date: draws the calls since the last flush, or drops them when
    // they repeat the last flush's calls and drawing those again is known to change nothing.
    void flush();
    // Changes whenever the pixels do; unique among all records.
    uint64_t version() const { return version_; }
    // The version before the last drawing, and the area (surface coordinates) outside which
    // that drawing left the pixels as they were.
    uint64_t previous_version() const { return previous_version_; }
    const QRect &changed_area() const { return changed_; }
    // Draws what every surface holds back: something a call refers to is going away.
    static void draw_all_pending();

private:
    void draw_pending();
    QRect differing_area() const;
    bool settles_at_once(const QRect &area) const;
    void save_rows(const QRect &area);
    bool rows_unchanged() const;

    static constexpr QRect EVERYWHERE{QPoint(-(1 << 28), -(1 << 28)), QPoint(1 << 28, 1 << 28)};

    const QImage *image_;
    QPainter *painter_;
    double scale_;
    std::vector<DRAW_CALL> calls_;  // since the last flush
    std::vector<DRAW_CALL> last_;   // of the last flush that drew
    size_t drawn_ = 0;              // calls_ drawn ahead of the flush
    bool last_valid_ = false;
    // Outside it, drawing last_ again leaves the pixels as they are (surface coordinates).
    QRect unsettled_ = EVERYWHERE;
    uint64_t version_ = 0;
    uint64_t previous_version_ = 0;
    QRect changed_ = EVERYWHERE;
    std::vector<uchar> saved_;      // rows a repeated frame can change, before it is drawn
    int saved_top_ = 0;
    int saved_rows_ = 0;
    mutable std::vector<QRect> covered_;
};
