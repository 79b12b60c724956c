// MAIN_WINDOW: the one top-level window of the process, holding the canvas (the client area)
// and the menu bar. It reports activation, state changes and close requests as window
// messages. Private to the window layer.
#pragma once

#include <QMainWindow>

#include "window/canvas.h"
#include "window/osw.h"

namespace OSW {

class MAIN_WINDOW : public QMainWindow {
public:
    MAIN_WINDOW();
    CANVAS *canvas() const { return canvas_; }

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    CANVAS *canvas_ = nullptr;
};

// The layer's window procedure: its own bookkeeping, then the message handler (osw.cpp).
intptr_t window_procedure(WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Event handlers of the window count themselves in and out, so that a window destroyed from
// inside one of them is deleted only after it returns.
struct EVENT_SCOPE {
    EVENT_SCOPE();
    ~EVENT_SCOPE();
};

}  // namespace OSW
