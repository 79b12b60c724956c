// GFX_FONT: the toolkit font behind a FONT_SIZE entry, with its metrics kept ready so that
// measuring costs no allocation. Private to the window layer.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>

struct GFX_FONT {
    explicit GFX_FONT(const QFont &made) : font(made), metrics(made) {}

    // The shaped glyphs of a text, laid out with the top of its line box at the origin. Frames draw the same
    // texts again and again (console lines, captions), so shaping is done once per text; the
    // cache is emptied when it grows past its limit.
    const QList<QGlyphRun> &glyph_runs(const QString &text) const;

    QFont font;
    QFontMetricsF metrics;

private:
    static constexpr qsizetype CACHE_LIMIT = 2048;
    mutable QHash<QString, QList<QGlyphRun>> shaped_;
};

// Texts handed to drawing and measuring are cut to this many bytes, and a text that then needs
// this many UTF-16 units or more is neither drawn nor measured.
constexpr int TEXT_UNIT_LIMIT = 2047;

// The UTF-16 form of a UTF-8 text for drawing; false when it is empty or too long.
bool text_for_layout(const char *text, QString &converted);
