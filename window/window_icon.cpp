// The main window's icon, drawn from the program's SVG icon by the layer's own renderer at the
// sizes desktops ask for, so the window shows it (the _NET_WM_ICON of X) without an image
// plugin of the toolkit.
#include <QApplication>
#include <algorithm>
#include <QIcon>
#include <QPixmap>

#include "window/hsvg.h"
#include "window/osw_layer.h"
#include "window/pane.h"
#include "window/surface.h"

namespace OSW {

namespace {

constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};

// The image drawn centred and scaled to fit a square of size pixels, or a null image.
QImage draw_icon(HSVG &image, int size)
{
    PANE *pane = new_window_pane(size, size);
    if (pane == nullptr)
        return QImage();
    const double scale = size / std::max(image.width(), image.height());
    image.draw(pane, size / 2.0, size / 2.0, scale, scale, 0.0, SVG_RASTERIZER::FILL | SVG_RASTERIZER::STROKE);
    pane->window->graphics->record.flush();
    QImage drawn = pane->window->graphics->image.copy();
    drawn.setDevicePixelRatio(1.0);
    free_pane(pane);
    return drawn.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

bool set_icon(const char *svg_path)
{
    HSVG image;
    if (svg_path == nullptr || !image.load(svg_path, "") || !(image.width() > 0) || !(image.height() > 0))
        return false;
    QIcon icon;
    for (int size : ICON_SIZES) {
        QImage drawn = draw_icon(image, size);
        if (!drawn.isNull())
            icon.addPixmap(QPixmap::fromImage(drawn));
    }
    if (icon.isNull())
        return false;
    QApplication::setWindowIcon(icon);
    if (layer().window != nullptr)
        layer().window->setWindowIcon(icon);
    return true;
}

}  // namespace OSW
