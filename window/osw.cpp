// The window layer: its life, options, window procedure, pump, timers, cursors, input state
// and watched descriptors. Geometry and placement are in osw_geometry.cpp, boxes and dialogs in
// osw_dialogs.cpp.
#include "window/osw.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "util/error_box.h"
#include "window/osw_layer.h"

namespace OSW {

LAYER &layer()
{
    // Allocated and never deleted, so the state stays usable from anything that runs during static
    // destruction at exit.
    static LAYER *state = new LAYER;  // reachable for the whole run (osw_layer.h)
    return *state;
}

bool quiet()
{
    return layer().options[OPTION_QUIET] != 0;
}

void say(const char *format, ...)
{
    if (quiet())
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    // Flushed at once so that the lines appear in order even when standard output is a pipe or a
    // file.
    std::fflush(stdout);
}

bool headless()
{
    const QString platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms have no real screen; both count as headless.
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

namespace {

void box_handler(const char *caption, const char *text)
{
    error_box(caption, "%s", text);
}

void ensure_application()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char program[] = "korvex";
    static char *argv[] = {program, nullptr};
    new QApplication(argc, argv);  // owned by the toolkit's instance pointer for the whole run
}

void watch_application_state()
{
    LAYER &state = layer();
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // The flag makes repeated start calls connect only once.
    if (state.application_signals || application == nullptr)
        return;
    state.application_signals = true;
    QObject::connect(application, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState now) {
        // The window is looked up when the signal fires, so a state change with no window open
        // sends nothing.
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
    // Borderless replaces every flag chosen so far, the maximise button included; topmost is added
    // afterwards and so combines with it.
    if (state.options[OPTION_BORDERLESS] != 0)
        flags = Qt::Window | Qt::FramelessWindowHint;
    if (state.options[OPTION_TOPMOST] != 0)
        flags |= Qt::WindowStaysOnTopHint;
    window->setWindowFlags(flags);
}

void delete_window(MAIN_WINDOW *window)
{
    // Hidden first, so the window disappears at once even when its deletion waits for the running
    // handler to return.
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
    // Every option returns to its default and the activity and end flags go back to 0, so pump
    // works again after a previous run ended.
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
    // Returns the previous value; an index out of range changes nothing and returns 0, as option()
    // does.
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
    // Only one window exists at a time; a second call returns null until destroy_window.
    if (state.window != nullptr)
        return nullptr;
    ensure_application();
    auto *window = new MAIN_WINDOW;
    apply_window_flags(window);
    window->winId();  // the platform window now exists, and with it the frame thickness
    window->setWindowTitle(QString::fromUtf8(state.name.data()));
    // A minimum size set before the window existed is applied here.
    if (state.min_width > 0 || state.min_height > 0)
        window->canvas()->setMinimumSize(state.min_width, state.min_height);
    window->canvas()->setCursor(Qt::ArrowCursor);
    window->canvas()->setFocus();
    // The window is registered before WM_CREATE is sent, so the handler can already reach it
    // through window_handle and the other calls.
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
    // Timers go first so that none sends WM_TIMER after WM_DESTROY. state.window is cleared before
    // deletion, so timer, menu and descriptor callbacks then find no window.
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
    // Without a handler of its own, WM_CLOSE destroys the window; every other message is ignored
    // and gives 0.
    if (message == WM_CLOSE)
        destroy_window();
    return 0;
}

namespace {

// The screen saver and monitor power saving wait while the user works in the window.
void hold_screen_saver(bool active)
{
    LAYER &state = layer();
    if (active)
        state.screen_saver.hold(state.name.data(), "The window is active");
    else
        state.screen_saver.release();
}

}  // namespace

intptr_t window_procedure(WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    LAYER &state = layer();
    // Read once per message; the cases below update the layer's state, and some change wparam
    // before the handler sees it.
    const bool suppress_alt = state.options[OPTION_SUPPRESS_ALT] != 0;
    switch (message) {
    case WM_DESTROY:
        // Posting the quit here makes the next pump end the run.
        say("OSW: Destroy message received\n");
        state.screen_saver.release();
        state.quit_posted = true;
        break;
    case WM_ACTIVATE: {
        // Only the low word of wparam gives the activation state; any value other than WA_INACTIVE
        // counts as active.
        const bool active = low_word(wparam) != WA_INACTIVE;
        hold_screen_saver(active);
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
        // With OPTION_SUPPRESS_ALT set, the Alt key reaches the handler as virtual key 0.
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
    // The handler's answer becomes the result; with no handler set, default_handler answers.
    if (state.handler != nullptr)
        return state.handler(window, message, wparam, lparam);
    return default_handler(window, message, wparam, lparam);
}

bool pump()
{
    LAYER &state = layer();
    if (state.ended != 0)
        return false;
    // Once the quit is posted, no more toolkit events are processed.
    if (!state.quit_posted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Deletions requested with deleteLater, such as a window destroyed from its own handler or
        // a dropped descriptor notifier, are carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!state.quit_posted)
        return true;
    // Reached once: ended stays 1, so later calls return false at once and the end callback runs a
    // single time.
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
    // Negative sizes are taken as 0; the values are kept so that a window created later gets them
    // too.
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
    // Reuses a menu with the same caption, the last one found if several match, and creates one
    // otherwise.
    for (QAction *action : bar->actions())
        if (action->menu() != nullptr && action->text() == title)
            menu = action->menu();
    if (menu == nullptr)
        menu = bar->addMenu(title);
    QAction *item = menu->addAction(QString::fromUtf8(item_caption));
    // Choosing the item sends WM_COMMAND, with command_id as wparam, to whatever window is open at
    // that time.
    QObject::connect(item, &QAction::triggered, [command_id]() {
        if (MAIN_WINDOW *target = layer().window)
            window_procedure(target, WM_COMMAND, static_cast<uintptr_t>(command_id), 0);
    });
    return true;
}

bool has_menu()
{
    const MAIN_WINDOW *window = layer().window;
    // menuWidget is checked first because menuBar creates an empty bar when there is none; true
    // only when the bar holds at least one entry.
    return window != nullptr && window->menuWidget() != nullptr && !window->menuBar()->actions().isEmpty();
}

bool set_timer(int id, int interval_ms)
{
    LAYER &state = layer();
    // Without a window, or with an interval of 0 or less, nothing is started.
    if (state.window == nullptr || interval_ms <= 0)
        return false;
    // One timer per id: setting an id again restarts its timer with the new interval instead of
    // adding another.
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
    // Erasing destroys the timer, which stops it; an unknown id does nothing.
    layer().timers.erase(id);
}

CURSOR set_cursor(CURSOR cursor)
{
    LAYER &state = layer();
    const CURSOR previous = state.cursor;
    if (previous == cursor)
        return previous;
    state.cursor = cursor;
    // Indexed by the CURSOR value, so the entries follow that enumeration's order.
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
    // Asks the toolkit for the state at this moment. Without an application every key counts as
    // up, and only Shift, Control, Alt and the three mouse buttons are known.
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

bool message_key_down(int virtual_key)
{
    // Unlike key_down, answers from the modifiers the layer stored rather than the live keyboard,
    // and only for Shift, Control and Alt.
    const Qt::KeyboardModifiers modifiers = layer().message_modifiers;
    switch (virtual_key) {
    case VK_SHIFT:
        return modifiers & Qt::ShiftModifier;
    case VK_CONTROL:
        return modifiers & Qt::ControlModifier;
    case VK_MENU:
        return modifiers & Qt::AltModifier;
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
    // Watching an fd again replaces its reader, argument and notifier; the old notifier is
    // destroyed along with its connection.
    WATCH &watch = layer().watches[fd];
    watch.reader = reader;
    watch.argument = argument;
    watch.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(watch.notifier.get(), &QSocketNotifier::activated, [fd]() {
        auto found = layer().watches.find(fd);
        if (found == layer().watches.end())
            return;
        // The entry is looked up on each signal and not touched after the reader returns, since
        // the reader may unwatch fd. A nonzero result is sent as WM_DEVICECHANGE with the result
        // as wparam.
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
    // The entry goes at once, so a later call of the watch lambda for this fd finds nothing and
    // returns.
    layer().watches.erase(found);
}

namespace {

const QScreen *current_screen()
{
    // A non-GUI application has no screens, so callers fall back to 1.0 and 96 dpi.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    // The window's own screen is preferred, so a window on a second monitor gets that monitor's
    // ratio and dpi.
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
