// KORVEX_PROCESS: the real korvex program as a child of a GUI test, on the test's X display
// (Xvfb), with its own settings and data folders, its standard output collected in a file, and
// xdotool to give it focus and type into it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class KORVEX_PROCESS {
public:
    // home: a private folder; the settings live in home/config, the session log in home/data.
    explicit KORVEX_PROCESS(std::string home);
    ~KORVEX_PROCESS();
    KORVEX_PROCESS(const KORVEX_PROCESS &) = delete;
    KORVEX_PROCESS &operator=(const KORVEX_PROCESS &) = delete;

    bool start(const std::vector<std::string> &options);
    // Waits until the standard output holds text (after the part already waited for when
    // from_mark); false after timeout_ms.
    bool wait_for_output(const std::string &text, int timeout_ms, bool from_mark = true);
    // Everything printed so far.
    std::string output() const;
    // Finds the main window and gives it the keyboard focus.
    bool focus();
    // The X window id of the main window (waiting up to 20 s for it to show); empty if none.
    std::string window_id();
    bool type(const std::string &text);
    bool key(const std::string &keys);
    // A left click at (x, y) of the main window's client area.
    bool click(int x, int y);
    // Asks the main window to close as a window manager does for its title bar's close
    // button: a WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol.
    bool close_window();
    // Holds Shift down (a test client keeps it pressed) until release_keys(); returns once the
    // X server reports it held.
    bool hold_shift();
    void release_keys();
    // Waits for a window of this title (a dialog), focuses it and types text and Return.
    bool answer_dialog(const std::string &title, const std::string &text);
    // Waits for a window of this title (a dialog) and gives it the focus, so that keys go to it.
    bool focus_dialog(const std::string &title);
    // Waits up to timeout_ms for the process to end by itself; its exit status or -1.
    int wait_exit(int timeout_ms);
    void kill();
    pid_t pid() const { return pid_; }
    const std::string &config_folder() const { return config_; }

    // The settings file the program reads and writes.
    std::string settings_file() const;

    static std::string binary();

private:
    std::string home_;
    std::string config_;
    std::string data_;
    std::string output_path_;
    std::string window_;
    size_t mark_ = 0;
    pid_t pid_ = -1;
    pid_t key_holder_ = -1;
};
