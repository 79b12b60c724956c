// GFX_FONT: the toolkit font behind a FONT_SIZE entry, with its metrics kept ready so that
// measuring costs no allocation. Private to the window layer.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

struct GFX_FONT {
    explicit GFX_FONT(const QFont &made);
    // Draws what surfaces hold back first: their recorded calls may use this font.
    ~GFX_FONT();
    GFX_FONT(const GFX_FONT &) = delete;
    GFX_FONT &operator=(const GFX_FONT &) = delete;

    // The shaped glyphs of a text, laid out with the top of its line box at the origin. Frames draw the same
    // texts again and again (console lines, captions), so shaping is done once per text; the
    // cache is emptied when it grows past its limit.
    const QList<QGlyphRun> &glyph_runs(const QString &text) const;

    // The advance of a text; frames measure the same texts again and again, like they draw them.
    double advance(const QString &text) const;

    QFont font;
    QFontMetricsF metrics;
    // Tells this font from any other, also one made later at the same address.
    const uint64_t serial;

private:
    static constexpr qsizetype CACHE_LIMIT = 2048;
    mutable QHash<QString, QList<QGlyphRun>> shaped_;
    mutable QHash<QString, double> advances_;
};

// Texts handed to drawing and measuring are cut to this many bytes, and a text that then needs
// this many UTF-16 units or more is neither drawn nor measured.
constexpr int TEXT_UNIT_LIMIT = 2047;

// The UTF-16 form of a UTF-8 text for drawing; false when it is empty or too long.
bool text_for_layout(const char *text, QString &converted);
