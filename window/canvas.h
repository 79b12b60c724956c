// CANVAS: the client area of the main window. It turns the toolkit's input and paint events
// into window messages and shows presented surfaces. Private to the window layer.
#pragma once

#include <QWidget>

#include "window/osw.h"

struct WINDOW;

namespace OSW {

class CANVAS : public QWidget {
public:
    explicit CANVAS(QWidget *parent);

    // Shows the surface from (x, y) to its right and bottom edges at the same position; the
    // copy happens at once when called from the handler of WM_PAINT, else by a repaint now of
    // the rows that differ from what the window shows (none: no repaint, and no comparison
    // when the surface did not change since it was last shown whole).
    void present(const WINDOW *surface, int x, int y);
    // The surface is going away: never show it again.
    void forget(const WINDOW *surface);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void send_key(QKeyEvent *event, bool down);
    void send_mouse(QMouseEvent *event, bool down);
    bool starts_size_grip(QMouseEvent *event);
    void blit(QPainter &painter);
    QRect changed_area(const QRect &area) const;
    const QImage *backing_image() const;
    static QImage in_format_of(QPainter &painter, const QImage &surface);

    const WINDOW *shown_ = nullptr;  // the surface last presented
    int shown_x_ = 0;
    int shown_y_ = 0;
    bool in_paint_ = false;    // inside the WM_PAINT of a toolkit paint event
    bool presenting_ = false;  // inside the repaint of present()
    // The window shows the pixels of version shown_version_ of the surface, all of them: an
    // unchanged surface presented again needs no comparison.
    bool in_sync_ = false;
    uint64_t shown_version_ = 0;
};

// The canvas of the main window; null when there is none.
CANVAS *main_canvas();

}  // namespace OSW
