/*
 * Turns the main window's toolkit events into window messages: activation becomes WM_ACTIVATE,
 * minimise, maximise and restore become WM_SYSCOMMAND, and a close request becomes WM_CLOSE. Each
 * runs inside an EVENT_SCOPE, so a window destroyed by a handler is deleted only after that
 * handler returns.
 */
#include "window/main_window.h"

#include <QCloseEvent>
#include <QWindowStateChangeEvent>

namespace OSW {

MAIN_WINDOW::MAIN_WINDOW()
{
    canvas_ = new CANVAS(this);
    setCentralWidget(canvas_);
}

void MAIN_WINDOW::changeEvent(QEvent *event)
{
    EVENT_SCOPE scope;
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        window_procedure(this, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
        return;
    }
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    const Qt::WindowStates now = windowState();
    uint32_t command = 0;
    // Minimising is checked first. From maximised to minimised gives SC_MINIMIZE, from minimised
    // to maximised gives SC_MAXIMIZE, and SC_RESTORE comes only when both flags are gone.
    if ((now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized))
        command = SC_MINIMIZE;
    else if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized))
        command = SC_MAXIMIZE;
    else if ((before & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
             !(now & (Qt::WindowMinimized | Qt::WindowMaximized)))
        command = SC_RESTORE;
    if (command != 0)
        window_procedure(this, WM_SYSCOMMAND, command, 0);
}

void MAIN_WINDOW::closeEvent(QCloseEvent *event)
{
    EVENT_SCOPE scope;
    // The program decides: its handler closes the window by destroying it, or keeps it.
    event->ignore();
    window_procedure(this, WM_CLOSE, 0, 0);
}

}  // namespace OSW
