// BV::CORE: the framework's application object, one per process. It owns the main window and
// its surface (main pane and status pane), the status font, the framework message queue, the
// attached instruments (destroyed at shutdown), the focus control, the sampled mouse state,
// the folder record, the workspace arena and the status line with the session log.
//
// All operations run on the main thread, except the status and log writers, which any thread
// may call (they take the log lock). poll(), the window procedure and the frame timer all run
// from the main loop's message dispatch; the paint nesting counter keeps a poll() made from
// inside a frame from drawing another frame. A requested close is carried out only by a poll()
// that nothing encloses (no other poll, frame or window message, no long work: WORK_SCOPE), so
// no code ever returns into instruments the shutdown destroyed.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/folders.h"
#include "framework/instrument.h"
#include "framework/mralloc.h"
#include "framework/msg_queue.h"
#include "framework/status_line.h"
#include "util/src.h"
#include "util/ustimer.h"
#include "window/font.h"
#include "window/osw.h"
#include "window/pane.h"

namespace BV {

class CONTROL;

class CORE : public virtual SRC {
public:
    // Startup flags (the last argument of startup).
    enum : uint32_t {
        FLAG_BANNER = 1,         // session banner in the log
        FLAG_LOG_LEVEL_3 = 2,    // level-3 messages of message sources are logged
        FLAG_LOG_LEVEL_1 = 4,    // level-1 messages of message sources are logged
        FLAG_MENU = 8,           // "&File" menu with "Quit\tq" (command 10)
        FLAG_TRACE_FOCUS = 16,   // outline the focus control, print its name when it changes
    };
    static constexpr int FRAME_TIMER_ID = 15;
    static constexpr int QUIT_COMMAND = 10;
    static constexpr int WORKSPACE_BYTES = 50'000'000;
    static constexpr uint32_t DENORMAL_MODES = 0x8040;  // flush-to-zero, denormals-are-zero

    // The sampled mouse: position relative to the client area, buttons now and at the
    // previous sample.
    struct MOUSE {
        int x = 0;
        int y = 0;
        uint8_t left = 0, middle = 0, right = 0;
        uint8_t previous_left = 0, previous_middle = 0, previous_right = 0;
    };

    // Platform queries the tests replace: whether a key is held down now (VK_SHIFT,
    // VK_CONTROL, VK_MENU, mouse buttons), whether a modifier was held when the input being
    // translated was made, and the Yes/No question.
    using KEY_STATE = std::function<bool(int virtual_key)>;
    using QUESTION = std::function<bool(const char *caption, const char *text, bool yes_is_default)>;

    CORE();
    ~CORE() override;
    CORE(const CORE &) = delete;
    CORE &operator=(const CORE &) = delete;

    // --- life ---
    bool startup(void *instance, int icon_id, const char *company, const char *product, const char *version,
                 uint32_t flags);
    // One processing cycle; false once the application has ended. A close requested earlier
    // is carried out here once no work encloses this call.
    bool poll();
    bool attach(INSTRUMENT *instrument);
    bool request_close(bool flag);
    void shutdown();
    // The framework's minimum client size (the entry sets 800 x 600 before startup).
    void set_min_window_size(int width, int height);
    // Long work that polls the framework itself (WORK_SCOPE): a close waits until it ends.
    void begin_work(const char *what);
    void end_work();
    bool working() const { return work_depth_ > 0; }

    // --- frames ---
    void redraw_all();
    void paint();
    void resize();
    // The frame timer (window timer 15): one processing cycle, then a frame of every
    // instrument that is due.
    void frame_timer();
    void request_redraw() { ++redraw_requests_; }
    int redraw_requests() const { return redraw_requests_; }

    // --- focus, cursor, mouse, activation ---
    void set_focus(CONTROL *control);
    CONTROL *focus() const { return focus_; }
    // Changes the focus without telling anyone (the dispatch loop notifies its own tree);
    // returns the previous focus.
    CONTROL *exchange_focus(CONTROL *control);
    OSW::CURSOR set_cursor(OSW::CURSOR cursor);
    void set_busy() { set_cursor(OSW::CURSOR::WAIT); }
    bool busy() const { return cursor_ == OSW::CURSOR::WAIT; }
    OSW::CURSOR cursor() const { return cursor_; }
    void update_mouse();
    bool mouse_in(const PANE *pane, int &x, int &y) const;
    const MOUSE &mouse() const { return mouse_; }
    void activate_all(bool active);

    // --- the window procedure (installed as the window layer's message handler) ---
    intptr_t window_procedure(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam);

    // --- texts: log, status line, boxes (any thread) ---
    bool output(SRC *source, int level, const char *text) override;
    void log(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void log_detail(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void log_trace(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_status(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_alert(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_alert_quiet(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_notice(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_hint(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // A modal box with an OK button ("Error" when caption is null).
    void message_box(const char *caption, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // A modal Yes/No question; true unless the answer is No.
    bool question(bool yes_is_default, const char *caption, const char *format, ...)
        __attribute__((format(printf, 4, 5)));

    // --- what the CORE owns ---
    MSG_QUEUE &queue() { return queue_; }
    STATUS_LINE &status_line() { return status_line_; }
    FONT &status_font() { return status_font_; }
    PANE *main_pane() const { return main_pane_; }
    PANE *status_pane() const { return status_pane_; }
    int status_line_height() const { return status_line_height_; }
    OSW::WINDOW_HANDLE window() const { return window_; }
    const FOLDERS &folders() const { return folders_; }
    MRALLOC *workspace() const { return workspace_.get(); }
    uint32_t flags() const { return flags_; }
    const char *version() const { return version_; }
    const char *title() const { return title_.c_str(); }
    bool running() const { return running_ != 0; }
    bool close_requested() const { return close_ != 0; }
    INSTRUMENT *first_instrument() const { return head_; }
    int instrument_count() const { return instrument_count_; }
    double frames_per_second() const { return frames_per_second_; }
    int timer_interval_ms() const { return timer_interval_ms_; }
    // The status font size for a client height: height / 66 within 12 to 24.
    static int status_font_size(int client_height);
    // Bit 0 clear turns the status line into plain window background.
    uint32_t status_line_mode = 0xFFFFFFFF;

    // --- seams for tests ---
    void set_key_state(KEY_STATE query);
    void set_message_key_state(KEY_STATE query);
    void set_question(QUESTION question);
    // The clock of frame pacing and the frame-rate estimate (the CORE's own by default).
    void set_timer(USTIMER *timer);
    USTIMER &timer() { return *timer_; }
    bool key_down(int virtual_key) const { return key_state_(virtual_key); }

    // Restores flush-to-zero and denormals-are-zero when something cleared them (run at the end
    // of every instrument frame).
    void denormal_guard();

private:
    bool may_shut_down_here() const;
    void processing_cycle();
    void translate_input(uint32_t message, uintptr_t wparam, intptr_t lparam);
    intptr_t handle_window_message(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    void on_size(uintptr_t kind);
    void draw_status_line();
    void save_or_restore_settings();
    void delete_settings_files();
    void destroy_instruments();
    void start_frame_timer();
    void set_window_icon();
    static intptr_t window_handler(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam);

    FOLDERS folders_;
    const char *version_ = "";
    uint32_t saved_mxcsr_ = 0xFFFF;
    uint32_t flags_ = 0;
    uint8_t close_ = 0;
    uint8_t running_ = 0;
    USTIMER own_timer_;
    USTIMER *timer_ = &own_timer_;
    int timer_interval_ms_ = 0;
    std::unique_ptr<MRALLOC> workspace_;
    STATUS_LINE status_line_;
    std::string title_;
    void *instance_ = nullptr;
    OSW::WINDOW_HANDLE window_ = nullptr;
    INSTRUMENT *head_ = nullptr;
    INSTRUMENT *tail_ = nullptr;
    int instrument_count_ = 0;
    CONTROL *focus_ = nullptr;
    MSG_QUEUE queue_{MSG_QUEUE::DEFAULT_CAPACITY};
    MOUSE mouse_;
    OSW::CURSOR cursor_ = OSW::CURSOR::ARROW;
    FONT status_font_;
    int client_width_ = 0;
    int client_height_ = 0;
    int surface_width_ = 0;
    int surface_height_ = 0;
    int min_width_ = 0;
    int min_height_ = 0;
    int status_line_height_ = 0;
    bool maximised_ = false;
    int paint_nesting_ = 0;
    int poll_nesting_ = 0;      // polls under way (a poll from inside long work is nested)
    int message_nesting_ = 0;   // window messages under way
    int work_depth_ = 0;        // open WORK_SCOPEs
    const char *work_ = "";     // what the outermost one does
    int redraw_requests_ = 0;
    WINDOW *surface_ = nullptr;
    PANE *main_pane_ = nullptr;
    PANE *status_pane_ = nullptr;
    double frames_per_second_ = 0.0;
    int64_t last_paint_us_ = -1;  // none yet
    KEY_STATE key_state_;
    KEY_STATE message_key_state_;
    QUESTION question_;
};

// The one CORE of the process: set by its constructor, cleared by its destructor.
extern CORE *global_core;

}  // namespace BV
