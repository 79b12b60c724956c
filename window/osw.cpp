// The window layer's state and its platform services. The layer keeps one process-wide record
// (there is one main window per process); it is made on first use and never freed, so the
// toolkit objects it holds stay valid until the process ends.
#include "window/osw.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "util/error_box.h"
#include "window/main_window.h"
#include "window/placement.h"

namespace OSW {

namespace {

constexpr std::array<int32_t, OPTION_COUNT> DEFAULT_OPTIONS = {1, 1, 0, 0, 1, 0, 1};
constexpr int ERROR_TEXT_LIMIT = 4096;

struct WATCH {
    std::unique_ptr<QSocketNotifier> notifier;
    DESCRIPTOR_READER reader = nullptr;
    void *argument = nullptr;
};

struct LAYER {
    std::array<char, NAME_SIZE> name{};
    void *instance = nullptr;
    MAIN_WINDOW *window = nullptr;
    uint8_t app_active = 0;
    uint8_t window_active = 0;
    uint8_t minimised = 0;
    uint8_t ended = 0;
    bool quit_posted = false;
    END_CALLBACK end_callback = nullptr;
    void *end_argument = nullptr;
    MESSAGE_HANDLER handler = nullptr;
    std::array<int32_t, OPTION_COUNT> options = DEFAULT_OPTIONS;
    CURSOR cursor = CURSOR::ARROW;
    std::map<int, std::unique_ptr<QTimer>> timers;
    std::map<int, WATCH> watches;
    int min_width = 0;
    int min_height = 0;
    int event_depth = 0;
    bool application_signals = false;
};

LAYER &layer()
{
    static LAYER *state = new LAYER;  // reachable for the whole run; see the file comment
    return *state;
}

bool quiet()
{
    return layer().options[OPTION_QUIET] != 0;
}

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...)
{
    if (quiet())
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

// Nobody can press a button on a platform without a display: boxes and dialogs then take
// their default button at once instead of waiting forever.
bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void box_handler(const char *caption, const char *text)
{
    error_box(caption, "%s", text);
}

void ensure_application()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char program[] = "korvex";
    static char *argv[] = {program, nullptr};
    new QApplication(argc, argv);  // owned by the toolkit's instance pointer for the whole run
}

void watch_application_state()
{
    LAYER &state = layer();
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (state.application_signals || application == nullptr)
        return;
    state.application_signals = true;
    QObject::connect(application, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState now) {
        if (MAIN_WINDOW *window = layer().window)
            window_procedure(window, WM_ACTIVATEAPP, now == Qt::ApplicationActive ? 1 : 0, 0);
    });
}

void apply_window_flags(MAIN_WINDOW *window)
{
    const LAYER &state = layer();
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    if (state.options[OPTION_RESIZABLE] != 0)
        flags |= Qt::WindowMaximizeButtonHint;
    if (state.options[OPTION_BORDERLESS] != 0)
        flags = Qt::Window | Qt::FramelessWindowHint;
    if (state.options[OPTION_TOPMOST] != 0)
        flags |= Qt::WindowStaysOnTopHint;
    window->setWindowFlags(flags);
}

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
    if (states & (Qt::WindowMinimized | Qt::WindowMaximized)) {
        const QRect inner = window->normalGeometry();
        const QRect outer = window->frameGeometry();
        const QRect geometry = window->geometry();
        normal = inner.adjusted(outer.left() - geometry.left(), outer.top() - geometry.top(),
                                outer.right() - geometry.right(), outer.bottom() - geometry.bottom());
    }
    placement.left = normal.left();
    placement.top = normal.top();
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
    const int extra_width = frame.width() - geometry.width();
    const int extra_height = frame.height() - geometry.height();
    const int width = static_cast<int>(placement.right - placement.left) - extra_width;
    const int height = static_cast<int>(placement.bottom - placement.top) - extra_height;
    if (window->isMaximized() || window->isMinimized())
        window->showNormal();
    window->move(static_cast<int>(placement.left), static_cast<int>(placement.top));
    window->resize(std::max(width, 1), std::max(height, 1));
    switch (placement.show) {
    case PLACEMENT::SHOW_MAXIMIZED:
        window->showMaximized();
        break;
    case PLACEMENT::SHOW_NOACTIVATE:
    case PLACEMENT::SHOW_NA:
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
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

void delete_window(MAIN_WINDOW *window)
{
    window->hide();
    if (layer().event_depth > 0)
        window->deleteLater();  // one of its own event handlers is still running
    else
        delete window;
}

}  // namespace

EVENT_SCOPE::EVENT_SCOPE()
{
    ++layer().event_depth;
}

EVENT_SCOPE::~EVENT_SCOPE()
{
    --layer().event_depth;
}

bool start(void *instance, const char *name, bool, END_CALLBACK end_callback, void *callback_argument)
{
    ensure_application();
    LAYER &state = layer();
    state.options = DEFAULT_OPTIONS;
    state.instance = instance;
    std::snprintf(state.name.data(), state.name.size(), "%s", name != nullptr ? name : "");
    state.end_callback = end_callback;
    state.end_argument = callback_argument;
    state.window = nullptr;
    state.app_active = state.window_active = state.minimised = state.ended = 0;
    state.quit_posted = false;
    watch_application_state();
    set_error_box_handler(box_handler);
    return true;
}

int32_t set_option(int index, int32_t value)
{
    if (index < 0 || index >= OPTION_COUNT)
        return 0;
    int32_t previous = layer().options[static_cast<size_t>(index)];
    layer().options[static_cast<size_t>(index)] = value;
    return previous;
}

int32_t option(int index)
{
    if (index < 0 || index >= OPTION_COUNT)
        return 0;
    return layer().options[static_cast<size_t>(index)];
}

WINDOW_HANDLE create_window(int)
{
    LAYER &state = layer();
    if (state.window != nullptr)
        return nullptr;
    ensure_application();
    auto *window = new MAIN_WINDOW;
    apply_window_flags(window);
    window->winId();  // the platform window now exists, and with it the frame thickness
    window->setWindowTitle(QString::fromUtf8(state.name.data()));
    if (state.min_width > 0 || state.min_height > 0)
        window->canvas()->setMinimumSize(state.min_width, state.min_height);
    window->canvas()->setCursor(Qt::ArrowCursor);
    window->canvas()->setFocus();
    state.window = window;
    state.quit_posted = false;
    state.app_active = state.window_active = 1;
    window_procedure(window, WM_CREATE, 0, 0);
    return window;
}

void destroy_window()
{
    LAYER &state = layer();
    MAIN_WINDOW *window = state.window;
    if (window == nullptr)
        return;
    state.timers.clear();
    window_procedure(window, WM_DESTROY, 0, 0);
    state.window = nullptr;
    delete_window(window);
}

WINDOW_HANDLE window_handle()
{
    return layer().window;
}

MESSAGE_HANDLER set_handler(MESSAGE_HANDLER handler)
{
    MESSAGE_HANDLER previous = layer().handler;
    layer().handler = handler;
    return previous;
}

intptr_t default_handler(WINDOW_HANDLE, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_CLOSE)
        destroy_window();
    return 0;
}

intptr_t window_procedure(WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    LAYER &state = layer();
    const bool suppress_alt = state.options[OPTION_SUPPRESS_ALT] != 0;
    switch (message) {
    case WM_DESTROY:
        say("OSW: Destroy message received\n");
        state.quit_posted = true;
        break;
    case WM_ACTIVATE: {
        const bool active = low_word(wparam) != WA_INACTIVE;
        if (active && state.window_active == 0) {
            state.window_active = 1;
            say("OSW: Main window activated\n");
        } else if (!active && state.window_active != 0) {
            state.window_active = 0;
            say("OSW: Main window deactivated\n");
        }
        break;
    }
    case WM_ACTIVATEAPP:
        if (wparam != 0 && state.app_active == 0) {
            state.app_active = 1;
            say("OSW: App activated\n");
        } else if (wparam == 0 && state.app_active != 0) {
            state.app_active = 0;
            say("OSW: App deactivated\n");
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (suppress_alt && wparam == static_cast<uintptr_t>(VK_MENU))
            wparam = 0;
        break;
    case WM_SYSKEYUP:
        if (wparam == static_cast<uintptr_t>(VK_RETURN))
            say("OSW: Request fullscreen/window toggle\n");
        if (suppress_alt && wparam == static_cast<uintptr_t>(VK_MENU))
            wparam = 0;
        break;
    case WM_SYSCOMMAND:
        if (wparam == SC_MINIMIZE) {
            state.minimised = 1;
            say("OSW: Minimized\n");
        } else if (wparam == SC_MAXIMIZE) {
            state.minimised = 0;
            say("OSW: Maximized\n");
        } else if (wparam == SC_RESTORE) {
            state.minimised = 0;
            say("OSW: Restored\n");
        }
        break;
    default:
        break;
    }
    if (state.handler != nullptr)
        return state.handler(window, message, wparam, lparam);
    return default_handler(window, message, wparam, lparam);
}

bool pump()
{
    LAYER &state = layer();
    if (state.ended != 0)
        return false;
    if (!state.quit_posted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!state.quit_posted)
        return true;
    state.app_active = state.window_active = 0;
    state.ended = 1;
    if (state.end_callback != nullptr)
        state.end_callback(state.end_argument);
    say("OSW: Terminated\n");
    return false;
}

bool app_active()
{
    return layer().app_active != 0;
}

bool window_active()
{
    return layer().window_active != 0;
}

bool minimised()
{
    return layer().minimised != 0;
}

RECT client_rect()
{
    const MAIN_WINDOW *window = layer().window;
    if (window == nullptr)
        return RECT{};
    const CANVAS *canvas = window->canvas();
    QPoint top_left = canvas->mapToGlobal(QPoint(0, 0));
    QPoint bottom_right = canvas->mapToGlobal(QPoint(canvas->width(), canvas->height()));
    if (!has_menu() && option(OPTION_MENU_EXPECTED) != 0)
        top_left.ry() += std::min(menu_bar_height(), canvas->height());
    return RECT{top_left.x(), top_left.y(), bottom_right.x() - 1, bottom_right.y() - 1};
}

AREA client_area()
{
    const RECT rect = client_rect();
    if (layer().window == nullptr)
        return AREA{};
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
    if (!placement.parse(text) && !read_placement(placement))
        return false;
    if (left > -100000)
        placement.left = left;
    if (top > -100000)
        placement.top = top;
    say_placement("OSW: Input to SWP: ", placement);
    if (width > 0 || height > 0) {
        int correction_x = 0;
        int correction_y = 0;
        if (option(OPTION_BORDERLESS) == 0) {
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

void set_title(const char *title)
{
    if (MAIN_WINDOW *window = layer().window)
        window->setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
}

void show_window()
{
    if (MAIN_WINDOW *window = layer().window) {
        window->show();
        window->activateWindow();
    }
}

void set_focus()
{
    if (MAIN_WINDOW *window = layer().window)
        window->canvas()->setFocus();
}

void set_min_size(int width, int height)
{
    LAYER &state = layer();
    state.min_width = std::max(width, 0);
    state.min_height = std::max(height, 0);
    if (state.window != nullptr)
        state.window->canvas()->setMinimumSize(state.min_width, state.min_height);
}

bool add_menu_command(const char *menu_caption, const char *item_caption, int command_id)
{
    MAIN_WINDOW *window = layer().window;
    if (window == nullptr || menu_caption == nullptr || item_caption == nullptr)
        return false;
    QMenuBar *bar = window->menuBar();
    const QString title = QString::fromUtf8(menu_caption);
    QMenu *menu = nullptr;
    for (QAction *action : bar->actions())
        if (action->menu() != nullptr && action->text() == title)
            menu = action->menu();
    if (menu == nullptr)
        menu = bar->addMenu(title);
    QAction *item = menu->addAction(QString::fromUtf8(item_caption));
    QObject::connect(item, &QAction::triggered, [command_id]() {
        if (MAIN_WINDOW *target = layer().window)
            window_procedure(target, WM_COMMAND, static_cast<uintptr_t>(command_id), 0);
    });
    return true;
}

bool has_menu()
{
    const MAIN_WINDOW *window = layer().window;
    return window != nullptr && window->menuWidget() != nullptr && !window->menuBar()->actions().isEmpty();
}

bool set_timer(int id, int interval_ms)
{
    LAYER &state = layer();
    if (state.window == nullptr || interval_ms <= 0)
        return false;
    auto &timer = state.timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [id]() {
            if (MAIN_WINDOW *window = layer().window)
                window_procedure(window, WM_TIMER, static_cast<uintptr_t>(id), 0);
        });
    }
    timer->start(interval_ms);
    return true;
}

void kill_timer(int id)
{
    layer().timers.erase(id);
}

CURSOR set_cursor(CURSOR cursor)
{
    LAYER &state = layer();
    const CURSOR previous = state.cursor;
    if (previous == cursor)
        return previous;
    state.cursor = cursor;
    static constexpr Qt::CursorShape SHAPES[] = {Qt::ArrowCursor, Qt::WaitCursor, Qt::SizeHorCursor,
                                                 Qt::SizeVerCursor, Qt::CrossCursor};
    if (state.window != nullptr)
        state.window->canvas()->setCursor(SHAPES[static_cast<int>(cursor)]);
    return previous;
}

CURSOR cursor()
{
    return layer().cursor;
}

bool key_down(int virtual_key)
{
    if (QCoreApplication::instance() == nullptr)
        return false;
    switch (virtual_key) {
    case VK_SHIFT:
        return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case VK_CONTROL:
        return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case VK_MENU:
        return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    case VK_LBUTTON:
        return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case VK_RBUTTON:
        return QGuiApplication::mouseButtons() & Qt::RightButton;
    case VK_MBUTTON:
        return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    default:
        return false;
    }
}

void cursor_position(int &x, int &y)
{
    const QPoint point = QCursor::pos();
    x = point.x();
    y = point.y();
}

bool watch_descriptor(int fd, DESCRIPTOR_READER reader, void *argument)
{
    if (fd < 0 || reader == nullptr)
        return false;
    ensure_application();
    WATCH &watch = layer().watches[fd];
    watch.reader = reader;
    watch.argument = argument;
    watch.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(watch.notifier.get(), &QSocketNotifier::activated, [fd]() {
        auto found = layer().watches.find(fd);
        if (found == layer().watches.end())
            return;
        const uint32_t event = found->second.reader(fd, found->second.argument);
        if (event != 0 && layer().window != nullptr)
            window_procedure(layer().window, WM_DEVICECHANGE, event, 0);
    });
    return true;
}

void unwatch_descriptor(int fd)
{
    auto found = layer().watches.find(fd);
    if (found == layer().watches.end())
        return;
    // The notifier may be the one calling us: let the toolkit delete it when it is done.
    found->second.notifier.release()->deleteLater();
    layer().watches.erase(found);
}

int error_box(const char *caption, const char *format, ...)
{
    std::array<char, ERROR_TEXT_LIMIT + 1> text{};
    if (format == nullptr || std::strlen(format) > ERROR_TEXT_LIMIT) {
        std::snprintf(text.data(), text.size(), "%s", "(String missing or too large)");
    } else {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        va_end(arguments);
    }
    say("%s\n", text.data());
    if (QCoreApplication::instance() == nullptr || headless())
        return 1;
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption != nullptr ? caption : "OSW Error"),
                    QString::fromUtf8(text.data()), QMessageBox::Ok, layer().window);
    box.exec();
    return 1;
}

bool question_box(const char *caption, const char *text, bool default_yes)
{
    if (QCoreApplication::instance() == nullptr || headless())
        return default_yes;
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(caption != nullptr ? caption : ""),
                    QString::fromUtf8(text != nullptr ? text : ""), QMessageBox::Yes | QMessageBox::No,
                    layer().window);
    box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int choice_dialog(const char *title, const char *label, const char *const *items, int count, int selected,
                  const char *accept_caption, const char *cancel_caption)
{
    if (items == nullptr || count <= 0)
        return -1;
    const int preselected = (selected >= 0 && selected < count) ? selected : 0;
    if (QCoreApplication::instance() == nullptr || headless())
        return preselected;
    QDialog dialog(layer().window);
    dialog.setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromUtf8(label != nullptr ? label : ""), &dialog));
    auto *combo = new QComboBox(&dialog);
    for (int i = 0; i < count; ++i)
        combo->addItem(QString::fromUtf8(items[i] != nullptr ? items[i] : ""));
    combo->setCurrentIndex(preselected);
    layout->addWidget(combo);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *accept = buttons->addButton(QString::fromUtf8(accept_caption != nullptr ? accept_caption : "OK"),
                                             QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8(cancel_caption != nullptr ? cancel_caption : "Cancel"),
                       QDialogButtonBox::RejectRole);
    accept->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted ? combo->currentIndex() : -1;
}

void beep()
{
    if (QCoreApplication::instance() != nullptr)
        QApplication::beep();
}

namespace {

const QScreen *current_screen()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    if (const MAIN_WINDOW *window = layer().window)
        if (window->screen() != nullptr)
            return window->screen();
    return QGuiApplication::primaryScreen();
}

}  // namespace

double device_pixel_ratio()
{
    const QScreen *screen = current_screen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

double logical_dpi()
{
    const QScreen *screen = current_screen();
    return screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
}

CANVAS *main_canvas()
{
    MAIN_WINDOW *window = layer().window;
    return window != nullptr ? window->canvas() : nullptr;
}

}  // namespace OSW
