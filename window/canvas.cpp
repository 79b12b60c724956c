#include "window/canvas.h"

#include <QBackingStore>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "window/key_translation.h"
#include "window/main_window.h"
#include "window/osw_layer.h"
#include "window/surface.h"
#include "window/window.h"

namespace OSW {

namespace {

constexpr int SIZE_GRIP = 16;
constexpr intptr_t KEY_WAS_DOWN = intptr_t{1} << 30;
constexpr intptr_t KEY_RELEASED = intptr_t{1} << 31;

WINDOW_HANDLE handle_of(QWidget *widget)
{
    return static_cast<MAIN_WINDOW *>(widget->window());
}

// Modifier and button bits of mouse messages.
uint32_t mouse_key_state(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    uint32_t state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

// The messages of an input event carry the modifiers held when it was made, however late
// they are taken from the queue (message_key_down).
void note_modifiers(Qt::KeyboardModifiers modifiers)
{
    layer().message_modifiers = modifiers;
}

}  // namespace

CANVAS::CANVAS(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CANVAS::present(const WINDOW *surface, int x, int y)
{
    if (surface != nullptr && surface->graphics != nullptr)
        surface->graphics->record.flush();
    const bool same = in_sync_ && shown_ == surface && shown_x_ == x && shown_y_ == y && surface != nullptr &&
                      surface->graphics != nullptr && surface->graphics->record.version() == shown_version_;
    const WINDOW *previous = in_sync_ ? shown_ : nullptr;
    const int previous_x = shown_x_, previous_y = shown_y_;
    const uint64_t previous_version = shown_version_;
    shown_ = surface;
    shown_x_ = x;
    shown_y_ = y;
    in_sync_ = false;
    if (in_paint_)
        return;  // the paint event in progress copies it when the handler returns
    if (same) {
        in_sync_ = true;  // the window shows these very pixels: nothing to compare
        return;
    }
    // After the frame shown last, only the rows the surface's last drawing could change.
    const bool follows = shown_ != nullptr && shown_ == previous && shown_->graphics != nullptr &&
                         shown_x_ == previous_x && shown_y_ == previous_y &&
                         shown_->graphics->record.previous_version() == previous_version;
    const QRect changed = changed_area(follows ? shown_->graphics->record.changed_area() : rect().translated(x, y));
    if (!changed.isEmpty()) {
        presenting_ = true;
        repaint(changed);
        presenting_ = false;
    }
    // A hidden widget paints nothing; it shows the surface when it is painted again.
    in_sync_ = shown_ != nullptr && shown_->graphics != nullptr && isVisible();
    if (in_sync_)
        shown_version_ = shown_->graphics->record.version();
}

// Most frames are drawn again exactly as the last one. Comparing the surface with what the
// window holds costs less than copying it, and an unchanged frame then reaches neither the
// window nor the display. The band of rows that differ, in widget coordinates; the whole
// widget where the window's pixels cannot be read as the surface's. Rows outside area
// (surface coordinates) are known to be the same.
QRect CANVAS::changed_area(const QRect &area) const
{
    const QImage *target = backing_image();
    if (shown_ == nullptr || shown_->graphics == nullptr || target == nullptr)
        return rect();
    const QImage &image = shown_->graphics->image;
    const int scale = static_cast<int>(shown_->scale);
    if (scale != shown_->scale || target->devicePixelRatio() != shown_->scale ||
        image.format() != QImage::Format_ARGB32_Premultiplied ||
        (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied))
        return rect();
    const int x = std::max(shown_x_, 0);
    const int y = std::max(shown_y_, 0);
    const QPoint origin = mapTo(window(), QPoint(x, y)) * scale;
    const int columns = std::min({image.width() - x * scale, (width() - x) * scale, target->width() - origin.x()});
    const int rows = std::min({image.height() - y * scale, (height() - y) * scale, target->height() - origin.y()});
    if (columns <= 0 || rows <= 0 || origin.x() < 0 || origin.y() < 0)
        return rect();
    const auto differs = [&](int row) {
        const uchar *shown = target->constScanLine(origin.y() + row) + 4 * origin.x();
        const uchar *drawn = image.constScanLine(y * scale + row) + 4 * x * scale;
        return std::memcmp(shown, drawn, 4 * static_cast<size_t>(columns)) != 0;
    };
    // The rows of the area with a device row of anti-aliasing either side.
    const int area_top = static_cast<int>(std::clamp<int64_t>((static_cast<int64_t>(area.top()) - y) * scale - 1, 0, rows));
    const int area_end = static_cast<int>(
        std::clamp<int64_t>((static_cast<int64_t>(area.bottom()) + 1 - y) * scale + 1, 0, rows));
    int first = area_top;
    while (first < area_end && !differs(first))
        ++first;
    if (first >= area_end)
        return QRect();
    int last = area_end - 1;
    while (last > first && !differs(last))
        --last;
    return QRect(0, y + first / scale, width(), last / scale - first / scale + 1);
}

// The toolkit's buffer of the window while it is an image in memory, else null.
const QImage *CANVAS::backing_image() const
{
    QBackingStore *store = backingStore();
    QPaintDevice *device = store != nullptr ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage *>(device);
}

void CANVAS::forget(const WINDOW *surface)
{
    if (shown_ == surface) {
        shown_ = nullptr;
        in_sync_ = false;
    }
}

void CANVAS::paintEvent(QPaintEvent *)
{
    EVENT_SCOPE scope;
    if (!presenting_) {
        in_sync_ = false;
        in_paint_ = true;
        window_procedure(handle_of(this), WM_PAINT, 0, 0);
        in_paint_ = false;
    }
    QPainter painter(this);
    blit(painter);
}

void CANVAS::blit(QPainter &painter)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (shown_ == nullptr || shown_->graphics == nullptr || shown_x_ >= shown_->width ||
        shown_y_ >= shown_->height) {
        if (shown_ == nullptr)
            painter.fillRect(rect(), Qt::black);
        return;
    }
    shown_->graphics->record.flush();
    const double scale = shown_->scale;
    const int x = std::max(shown_x_, 0);
    const int y = std::max(shown_y_, 0);
    QRectF source(x * scale, y * scale, (shown_->width - x) * scale, (shown_->height - y) * scale);
    painter.drawImage(QPointF(x, y), in_format_of(painter, shown_->graphics->image), source);
}

// The surface, as an image in the format of the painter's target where that only means
// reading the same words differently, so the toolkit copies the rows straight: a copy between
// different formats goes through its blending, which it spreads over pooled threads whose
// wake-ups cost more than the copy. The bytes that arrive are the same either way.
QImage CANVAS::in_format_of(QPainter &painter, const QImage &surface)
{
    const QPaintDevice *target = painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
    if (target == nullptr || target->devType() != QInternal::Image)
        return surface;
    const QImage::Format format = static_cast<const QImage *>(target)->format();
    if (format != QImage::Format_RGB32 || surface.format() != QImage::Format_ARGB32_Premultiplied)
        return surface;
    QImage view(surface.constBits(), surface.width(), surface.height(), surface.bytesPerLine(), format);
    view.setDevicePixelRatio(surface.devicePixelRatio());
    return view;
}

void CANVAS::resizeEvent(QResizeEvent *event)
{
    EVENT_SCOPE scope;
    in_sync_ = false;
    QWidget::resizeEvent(event);
    Qt::WindowStates state = window()->windowState();
    uint32_t kind = SIZE_RESTORED;
    if (state & Qt::WindowMinimized)
        kind = SIZE_MINIMIZED;
    else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        kind = SIZE_MAXIMIZED;
    window_procedure(handle_of(this), WM_SIZE, kind, make_lparam(width(), height()));
}

void CANVAS::send_key(QKeyEvent *event, bool down)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    note_modifiers(modifiers);
    const bool alt = (modifiers & Qt::AltModifier) || event->key() == Qt::Key_Alt;
    const bool system = alt && !(modifiers & Qt::ControlModifier);
    const int key = virtual_key_of(event->key(), modifiers & Qt::KeypadModifier);
    intptr_t lparam = 1;
    if (event->isAutoRepeat())
        lparam |= KEY_WAS_DOWN;
    if (!down)
        lparam |= KEY_WAS_DOWN | KEY_RELEASED;
    uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    if (key != 0)
        window_procedure(handle_of(this), message, static_cast<uintptr_t>(key), lparam);
    if (!down || system)
        return;
    const QString text = event->text();
    for (char32_t code_point : text.toUcs4())
        window_procedure(handle_of(this), WM_CHAR, code_point, lparam);
}

void CANVAS::keyPressEvent(QKeyEvent *event)
{
    EVENT_SCOPE scope;
    send_key(event, true);
}

void CANVAS::keyReleaseEvent(QKeyEvent *event)
{
    EVENT_SCOPE scope;
    send_key(event, false);
}

bool CANVAS::starts_size_grip(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || option(OPTION_RESIZABLE) == 0 || option(OPTION_BORDERLESS) != 0)
        return false;
    const QPoint point = event->position().toPoint();
    if (point.x() < width() - SIZE_GRIP || point.y() < height() - SIZE_GRIP)
        return false;
    QWindow *handle = window()->windowHandle();
    return handle != nullptr && handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
}

void CANVAS::send_mouse(QMouseEvent *event, bool down)
{
    uint32_t message = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case Qt::RightButton:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case Qt::MiddleButton:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    default:
        return;
    }
    const QPoint point = event->position().toPoint();
    note_modifiers(event->modifiers());
    window_procedure(handle_of(this), message, mouse_key_state(event->buttons(), event->modifiers()),
                     make_lparam(point.x(), point.y()));
}

void CANVAS::mousePressEvent(QMouseEvent *event)
{
    EVENT_SCOPE scope;
    if (starts_size_grip(event))
        return;
    send_mouse(event, true);
}

void CANVAS::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The window asks for no double clicks: the second press is a press like the first.
    mousePressEvent(event);
}

void CANVAS::mouseReleaseEvent(QMouseEvent *event)
{
    EVENT_SCOPE scope;
    send_mouse(event, false);
}

void CANVAS::mouseMoveEvent(QMouseEvent *event)
{
    EVENT_SCOPE scope;
    const QPoint point = event->position().toPoint();
    note_modifiers(event->modifiers());
    window_procedure(handle_of(this), WM_MOUSEMOVE, mouse_key_state(event->buttons(), event->modifiers()),
                     make_lparam(point.x(), point.y()));
}

void CANVAS::wheelEvent(QWheelEvent *event)
{
    EVENT_SCOPE scope;
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    const QPoint screen = event->globalPosition().toPoint();
    note_modifiers(event->modifiers());
    const uint32_t state = mouse_key_state(event->buttons(), event->modifiers());
    window_procedure(handle_of(this), WM_MOUSEWHEEL, make_wparam(static_cast<int>(state), delta),
                     make_lparam(screen.x(), screen.y()));
}

bool CANVAS::focusNextPrevChild(bool)
{
    return false;  // Tab is a key for the program, not a focus move
}

}  // namespace OSW
