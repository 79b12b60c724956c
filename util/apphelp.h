// Thin helpers over platform services: the file-open dialog, window centring, the text
// clipboard, starting another program and naming a thread. They keep no state and report no
// errors to the user: the result tells the caller, who decides what to show.
//
// The dialog, clipboard and window functions are in library korvex_util_qt (the toolkit's
// platform file), need the toolkit's application object and run on the main thread. A window
// is passed as the toolkit's top-level widget (a QWidget, as void * so that callers need no
// toolkit header); null means the application's main window.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Capacity of the dialog's path buffer (at most 259 characters).
constexpr int FILE_PATH_SIZE = 260;

// --- pure placement arithmetic (korvex_util) ---
struct SCREEN_AREA {
    int left = 0, top = 0, width = 0, height = 0;
};
struct SCREEN_POINT {
    int x = 0, y = 0;
};
// Top-left corner that centres a width x height window over the reference area, kept on the
// virtual screen (the bounding area of all monitors).
SCREEN_POINT centered_position(int width, int height, const SCREEN_AREA &reference,
                               const SCREEN_AREA &virtual_screen);

// --- toolkit parts (korvex_util_qt) ---
// Called once the dialog is set up, before it shows; the default centres it over its owner.
using FILE_DIALOG_HOOK = void (*)(void *dialog, void *owner);
void centering_hook(void *dialog, void *owner);

// Shows the open dialog titled title, starting at path's file (or empty) in initial_folder
// (null: the current folder). filters is a list of pairs "text\0pattern;pattern\0" ended by
// an empty text; patterns match without regard to letter case. The chosen file need not
// exist, its folder must. On a choice path (FILE_PATH_SIZE bytes) receives it, *filter_index
// (when given) the filter's number counting from 1, and the result is true; a cancelled
// dialog (or a choice longer than the buffer) leaves path alone and returns false.
bool open_file_dialog(void *owner, char *path, const char *title, const char *filters,
                      const char *initial_folder = nullptr, FILE_DIALOG_HOOK hook = nullptr,
                      int *filter_index = nullptr);

// Moves window (keeping its size) to the centre of reference, or of the primary screen when
// reference is null; true when the window was moved.
bool center_window(void *window, void *reference);

// Puts text on the clipboard as plain text; false when the clipboard cannot be had.
bool copy_to_clipboard(const char *text);
// The clipboard's text cut to capacity - 1 bytes at a character boundary, or null when there
// is none, it is empty or not even its first character fits.
std::unique_ptr<char[]> paste_from_clipboard(int capacity);

// --- process and threads (korvex_util) ---
enum class PROCESS_WAIT { NO, UNTIL_EXIT };
// Prints "Exec(%s)\n" with the command line and starts arguments[0] (looked up in PATH) with
// the arguments, never through a shell. With UNTIL_EXIT it waits for the program to end;
// otherwise the program is reaped in the background. *error_code (when given) receives 0 or
// the errno of the failed start. True when the program was started.
bool start_process(const std::vector<std::string> &arguments,
                   PROCESS_WAIT wait = PROCESS_WAIT::NO, int *error_code = nullptr);

// Names a thread for debuggers and ps (at most 15 characters are kept); thread_id -1 is the
// calling thread, otherwise a thread id (gettid) of this process.
void name_thread(const char *name, long thread_id = -1);
