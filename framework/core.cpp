/*
 * Runs the application object's life. The constructor registers it as the process-wide core and as
 * parent of the global settings store. startup saves the floating-point modes and adds
 * flush-to-zero and denormals-are-zero, fills the folders, opens the log, loads the settings,
 * creates the window and arms the frame timer. poll pumps window messages and runs a processing
 * cycle over the instrument list, which attach appends to. A close asked for through request_close
 * is only flagged; the outermost poll later runs shutdown, which saves settings, deletes the
 * instruments, frees the panes, surface, window and workspace, and restores the saved modes.
 */
#include "framework/core.h"

#include <dirent.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/control.h"
#include "framework/float_modes.h"
#include "mathkit/mathkit.h"
#include "util/fatal.h"
#include "util/settings.h"
#include "util/src.h"
#include "window/draw.h"

namespace BV {

CORE *global_core = nullptr;

// Marks saved_mxcsr_ as holding no saved modes. startup replaces it only when float_modes is
// available, and shutdown puts it back after restoring, so a second restore or a later
// denormal_guard does nothing.
static constexpr uint32_t NO_SAVED_MODES = 0xFFFF;
static constexpr uint32_t EXCEPTION_FLAGS = 0x3F;
// End colours of the gradient painted into the main pane at startup, before any instrument draws.
static constexpr uint32_t GRADIENT_TOP = 0xFF050714;
static constexpr uint32_t GRADIENT_BOTTOM = 0xFF8F9EE4;

CORE::CORE()
    : SRC("", 5),
      key_state_(OSW::key_down),
      message_key_state_(OSW::message_key_down),
      question_([](const char *caption, const char *text, bool yes_is_default) {
          return OSW::question_box(caption, text, yes_is_default);
      })
{
    // The store gets this core as parent here and again in startup, so it has one both before and
    // after the window layer starts.
    global_core = this;
    global_store().set_parent(this, true);
    DSP_startup();
}

CORE::~CORE()
{
    // Only a failed pump clears running_, and shutdown leaves it at 1, so a nonzero value means
    // startup succeeded; the window may already be gone.
    if (running_ != 0) {
        log("BV: Destroying after shutdown()\n");
        // A shutdown that already ran has destroyed the window; running it again would only
        // trip its assertion.
        if (window_ != nullptr)
            shutdown();
    } else {
        log("BV: Destroyed\n");
    }
    if (global_store().parent() == this)
        global_store().set_parent(nullptr);
    DSP_shutdown();
    // A later core replaces global_core in its constructor, so destroying an earlier core leaves
    // the later one registered.
    if (global_core == this)
        global_core = nullptr;
}

void CORE::set_key_state(KEY_STATE query)
{
    // An empty function falls back to the platform query, so key_state_ is never left empty and
    // key_down always has a target.
    key_state_ = query ? std::move(query) : KEY_STATE(OSW::key_down);
}

void CORE::set_message_key_state(KEY_STATE query)
{
    message_key_state_ = query ? std::move(query) : KEY_STATE(OSW::message_key_down);
}

void CORE::set_question(QUESTION question)
{
    // Unlike the key queries, an empty question is ignored and the current one kept, rather than
    // reset to the platform box.
    if (question)
        question_ = std::move(question);
}

void CORE::set_timer(USTIMER *timer)
{
    // Null restores the core's own timer, so timer_ is never null.
    timer_ = timer != nullptr ? timer : &own_timer_;
}

void CORE::set_min_window_size(int width, int height)
{
    // Kept so startup can apply the size once the window exists; with a window already open it
    // takes effect at once.
    min_width_ = width;
    min_height_ = height;
    if (window_ != nullptr)
        OSW::set_min_size(width, height);
}

// A folder setting still holding its "?" placeholder starts in COMDATA.
static void default_folder(char *setting, const char *folder)
{
    if (setting[0] == '?')
        std::snprintf(setting, KV_STRING_SIZE, "%s", folder);
}

bool CORE::startup(void *instance, int icon_id, const char *company, const char *product, const char *version,
                   uint32_t flags)
{
    // The current modes are saved before the denormal modes are ORed in, so shutdown can restore
    // exactly what the process had.
    if (float_modes::available()) {
        saved_mxcsr_ = float_modes::read();
        float_modes::write(saved_mxcsr_ | DENORMAL_MODES);
    }
    instance_ = instance;
    // Only the pointer is kept, so the caller's string must outlive the core. Null becomes empty,
    // so the title and banner never format a null pointer.
    version_ = version != nullptr ? version : "";
    folders_.fill(company, product);
    GLOBAL_SETTINGS &settings = global_settings();
    // debug_mode is passed by address, so later changes to that setting reach the status line
    // without another call.
    status_line_.set_log_file(std::string(folders_.COMDATA.data()) + folders_.product.data() + "_log.txt",
                              &settings.debug_mode);
    cursor_ = OSW::CURSOR::ARROW;
    flags_ = flags;
    status_line_.set_sound(OSW::beep);
    if ((flags & FLAG_BANNER) != 0)
        status_line_.banner(folders_.product.data(), version_);

    // Returning here leaves running_ at 0 and no window, so the destructor only logs and does not
    // call shutdown.
    if (!OSW::start(instance, folders_.product.data(), true, nullptr, nullptr))
        return false;
    // paint resets this arena after every frame, so allocations from it last one frame.
    workspace_ = std::make_unique<MRALLOC>(WORKSPACE_BYTES, "BV: Workspace");
    global_store().set_parent(this, true);

    // Holding Shift at start skips loading the saved settings, so the run uses defaults. Shift
    // held at shutdown likewise skips saving.
    if (!key_down(OSW::VK_SHIFT)) {
        log("BV: Reading %s_%s\n", folders_.product.data(), GLOBAL_SETTINGS_FILE);
        global_store().load(folders_.LOCDATA.data(), folders_.product.data(), GLOBAL_SETTINGS_FILE, 0);
    }
    // Applied after the load, so only folders still holding the placeholder, whether from the file
    // or by default, get COMDATA.
    default_folder(settings.load_directory, folders_.COMDATA.data());
    default_folder(settings.save_directory, folders_.COMDATA.data());
    default_folder(settings.export_directory, folders_.COMDATA.data());
    // Reset after every load, so a request to restore defaults applies only to the session that
    // sets it.
    settings.delete_attrs = false;

    OSW::set_option(OSW::OPTION_MENU_EXPECTED, (flags & FLAG_MENU) != 0 ? 1 : 0);
    OSW::set_option(OSW::OPTION_QUIET, 0);
    window_ = OSW::create_window(icon_id);
    if (window_ == nullptr) {
        system_error_box(nullptr);
        return false;
    }
    set_window_icon();
    OSW::close_on_termination_signals();
    if (min_width_ > 0 || min_height_ > 0)
        OSW::set_min_size(min_width_, min_height_);
    OSW::set_placement(settings.window_placement, -1, -1, -100000, -100000);
    OSW::keep_on_screen();
    char title[600];
    // snprintf truncates to the 600 bytes. Example: product "Scope" and version "2.1" give "Scope
    // V2.1 (x64)".
    std::snprintf(title, sizeof title, "%s V%s (x64)", folders_.product.data(), version_);
    title_ = title;
    OSW::set_title(title);
    if ((flags & FLAG_MENU) != 0)
        OSW::add_menu_command("&File", "Quit\tq", QUIT_COMMAND);
    OSW::set_handler(window_handler);

    // resize returns early without a status font, and it must build main_pane_ before the gradient
    // fill. If the surface cannot be made, the pane stays null and the fill is skipped.
    status_font_.set("Arial", FONT::BOLD, 12);
    resize();
    status_line_.clear_texts();
    if (main_pane_ != nullptr)
        fill_gradient(main_pane_, GRADIENT_TOP, GRADIENT_BOTTOM);
    paint();
    OSW::show_window();

    // running_ becomes 1 only after every earlier step has succeeded and the frame timer is armed.
    paint_nesting_ = 0;
    start_frame_timer();
    running_ = 1;
    return true;
}

// The icon resource of the original platform is, here, the SVG icon named after the product in
// the program's data folder. A missing icon leaves the toolkit's default.
void CORE::set_window_icon()
{
    std::string name = folders_.product.data();
    // Goes through unsigned char because std::tolower on a negative char is undefined. Example:
    // product "Scope" looks for scope.svg in ProgData.
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    OSW::set_icon((std::string(folders_.ProgData.data()) + name + ".svg").c_str());
}

// max_FPS that is not a positive number would make the period meaningless; it runs at the
// default 20 frames per second instead.
void CORE::start_frame_timer()
{
    double fps = global_settings().max_FPS;
    if (!(fps > 0.0) || !std::isfinite(fps))
        fps = 20.0;
    // Example: max_FPS 60 gives lround(16.67) = 17 ms; 400 gives 3 ms, raised to the 5 ms floor;
    // NaN, infinity, zero or a negative value give 50 ms.
    long period = std::lround(1000.0 / fps);
    timer_interval_ms_ = static_cast<int>(period < 5 ? 5 : period);
    OSW::set_timer(FRAME_TIMER_ID, timer_interval_ms_);
}

bool CORE::poll()
{
    // The count covers the pump, so a poll entered from a handler the pump dispatches sees a
    // nonzero count and does not shut down.
    ++poll_nesting_;
    const bool pumped = OSW::pump();
    if (pumped) {
        // Holding Shift and Control together forces a full redraw and paint on every poll.
        if (key_down(OSW::VK_SHIFT) && key_down(OSW::VK_CONTROL)) {
            redraw_all();
            paint();
        }
        processing_cycle();
        if (redraw_requests_ > 0) {
            // The count is cleared before redrawing, so requests raised during the redraw are kept
            // for the next poll.
            redraw_requests_ = 0;
            redraw_all();
            paint();
        }
    }
    --poll_nesting_;
    // The message stream has ended. Setting running_ to 0 makes the destructor only log instead of
    // shutting down.
    if (!pumped) {
        running_ = 0;
        return false;
    }
    // Once shut down the window is gone; the next pump reports the end of the stream.
    if (close_ != 0 && window_ != nullptr && may_shut_down_here())
        shutdown();
    return true;
}

// Only the outermost poll may destroy the instruments: a poll inside long work, a frame or a
// window message returns into code of the very objects the shutdown would free.
bool CORE::may_shut_down_here() const
{
    return poll_nesting_ == 0 && message_nesting_ == 0 && paint_nesting_ == 0 && work_depth_ == 0;
}

void CORE::begin_work(const char *what)
{
    // Only the outermost begin_work records its text, and a null text is stored as empty; nested
    // calls just deepen the count.
    if (work_depth_++ == 0)
        work_ = what != nullptr ? what : "";
}

void CORE::end_work()
{
    // Extra end_work calls are ignored, so the depth never goes below zero.
    if (work_depth_ > 0)
        --work_depth_;
}

void CORE::processing_cycle()
{
    update_mouse();
    // Instruments run in attach order: idle, then dispatch, then instrument_idle. next_ is read
    // after those calls, so an instrument must still be linked when they return.
    for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_) {
        instrument->idle();
        instrument->dispatch();
        instrument->instrument_idle();
    }
}

bool CORE::attach(INSTRUMENT *instrument)
{
    // A null instrument, one already attached, and one whose open fails are refused, so each
    // instrument sits in the list at most once.
    if (instrument == nullptr || instrument->attached_ != 0)
        return false;
    if (!instrument->open())
        return false;
    // Appended at the tail, so processing and frame order follow attach order.
    instrument->previous_ = tail_;
    instrument->next_ = nullptr;
    if (tail_ != nullptr)
        tail_->next_ = instrument;
    else
        head_ = instrument;
    tail_ = instrument;
    ++instrument_count_;
    instrument->attached_ = 1;
    // resize calls layout on every attached instrument again whenever the panes are rebuilt.
    instrument->layout();
    return true;
}

bool CORE::request_close(bool flag)
{
    // The first instrument whose may_close refuses vetoes the close, and the ones after it are not
    // asked.
    for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_)
        if (!instrument->may_close(flag))
            return false;
    // Only the flag is set here; poll carries out the shutdown once may_shut_down_here allows it.
    close_ = 1;
    if (work_depth_ > 0)
        show_alert_quiet("Closing when %s ends", work_);
    return true;
}

void CORE::activate_all(bool active)
{
    for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_)
        instrument->activate(active);
}

void CORE::delete_settings_files()
{
    const char *folder = folders_.LOCDATA.data();
    char pattern[FOLDERS::TEXT_SIZE + 8];
    // Example: product "Scope" gives "Scope*.ini", which matches "Scope.ini" and "Scope_x.ini".
    std::snprintf(pattern, sizeof pattern, "%s*.ini", folders_.product.data());
    DIR *directory = opendir(folder);
    if (directory == nullptr)
        return;
    while (dirent *entry = readdir(directory)) {
        if (fnmatch(pattern, entry->d_name, 0) != 0)
            continue;
        // The folder and name are joined with no separator, so LOCDATA must end in one.
        std::string path = std::string(folder) + entry->d_name;
        // Regular files are deleted, as are entries whose type readdir could not tell. Directories
        // and other types with a matching name are kept.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        log("BV: Deleting %s\n", path.c_str());
        // A failed unlink is not reported, and the scan goes on.
        unlink(path.c_str());
    }
    closedir(directory);
}

void CORE::save_or_restore_settings()
{
    GLOBAL_SETTINGS &settings = global_settings();
    // The placement is read back before saving, so the next startup's set_placement restores the
    // window where it was.
    OSW::get_placement(settings.window_placement, KV_STRING_SIZE);
    global_store().capture();
    const char *product = folders_.product.data();
    // With delete_attrs set, nothing is saved. The user is asked, with No as the default, and a
    // Yes removes every matching .ini file so the next run starts from defaults.
    if (!settings.delete_attrs) {
        log("BV: Writing %s_%s\n", product, GLOBAL_SETTINGS_FILE);
        global_store().save(folders_.LOCDATA.data(), product, GLOBAL_SETTINGS_FILE);
        return;
    }
    char caption[FOLDERS::TEXT_SIZE + 16];
    std::snprintf(caption, sizeof caption, "Exiting from %s", product);
    if (question(false, caption,
                 "Are you sure you want to restore all of %s's default settings and options, as well as all dialog "
                 "fields?  Any changes made will be lost.",
                 product))
        delete_settings_files();
}

void CORE::destroy_instruments()
{
    // Every instrument is closed before any is deleted, and the core then deletes them itself, so
    // attached instruments must have been allocated with new.
    for (INSTRUMENT *instrument = head_; instrument != nullptr; instrument = instrument->next_)
        instrument->close();
    focus_ = nullptr;
    while (head_ != nullptr) {
        INSTRUMENT *instrument = head_;
        head_ = instrument->next_;
        instrument->next_ = instrument->previous_ = nullptr;
        instrument->attached_ = 0;
        --instrument_count_;
        delete instrument;
    }
    tail_ = nullptr;
}

void CORE::shutdown()
{
    log("\n");
    log("BV: Shutting down\n");
    KORVEX_ASSERT_TEXT(window_ != nullptr, "hWnd != NULL");
    OSW::set_focus();
    // The frame timer stops before the instruments are freed, so no frame runs over them; settings
    // are saved while they still exist.
    OSW::kill_timer(FRAME_TIMER_ID);
    if (!key_down(OSW::VK_SHIFT))
        save_or_restore_settings();
    destroy_instruments();

    // The status pane, a sub-pane of the main pane, is freed first, then the main pane, then the
    // surface they came from.
    status_font_.release_all();
    free_pane(status_pane_);
    free_pane(main_pane_);
    status_pane_ = main_pane_ = nullptr;
    free_window(surface_);
    surface_ = nullptr;
    surface_width_ = surface_height_ = 0;
    OSW::destroy_window();
    window_ = nullptr;
    // paint, which resets the workspace, no longer runs because window_ is null.
    workspace_.reset();

    if (saved_mxcsr_ != NO_SAVED_MODES) {
        uint32_t current = float_modes::read();
        // The six exception flags are sticky status bits that ordinary arithmetic sets; only
        // a changed mode is worth a warning.
        if ((current & ~EXCEPTION_FLAGS) != ((saved_mxcsr_ | DENORMAL_MODES) & ~EXCEPTION_FLAGS))
            std::printf("WARNING: mxcsr was set to 0x%.04X | 0x8040 = 0x%.04X, now 0x%.04X\n", saved_mxcsr_,
                        saved_mxcsr_ | DENORMAL_MODES, current);
        // Example: saved 0x1F80 expects 0x9FC0; a current 0x9FC1 differs only in a flag bit and
        // gives no warning. Writing back the saved value and resetting the marker makes a second
        // shutdown or a later denormal_guard skip the modes.
        float_modes::write(saved_mxcsr_);
        saved_mxcsr_ = NO_SAVED_MODES;
    }
}

void CORE::denormal_guard()
{
    if (saved_mxcsr_ == NO_SAVED_MODES)
        return;
    // volatile keeps the product from being folded at compile time. A tenth of the smallest normal
    // double is a denormal, which flush-to-zero turns into 0, so a nonzero result means the modes
    // were cleared.
    volatile double smallest_normal = 2.2250738585072014e-308;
    if (smallest_normal * 0.1 == 0.0)
        return;
    std::printf("WARNING: Denormals not rounded to zero\n");
    // The saved modes plus the denormal modes are written back whole, so any other mode change
    // made since startup is undone too.
    float_modes::write(saved_mxcsr_ | DENORMAL_MODES);
}

}  // namespace BV
