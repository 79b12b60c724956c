// SURFACE: the toolkit side of a WINDOW, an image over the pixel buffer, the painter that
// stays open on it for the surface's life and the record of the drawing not yet in the image.
// Anything that reads or shows the image flushes the record first. Private to the window layer.
#pragma once

#include <QImage>
#include <QPainter>

#include "window/frame_record.h"

struct SURFACE {
    explicit SURFACE(double scale) : record(image, painter, scale) {}

    QImage image;
    QPainter painter;
    FRAME_RECORD record;
};
