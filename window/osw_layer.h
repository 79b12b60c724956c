// The window layer's process-wide state, shared by its source files. Private to the window
// layer: there is one main window per process, and this record is all there is of the layer.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <map>
#include <memory>

#include "window/main_window.h"
#include "window/osw.h"
#include "window/screen_saver_inhibitor.h"

namespace OSW {

constexpr std::array<int32_t, OPTION_COUNT> DEFAULT_OPTIONS = {1, 1, 0, 0, 1, 0, 1};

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
    Qt::KeyboardModifiers message_modifiers;  // of the latest input event (message_key_down)
    std::map<int, std::unique_ptr<QTimer>> timers;
    std::map<int, WATCH> watches;
    int min_width = 0;
    int min_height = 0;
    int event_depth = 0;
    bool application_signals = false;
    // Held while the main window is active.
    SCREEN_SAVER_INHIBITOR screen_saver;
};

// The one record; made on first use and never freed, so the toolkit objects it holds stay
// valid until the process ends.
LAYER &layer();
bool quiet();
// Prints an "OSW: " line unless the layer is quiet.
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
// True on a platform without a display, where nobody can press a button.
bool headless();

}  // namespace OSW
