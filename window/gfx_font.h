// GFX_FONT: the toolkit font behind a FONT_SIZE entry, with its metrics kept ready so that
// measuring costs no allocation. Private to the window layer.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

struct GFX_FONT {
    explicit GFX_FONT(const QFont &made) : font(made), metrics(made) {}
    QFont font;
    QFontMetricsF metrics;
};

// Texts handed to drawing and measuring are cut to this many bytes, and a text that then needs
// this many UTF-16 units or more is neither drawn nor measured.
constexpr int TEXT_UNIT_LIMIT = 2047;

// The UTF-16 form of a UTF-8 text for drawing; false when it is empty or too long.
bool text_for_layout(const char *text, QString &converted);
