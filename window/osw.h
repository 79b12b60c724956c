// OSW: the window layer. It owns the one main window of the process, pumps the platform's
// event queue for the main loop, keeps the window placement as a line of text and hands every
// window message (osw_messages.h) to one message handler. Nothing above this layer sees the
// toolkit: handles are opaque and all input arrives as window messages.
//
// Everything here runs on the main thread only. The descriptor readers and the message handler
// are called from inside pump() (and from calls that deliver messages synchronously, such as
// destroy_window()).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "window/osw_messages.h"

namespace OSW {

class MAIN_WINDOW;
using WINDOW_HANDLE = MAIN_WINDOW *;

// Receives every window message after this layer; its result is the message's result.
using MESSAGE_HANDLER = intptr_t (*)(WINDOW_HANDLE window, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);
using END_CALLBACK = void (*)(void *argument);
// Called on the main thread when a watched descriptor is readable. It must consume what is
// waiting; a non-zero result is delivered to the handler as WM_DEVICECHANGE with that wparam.
using DESCRIPTOR_READER = uint32_t (*)(int fd, void *argument);

// Option indices of set_option()/option().
enum OPTION : int {
    OPTION_RESIZABLE = 0,      // default 1: sizing border and maximise box
    OPTION_SUPPRESS_ALT = 1,   // default 1: Alt key messages carry key code 0
    OPTION_TOPMOST = 2,        // default 0: keep the window above all others
    OPTION_UNUSED = 3,         // default 0
    OPTION_QUIET = 4,          // default 1: no "OSW: " lines
    OPTION_BORDERLESS = 5,     // default 0: no frame; placement without frame correction
    OPTION_MENU_EXPECTED = 6,  // default 1: client top lowered by a menu bar while none exists
    OPTION_COUNT = 7,
};

// The platform's cursors; the framework compares them by value.
enum class CURSOR : int { ARROW, WAIT, SIZE_WE, SIZE_NS, CROSS };

// Rectangles in screen coordinates. RECT is inclusive; AREA is origin and size.
struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct AREA {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

constexpr int PLACEMENT_TEXT_SIZE = 512;
constexpr int NAME_SIZE = 512;

// --- life of the layer and the window ---
// Starts the layer (and the toolkit's application object when none exists yet). The instance
// handle is kept for the caller and has no meaning here. There is no single-instance check on
// this platform: no_instance_check is accepted for the caller's sake and ignored.
bool start(void *instance, const char *name, bool no_instance_check, END_CALLBACK end_callback,
           void *callback_argument);
int32_t set_option(int index, int32_t value);  // returns the previous value
int32_t option(int index);
// Creates the main window (hidden until show_window()); null when one exists or it fails.
WINDOW_HANDLE create_window(int icon_id);
void destroy_window();
WINDOW_HANDLE window_handle();  // null when there is no main window
MESSAGE_HANDLER set_handler(MESSAGE_HANDLER handler);  // returns the previous handler
// What the platform does for a message nobody answered (result 0 here).
intptr_t default_handler(WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Dispatches everything waiting; false once the message stream has ended.
bool pump();

bool app_active();
bool window_active();
bool minimised();

// --- geometry and placement ---
RECT client_rect();    // screen coordinates, inclusive
AREA client_area();    // screen position and size of the client area
void client_size(int &width, int &height);
AREA window_area();    // the whole window, frame included
// Writes the placement text into text (PLACEMENT_TEXT_SIZE bytes); false without a window.
bool get_placement(char *text, int size = PLACEMENT_TEXT_SIZE);
// width/height > 0 give the client area that size; left/top > -100000 override the text.
bool set_placement(const char *text, int width, int height, int left, int top);
// Brings a window whose placement lies off every screen (a monitor unplugged, a smaller
// screen) back into the available area of the nearest screen, shrinking it where needed.
void keep_on_screen();

// --- window chrome ---
void set_title(const char *title);
// Gives the window (and every later one) the icon drawn from an SVG file; false when the file
// cannot be read as an image.
bool set_icon(const char *svg_path);
void show_window();
void set_focus();
void set_min_size(int width, int height);  // minimum client size
// Adds an item to a menu of the menu bar (creating both as needed); choosing it sends
// WM_COMMAND with the id. Captions use '&' for the mnemonic and "\t" before a shortcut text.
bool add_menu_command(const char *menu_caption, const char *item_caption, int command_id);
bool has_menu();

// --- timers, cursors, input state ---
// A periodic WM_TIMER with wparam = id; setting an existing id restarts it.
bool set_timer(int id, int interval_ms);
void kill_timer(int id);
CURSOR set_cursor(CURSOR cursor);  // returns the previous cursor
CURSOR cursor();
// Whether a key (VK_SHIFT, VK_CONTROL, VK_MENU) or mouse button (VK_LBUTTON, VK_MBUTTON,
// VK_RBUTTON) is held down now, asked of the display server.
bool key_down(int virtual_key);
// Whether a modifier key (VK_SHIFT, VK_CONTROL, VK_MENU) was held down when the input event
// being handled, or the last one handled, was made; false before the first input event.
// Events wait in the queue until the next pump(), and a key typed quickly after a modifier
// changed must keep the modifiers it was typed with, which key_down() no longer knows.
bool message_key_down(int virtual_key);
void cursor_position(int &x, int &y);  // screen coordinates

// --- descriptors (device monitors) ---
bool watch_descriptor(int fd, DESCRIPTOR_READER reader, void *argument);
void unwatch_descriptor(int fd);
// SIGTERM, SIGINT and SIGHUP then reach the message handler as a close of the window; a
// second signal ends the process at once. False when the signals cannot be watched.
bool close_on_termination_signals();

// --- boxes and dialogs (modal, over the main window) ---
// Prints the text (unless quiet) and shows it with an OK button; "OSW Error" when caption is
// null. Returns 1 (OK).
int error_box(const char *caption, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Yes/No question; true on Yes. default_yes chooses the default button.
bool question_box(const char *caption, const char *text, bool default_yes);
// A modal list choice: title, a label, a combo box of items, an accept and a cancel button.
// Returns the chosen index, or -1 when cancelled or when there are no items.
int choice_dialog(const char *title, const char *label, const char *const *items, int count,
                  int selected, const char *accept_caption, const char *cancel_caption);
// One drop-down list of a form dialog: its label, its items and the selected item (in and out).
struct FORM_FIELD {
    std::string label;
    std::vector<std::string> items;
    int selected = 0;
};
// Called when the user picks another item of the first field; it may select other items of
// the other fields (their items stay as they are).
using FORM_FOLLOWER = std::function<void(std::vector<FORM_FIELD> &fields)>;
// A modal form of drop-down lists, one labelled row each, with an accept and a cancel button
// (accept is the default). True when accepted: the fields then hold the choices. False when
// cancelled or when the first field has no items. Without a display it accepts at once.
bool form_dialog(const char *title, std::vector<FORM_FIELD> &fields, const FORM_FOLLOWER &follow,
                 const char *accept_caption, const char *cancel_caption);
void beep();

// --- screen ---
double device_pixel_ratio();  // of the main window's screen (of the primary screen without one)
double logical_dpi();         // horizontal, of the same screen

}  // namespace OSW
