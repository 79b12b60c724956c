// SURFACE: the toolkit side of a WINDOW, an image over the pixel buffer and the painter that
// stays open on it for the surface's life. Private to the window layer.
#pragma once

#include <QImage>
#include <QPainter>

struct SURFACE {
    QImage image;
    QPainter painter;
};
