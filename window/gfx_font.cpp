/*
 * Wraps a toolkit font with caches of shaped glyph runs and text advances, both keyed by UTF-16
 * text. text_for_layout turns the program's UTF-8 texts into that form before they are measured.
 * Each font takes a serial when it is made, and destroying a font first draws what every surface
 * holds back.
 */
#include "window/gfx_font.h"

#include <QTextLayout>
#include <cstring>

#include "window/font.h"
#include "window/frame_record.h"

namespace {

uint64_t next_font_serial()
{
    // Bumped before use, so serials start at 1 and 0 is never one.
    static uint64_t serial = 0;
    return ++serial;
}

}  // namespace

GFX_FONT::GFX_FONT(const QFont &made) : font(made), metrics(made), serial(next_font_serial()) {}

GFX_FONT::~GFX_FONT()
{
    FRAME_RECORD::draw_all_pending();
}

bool text_for_layout(const char *text, QString &converted)
{
    if (text == nullptr || text[0] == 0)
        return false;
    // Cut at TEXT_UNIT_LIMIT bytes: 2046 ASCII bytes give 2046 units and pass the check below,
    // while 2047 or more give 2047 units and fail.
    const size_t length = strnlen(text, TEXT_UNIT_LIMIT);
    converted = QString::fromUtf8(text, static_cast<qsizetype>(length));
    return converted.size() < TEXT_UNIT_LIMIT;
}

const QList<QGlyphRun> &GFX_FONT::glyph_runs(const QString &text) const
{
    auto found = shaped_.constFind(text);
    if (found != shaped_.constEnd())
        return *found;
    // At CACHE_LIMIT entries the whole cache is emptied before the new text is added, so it never
    // holds more than CACHE_LIMIT entries.
    if (shaped_.size() >= CACHE_LIMIT)
        shaped_.clear();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();  // at (0, 0): the glyphs sit on a baseline one ascent lower
    layout.endLayout();
    return *shaped_.insert(text, layout.glyphRuns());
}

double GFX_FONT::advance(const QString &text) const
{
    auto found = advances_.constFind(text);
    if (found != advances_.constEnd())
        return *found;
    if (advances_.size() >= CACHE_LIMIT)
        advances_.clear();
    return *advances_.insert(text, metrics.horizontalAdvance(text));
}

double measure_text(const GFX_FONT *font, const char *text)
{
    QString converted;
    if (font == nullptr || !text_for_layout(text, converted))
        return 0.0;
    return font->advance(converted);
}

double measure_text(const BV::FONT &font, const char *text)
{
    return measure_text(font.font(), text);
}
