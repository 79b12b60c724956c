#include "window/frame_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "window/brush.h"

namespace {

// Records holding calls not drawn yet. Never destroyed: fonts may go at the program's exit.
std::vector<FRAME_RECORD *> &pending_records()
{
    static auto *records = new std::vector<FRAME_RECORD *>;
    return *records;
}

void forget_pending(FRAME_RECORD *record)
{
    std::vector<FRAME_RECORD *> &records = pending_records();
    records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

bool opaque(uint32_t colour)
{
    return (colour >> 24) == 0xFF;
}

// The pixels a call sets to values of its own, whatever they held before; empty if it blends.
QRect replaced_area(const DRAW_CALL &call)
{
    const bool solid = (call.kind == DRAW_CALL::KIND::FILL_RECT && opaque(call.colour)) ||
                       (call.kind == DRAW_CALL::KIND::FILL_BRUSH &&
                        call.extra == static_cast<int32_t>(BRUSH::STYLE::SOLID) && opaque(call.colour));
    if (!solid)
        return QRect();
    const QRect area(call.pane.x() + call.x1, call.pane.y() + call.y1, call.x2 - call.x1 + 1, call.y2 - call.y1 + 1);
    return area & call.clip;
}

// The pixels a call can change: its clip, or within it the rectangle of a rectangular
// primitive grown by its pen and a pixel of anti-aliasing.
QRect reach_of(const DRAW_CALL &call)
{
    using KIND = DRAW_CALL::KIND;
    const QRect area(call.pane.x() + call.x1, call.pane.y() + call.y1, call.x2 - call.x1 + 1, call.y2 - call.y1 + 1);
    switch (call.kind) {
    case KIND::FILL_RECT:
    case KIND::FILL_BRUSH:
    case KIND::FILL_GRADIENT:
    case KIND::FILL_ROUNDED:
        return area.adjusted(-1, -1, 1, 1) & call.clip;
    case KIND::DRAW_RECT:
    case KIND::DRAW_LINE: {
        if (!(call.width >= 0.0f && call.width < 1e6f))
            return call.clip;
        const int grow = static_cast<int>(std::ceil(call.width)) + 1;
        return area.normalized().adjusted(-grow, -grow, grow, grow) & call.clip;
    }
    case KIND::SIZE_GRIP:
        return QRect(call.pane.x() + call.x1 - 2, call.pane.y() + call.y1 - 2, 20, 20) & call.clip;
    default:
        return call.clip;
    }
}

// Versions are unique across records, so a new record of a surface never repeats one.
uint64_t next_version()
{
    static uint64_t version = 0;
    return ++version;
}

}  // namespace

FRAME_RECORD::FRAME_RECORD(const QImage &image, QPainter &painter, double scale)
    : image_(&image), painter_(&painter), scale_(scale), version_(next_version())
{
}

FRAME_RECORD::~FRAME_RECORD()
{
    forget_pending(this);
}

DRAW_CALL &FRAME_RECORD::add()
{
    if (drawn_ == calls_.size())
        pending_records().push_back(this);
    return calls_.emplace_back();
}

void FRAME_RECORD::draw_pending()
{
    if (drawn_ == calls_.size())
        return;
    for (size_t i = drawn_; i < calls_.size(); ++i)
        paint_call(*painter_, calls_[i]);
    drawn_ = calls_.size();
    previous_version_ = version_;
    version_ = next_version();
    changed_ = EVERYWHERE;
    forget_pending(this);
}

void FRAME_RECORD::flush()
{
    if (calls_.empty())
        return;
    const bool follows = drawn_ == 0 && last_valid_;
    const bool repeat = follows && calls_ == last_;
    if (repeat && unsettled_.isEmpty()) {
        calls_.clear();
        forget_pending(this);
        return;
    }
    QRect unsettled = EVERYWHERE;
    if (repeat)
        unsettled = unsettled_;
    else if (follows)
        unsettled = unsettled_.united(differing_area());
    if (repeat)
        save_rows(unsettled);
    const uint64_t before = version_, previous_before = previous_version_;
    const QRect changed_before = changed_;
    draw_pending();
    changed_ = unsettled;  // outside it the pixels did not change
    if (repeat && rows_unchanged()) {
        unsettled = QRect();
        // The same pixels: nothing to show again.
        version_ = before;
        previous_version_ = previous_before;
        changed_ = changed_before;
    } else if (!repeat && settles_at_once(unsettled)) {
        unsettled = QRect();
    }
    unsettled_ = unsettled;
    calls_.swap(last_);
    calls_.clear();
    drawn_ = 0;
    last_valid_ = true;
}

void FRAME_RECORD::draw_all_pending()
{
    // draw_pending() takes each record off the list.
    while (!pending_records().empty())
        pending_records().back()->draw_pending();
}

// A frame drawn again on the pixels it left behind may still change them where it blends
// (a translucent shadow darkens each time until it settles). Every primitive works pixel by
// pixel within its clip, so where the pixels settled under the last frame and a new frame
// calls the same primitives, they stay settled; what is left unsettled is kept as a
// rectangle. Where it is not empty, a repeated frame is drawn and the rows it can change are
// compared before and after: unchanged, the pixels are known to be the frame's fixed point,
// and from then on drawing it again would change nothing, so it is skipped.

// The calls between the common beginning and the common end of this frame and the last.
QRect FRAME_RECORD::differing_area() const
{
    const size_t common = std::min(calls_.size(), last_.size());
    size_t head = 0;
    while (head < common && calls_[head] == last_[head])
        ++head;
    size_t tail = 0;
    while (tail < common - head && calls_[calls_.size() - 1 - tail] == last_[last_.size() - 1 - tail])
        ++tail;
    QRect area;
    for (size_t i = head; i < calls_.size() - tail; ++i)
        area = area.united(reach_of(calls_[i]));
    for (size_t i = head; i < last_.size() - tail; ++i)
        area = area.united(reach_of(last_[i]));
    return area;
}

// Where every pixel of the area is first set to a value of its own (an opaque fill) before
// anything blends there, the frame gives the same pixels whatever the area held: they settle
// with one drawing. Only on an unscaled surface do the fills' edges meet whole pixels.
bool FRAME_RECORD::settles_at_once(const QRect &area) const
{
    if (scale_ != 1.0 || area == EVERYWHERE)
        return false;
    covered_.clear();
    for (const DRAW_CALL &call : calls_) {
        const QRect reach = reach_of(call) & area;
        if (reach.isEmpty())
            continue;
        const QRect replaced = replaced_area(call);
        if (!replaced.isEmpty()) {
            covered_.push_back(replaced);
            continue;
        }
        if (std::none_of(covered_.begin(), covered_.end(), [&](const QRect &covered) { return covered.contains(reach); }))
            return false;
    }
    return true;
}

void FRAME_RECORD::save_rows(const QRect &area)
{
    // Edges between device pixels may blend into the next row.
    const double top = std::max(static_cast<double>(area.top()), -1.0);
    const double bottom = std::min(static_cast<double>(area.bottom()), static_cast<double>(image_->height()));
    saved_top_ = std::max(static_cast<int>(std::floor(top * scale_)) - 1, 0);
    const int end = std::min(static_cast<int>(std::ceil((bottom + 1) * scale_)) + 1, image_->height());
    saved_rows_ = std::max(end - saved_top_, 0);
    const size_t bytes = static_cast<size_t>(image_->bytesPerLine()) * static_cast<size_t>(saved_rows_);
    saved_.resize(bytes);
    if (bytes > 0)
        std::memcpy(saved_.data(), image_->constScanLine(saved_top_), bytes);
}

bool FRAME_RECORD::rows_unchanged() const
{
    const size_t bytes = static_cast<size_t>(image_->bytesPerLine()) * static_cast<size_t>(saved_rows_);
    return bytes == 0 || std::memcmp(saved_.data(), image_->constScanLine(saved_top_), bytes) == 0;
}
