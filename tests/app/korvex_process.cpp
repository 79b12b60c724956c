/*
 * Runs the korvex binary as a child with its own configuration and data folders and its standard
 * output and error in one file, and drives its X window with xdotool and XCB. wait_for_output
 * polls that file from a mark that moves past each match, so a chain of waits matches text in the
 * order it was printed. The window is found by pid once and cached for focus, type, key and click.
 * hold_shift leaves a background xdotool holding Shift until release_keys, which the destructor
 * calls before killing the child.
 */
#include "korvex_process.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

#include "tests/support/child_program.h"

using CLOCK = std::chrono::steady_clock;

KORVEX_PROCESS::KORVEX_PROCESS(std::string home)
    : home_(std::move(home)), config_(home_ + "/config"), data_(home_ + "/data"), output_path_(home_ + "/stdout.txt")
{
    std::filesystem::create_directories(config_);
    std::filesystem::create_directories(data_);
}

KORVEX_PROCESS::~KORVEX_PROCESS()
{
    release_keys();
    kill();
}

std::string KORVEX_PROCESS::binary()
{
    return std::string(KORVEX_BIN_DIR) + "/korvex";
}

std::string KORVEX_PROCESS::settings_file() const
{
    return config_ + "/Quendris/Korvex/Korvex_globals.ini";
}

bool KORVEX_PROCESS::start(const std::vector<std::string> &options)
{
    std::vector<std::string> arguments = {binary()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char *> argv = argv_of(arguments);
    // Each run resets the mark and forgets the previous run's window.
    mark_ = 0;
    window_.clear();
    // Emptied before the program starts, so that no wait can match what an earlier run printed.
    int out = open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return false;
    pid_ = fork();
    // The parent drops its descriptor; the child keeps its copy for the dup2 calls.
    if (pid_ != 0)
        close(out);
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        // The child gets SIGTERM if the test process dies, so no window outlives a crashed test.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        execv(argv[0], argv.data());
        // Reached only when execv fails; 127 is the status shells use for a command that cannot be
        // run.
        _exit(127);
    }
    return true;
}

std::string KORVEX_PROCESS::output() const
{
    std::ifstream in(output_path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool KORVEX_PROCESS::wait_for_output(const std::string &text, int timeout_ms, bool from_mark)
{
    auto end = CLOCK::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        std::string all = output();
        // With from_mark false the whole output is searched, for text that may precede the last
        // match; the mark still moves.
        size_t found = all.find(text, from_mark ? mark_ : 0);
        if (found != std::string::npos) {
            mark_ = found + text.size();
            return true;
        }
        if (CLOCK::now() > end)
            return false;
        // The whole file is read again on every 50 ms poll until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string KORVEX_PROCESS::window_id()
{
    if (window_.empty()) {
        std::string found;
        auto end = CLOCK::now() + std::chrono::seconds(20);
        // Searches for up to 20 seconds and keeps the first id listed. An empty result is not
        // cached, so the next call searches again and focus fails meanwhile.
        while (found.empty() && CLOCK::now() < end) {
            run_program({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, 5000, &found);
            if (found.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        window_ = found.substr(0, found.find('\n'));
    }
    return window_;
}

bool KORVEX_PROCESS::focus()
{
    return !window_id().empty() && run_program({"xdotool", "windowfocus", "--sync", window_}) == 0;
}

bool KORVEX_PROCESS::type(const std::string &text)
{
    return focus() && run_program({"xdotool", "type", "--delay", "30", text}) == 0;
}

bool KORVEX_PROCESS::key(const std::string &keys)
{
    return focus() && run_program({"xdotool", "key", "--delay", "50", keys}) == 0;
}

bool KORVEX_PROCESS::click(int x, int y)
{
    return focus() &&
           run_program({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "1"}) == 0;
}

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // Returns XCB_ATOM_NONE when the server gives no reply; xcb replies are malloc'd and freed
    // here.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

// The modifier bits the X server reports for the pointer (Shift is XCB_MOD_MASK_SHIFT); 0 when
// it cannot be asked.
uint16_t modifier_mask()
{
    // A new connection is opened on each call; xcb_disconnect is called even after an error, as
    // xcb requires.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    uint16_t mask = 0;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        if (xcb_query_pointer_reply_t *reply =
                xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr)) {
            mask = reply->mask;
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return mask;
}

} // namespace

bool KORVEX_PROCESS::hold_shift()
{
    release_keys();
    auto end = CLOCK::now() + std::chrono::seconds(30);
    while ((modifier_mask() & XCB_MOD_MASK_SHIFT) == 0) {
        // A holder that ended without holding the key (an X connection refused on a busy
        // server) is started again.
        int status = 0;
        // reap_program with a zero timeout only asks whether the holder has already ended.
        if (key_holder_ <= 0 || reap_program(key_holder_, 0, status))
            key_holder_ = start_program({"xdotool", "keydown", "Shift_L", "sleep", "600"});
        // Fails if the holder cannot start, or if the server still reports no Shift after 30
        // seconds.
        if (key_holder_ < 0 || CLOCK::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void KORVEX_PROCESS::release_keys()
{
    if (key_holder_ <= 0)
        return;
    // Whether the X server releases a client's keys when it goes depends on the focus.
    run_program({"xdotool", "keyup", "Shift_L"});
    stop_program(key_holder_);
    key_holder_ = -1;
    auto end = CLOCK::now() + std::chrono::seconds(20);
    // Waits up to 20 seconds for the server to report Shift up, and reports nothing if it does
    // not.
    while ((modifier_mask() & XCB_MOD_MASK_SHIFT) != 0 && CLOCK::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool KORVEX_PROCESS::close_window()
{
    if (!focus())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    // The WM_DELETE_WINDOW client message a window manager sends when a window is closed.
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    // window_ is the decimal id printed by xdotool; stoul would throw on anything else.
    event.window = static_cast<xcb_window_t>(std::stoul(window_));
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // A checked send, so that xcb_request_check returns any error the server reports.
    xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                    reinterpret_cast<const char *>(&event));
    xcb_generic_error_t *error = xcb_request_check(connection, sent);
    // The message also counts as undelivered if either atom failed to intern.
    bool delivered = error == nullptr && event.type != XCB_ATOM_NONE && event.data.data32[0] != XCB_ATOM_NONE;
    std::free(error);
    xcb_disconnect(connection);
    return delivered;
}

bool KORVEX_PROCESS::focus_dialog(const std::string &title)
{
    std::string found;
    auto end = CLOCK::now() + std::chrono::seconds(20);
    while (found.empty() && CLOCK::now() < end) {
        run_program({"xdotool", "search", "--onlyvisible", "--name", title}, 5000, &found);
        if (found.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (found.empty())
        return false;
    std::string dialog = found.substr(0, found.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // let the dialog settle
    // Without a window manager the focus goes where it is put; a modal dialog may not report
    // it back, so no --sync here.
    run_program({"xdotool", "windowfocus", dialog});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
}

bool KORVEX_PROCESS::answer_dialog(const std::string &title, const std::string &text)
{
    return focus_dialog(title) && run_program({"xdotool", "type", "--delay", "20", text}) == 0 &&
           run_program({"xdotool", "key", "Return"}) == 0;
}

int KORVEX_PROCESS::wait_exit(int timeout_ms)
{
    if (pid_ <= 0)
        return -1;
    int status = 0;
    // A timeout, a signal death or no child at all all return -1; otherwise the exit code is
    // returned.
    if (!reap_program(pid_, timeout_ms, status))
        return -1;
    // The pid is cleared so the later kill from the destructor does nothing.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KORVEX_PROCESS::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (!reap_program(pid_, 5000, status)) {
        ::kill(pid_, SIGKILL);
        reap_program(pid_, 5000, status);
    }
    pid_ = -1;
}
