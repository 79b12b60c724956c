// The real window under Xvfb: it opens, takes a key and a click from xdotool, and closes when
// Escape asks it to.
#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "window/gdifx.h"
#include "window/main_window.h"

// Declared here so posix_spawnp can pass the test's own environment to xdotool, which is how
// xdotool reaches the same X display as the window.
extern char **environ;

namespace {

// One message as the handler saw it, kept so the test can check what arrived after the event loop
// ends.
struct MESSAGE {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// Holds every message in arrival order except paints and mouse moves, which the handler answers
// and returns from before recording.
std::vector<MESSAGE> received;
PANE *surface = nullptr;

// Escape destroys the window but then falls through to the recording below, so the Escape key-down
// is kept too.
intptr_t handler(OSW::WINDOW_HANDLE window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case OSW::WM_PAINT:
        // The check matters because the surface is freed and set back to null at the end of the
        // test.
        if (surface != nullptr)
            present(surface, window);
        return 0;
    case OSW::WM_MOUSEMOVE:
        return 0;
    case OSW::WM_KEYDOWN:
        if (wparam == static_cast<uintptr_t>(OSW::VK_ESCAPE))
            OSW::destroy_window();
        break;
    default:
        break;
    }
    received.push_back({message, wparam, lparam});
    return 0;
}

bool has(uint32_t message, uintptr_t wparam)
{
    for (const MESSAGE &m : received)
        if (m.message == message && m.wparam == wparam)
            return true;
    return false;
}

// The pointer points into received and stays valid only while nothing more is pushed onto it.
const MESSAGE *first(uint32_t message)
{
    for (const MESSAGE &m : received)
        if (m.message == message)
            return &m;
    return nullptr;
}

TEST(WindowUnderX, TakesKeyAndClickFromXdotoolAndCloses)
{
    ASSERT_TRUE(OSW::start(nullptr, "Korvex window test", true, nullptr, nullptr));
    OSW::WINDOW_HANDLE window = OSW::create_window(52);
    ASSERT_NE(window, nullptr);
    OSW::set_handler(handler);
    surface = new_window_pane(400, 300);
    fill_gradient(surface, 0xFF050714, 0xFF8F9EE4);
    ASSERT_TRUE(OSW::set_placement("0x0, 1, (-1,-1), (-1,-1), (50,60,450,360)", 400, 300, -100000, -100000));
    OSW::show_window();
    // A few pumps let the window be shown before xdotool looks for it by id.
    for (int i = 0; i < 20; ++i)
        OSW::pump();

    // xdotool takes the window id as a decimal number.
    const std::string id = std::to_string(window->winId());
    // One xdotool run: focus the window and wait for it, type a, move to (100,80) inside the
    // window, left-click, pause 0.2 s, then press Escape, which should end the event loop.
    const char *argv[] = {"xdotool", "windowfocus", "--sync", id.c_str(), "key", "a",
                          "mousemove", "--window", id.c_str(), "100", "80", "click", "1",
                          "sleep", "0.2", "key", "Escape", nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawnp(&child, "xdotool", nullptr, nullptr, const_cast<char **>(argv), environ), 0);
    bool running = true;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool pumping = true;
    // Both must finish: xdotool exiting, and pump returning false once Escape has destroyed the
    // window. The 30 s deadline bounds a hung run.
    while ((running || pumping) && std::chrono::steady_clock::now() < deadline) {
        if (pumping)
            pumping = OSW::pump();  // false once the window is gone
        if (running && waitpid(child, &status, WNOHANG) == child)
            running = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // On timeout the child is killed and reaped so no xdotool process outlives the test.
    if (running) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_FALSE(running) << "xdotool did not finish";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(OSW::window_handle(), nullptr) << "Escape did not close the window";
    EXPECT_FALSE(OSW::pump());
    // The key-down carries the upper-case key code and the character message the typed lower-case
    // letter.
    EXPECT_TRUE(has(OSW::WM_KEYDOWN, 'A'));
    EXPECT_TRUE(has(OSW::WM_CHAR, 'a'));
    const MESSAGE *click = first(OSW::WM_LBUTTONDOWN);
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(OSW::signed_low(click->lparam), 100);
    EXPECT_EQ(OSW::signed_high(click->lparam), 80);
    EXPECT_NE(first(OSW::WM_LBUTTONUP), nullptr);
    EXPECT_TRUE(has(OSW::WM_ACTIVATE, OSW::WA_ACTIVE));
    EXPECT_TRUE(has(OSW::WM_DESTROY, 0));
    free_pane(surface);
    surface = nullptr;
}

}  // namespace
