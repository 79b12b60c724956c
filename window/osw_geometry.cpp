// The window layer's geometry: client rectangles and the placement text with its frame
// correction.
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

#include "window/osw_layer.h"
#include "window/placement.h"

namespace OSW {

namespace {

// The height is measured once, from a probe menu bar holding a single menu, and is then cached in
// a static. A measured height of 0 would repeat the probe on every call.
int menu_bar_height()
{
    static int height = 0;
    if (height == 0) {
        QMenuBar probe;
        probe.addMenu(QStringLiteral("&File"));
        height = probe.sizeHint().height();
    }
    return height;
}
// Fills the placement from the main window: the show state and the frame rectangle of the normal
// (restored) window, with right and bottom one past the last pixel.
bool read_placement(PLACEMENT &placement)
{
    const MAIN_WINDOW *window = layer().window;
    if (window == nullptr)
        return false;
    const Qt::WindowStates states = window->windowState();
    placement = PLACEMENT{};
    placement.show = PLACEMENT::SHOW_NORMAL;
    if (states & Qt::WindowMinimized)
        placement.show = PLACEMENT::SHOW_MINIMIZED;
    else if (states & Qt::WindowMaximized)
        placement.show = PLACEMENT::SHOW_MAXIMIZED;
    QRect normal = window->frameGeometry();
    // normalGeometry() is the client area of the restored window, so it is widened by the current
    // frame margins. For example, a frame left edge 8 pixels left of the client area gives -8 on
    // the left.
    if (states & (Qt::WindowMinimized | Qt::WindowMaximized)) {
        const QRect inner = window->normalGeometry();
        const QRect outer = window->frameGeometry();
        const QRect geometry = window->geometry();
        normal = inner.adjusted(outer.left() - geometry.left(), outer.top() - geometry.top(),
                                outer.right() - geometry.right(), outer.bottom() - geometry.bottom());
    }
    placement.left = normal.left();
    placement.top = normal.top();
    // The edges are exclusive: left 100 and width 800 give right 900.
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return true;
}

// Moves and sizes the frame to the normal rectangle and shows the window the way the show
// command says. The toolkit positions by frame and sizes by client area.
bool apply_placement(const PLACEMENT &placement)
{
    MAIN_WINDOW *window = layer().window;
    if (window == nullptr)
        return false;
    const QRect frame = window->frameGeometry();
    const QRect geometry = window->geometry();
    // The frame's extra size is measured on the current window and subtracted, because resize()
    // takes the client size. For example, a placement 800 wide with a 16-pixel frame gives a
    // client width of 784.
    const int extra_width = frame.width() - geometry.width();
    const int extra_height = frame.height() - geometry.height();
    const int width = static_cast<int>(placement.right - placement.left) - extra_width;
    const int height = static_cast<int>(placement.bottom - placement.top) - extra_height;
    // The window is restored first so that move() and resize() act on the normal geometry, not on
    // the maximised or minimised one.
    if (window->isMaximized() || window->isMinimized())
        window->showNormal();
    window->move(static_cast<int>(placement.left), static_cast<int>(placement.top));
    // Sizes are clamped to at least 1 pixel, since a placement smaller than the frame would
    // otherwise give zero or negative sizes.
    window->resize(std::max(width, 1), std::max(height, 1));
    switch (placement.show) {
    case PLACEMENT::SHOW_MAXIMIZED:
        window->showMaximized();
        break;
    // Both show without activating. The attribute is cleared afterwards so that later shows
    // activate the window again.
    case PLACEMENT::SHOW_NOACTIVATE:
    case PLACEMENT::SHOW_NA:
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    // Every other show command, SHOW_MINIMIZED included, shows the window normally and activates
    // it.
    default:
        window->show();
        window->activateWindow();
        break;
    }
    return true;
}

void say_placement(const char *prefix, const PLACEMENT &p)
{
    say("%s0x%X, %d, (%ld,%ld), (%ld,%ld), (%ld,%ld,%ld,%ld)\n", prefix, p.flags, p.show, p.min_x, p.min_y, p.max_x,
        p.max_y, p.left, p.top, p.right, p.bottom);
}
}  // namespace

RECT client_rect()
{
    const MAIN_WINDOW *window = layer().window;
    if (window == nullptr)
        return RECT{};
    const CANVAS *canvas = window->canvas();
    QPoint top_left = canvas->mapToGlobal(QPoint(0, 0));
    QPoint bottom_right = canvas->mapToGlobal(QPoint(canvas->width(), canvas->height()));
    // Without a menu bar but with one expected, the top is lowered by the bar's height, capped at
    // the canvas height so the rectangle never inverts. For example, a 25-pixel bar over a
    // 10-pixel canvas moves the top by 10.
    if (!has_menu() && option(OPTION_MENU_EXPECTED) != 0)
        top_left.ry() += std::min(menu_bar_height(), canvas->height());
    // mapToGlobal of (width, height) is one past the corner, so 1 is subtracted to make the
    // rectangle inclusive.
    return RECT{top_left.x(), top_left.y(), bottom_right.x() - 1, bottom_right.y() - 1};
}

AREA client_area()
{
    const RECT rect = client_rect();
    if (layer().window == nullptr)
        return AREA{};
    // The rectangle is inclusive, so the size adds 1: left 100 and right 899 give a width of 800.
    return AREA{rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1};
}

void client_size(int &width, int &height)
{
    const AREA area = client_area();
    width = area.width;
    height = area.height;
}

AREA window_area()
{
    const MAIN_WINDOW *window = layer().window;
    if (window == nullptr)
        return AREA{};
    const QRect frame = window->frameGeometry();
    return AREA{frame.left(), frame.top(), frame.width(), frame.height()};
}

bool get_placement(char *text, int size)
{
    PLACEMENT placement;
    if (text == nullptr || !read_placement(placement))
        return false;
    placement.format(text, size);
    return true;
}

bool set_placement(const char *text, int width, int height, int left, int top)
{
    if (text == nullptr)
        return false;
    PLACEMENT placement;
    // An unparsable text falls back to the current placement; the result is false only when both
    // fail.
    if (!placement.parse(text) && !read_placement(placement))
        return false;
    // Coordinates at or below -100000 mean "keep the text's value".
    if (left > -100000)
        placement.left = left;
    if (top > -100000)
        placement.top = top;
    say_placement("OSW: Input to SWP: ", placement);
    // For a borderless window the frame correction stays 0, so the requested size becomes the
    // frame size.
    if (width > 0 || height > 0) {
        int correction_x = 0;
        int correction_y = 0;
        if (option(OPTION_BORDERLESS) == 0) {
            // The placement is applied once first, so that the frame-minus-client difference,
            // including any menu allowance, is measured where the window will be. For example, an
            // outer 816x639 and an inner 800x600 give a correction of 16,39, so width 800 at left
            // 100 gives right 916.
            apply_placement(placement);
            const AREA outer = window_area();
            const AREA inner = client_area();
            correction_x = outer.width - inner.width;
            correction_y = outer.height - inner.height;
            say("OSW: SWP offset: %d,%d\n", correction_x, correction_y);
        }
        if (width > 0)
            placement.right = correction_x + placement.left + width;
        if (height > 0)
            placement.bottom = correction_y + placement.top + height;
    }
    const bool applied = apply_placement(placement);
    const RECT client = client_rect();
    say("OSW: Post-SWP client area: %ld,%ld to %ld,%ld (%d x %d)\n", static_cast<long>(client.left),
        static_cast<long>(client.top), static_cast<long>(client.right), static_cast<long>(client.bottom),
        client.right - client.left + 1, client.bottom - client.top + 1);
    return applied;
}
void keep_on_screen()
{
    PLACEMENT placement;
    // A minimised window is left where it is.
    if (!read_placement(placement) || placement.show == PLACEMENT::SHOW_MINIMIZED)
        return;
    std::vector<AREA> screens;
    // availableGeometry() leaves out the areas the desktop reserves, such as panels and taskbars.
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        screens.push_back(AREA{available.left(), available.top(), available.width(), available.height()});
    }
    // The placement is reapplied only when bring_into() returns true.
    if (!placement.bring_into(screens))
        return;
    say_placement("OSW: Brought onto the screen: ", placement);
    apply_placement(placement);
}
}  // namespace OSW
