// The console and log options in a real session against the simulator, on Qt's offscreen
// platform: "lines", "timestamps", "logtime" and "logsent", the Alt+T and Alt+X keys, and how
// the console view draws the times and the hex view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <thread>

#include "app/console_view.h"
#include "app/korvex.h"
#include "app/shared_fonts.h"
#include "tests/app/in_process_korvex.h"
#include "util/settings.h"
#include "util/timeutil.h"

namespace {

using CLOCK = std::chrono::steady_clock;

// The option store is filled once per process, as in the program: one application for the
// suite, with every option of this file given.
class SessionOptionsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session_ = new IN_PROCESS_KORVEX;
        std::string error;
        ASSERT_TRUE(session_->prepare("options", error)) << error;
        home_ = session_->home();
        // The options give a console of four lines ("-lines=4"), times shown in the console, and a
        // log that stamps each line and also records what was sent; the tests below check each of
        // these.
        ASSERT_TRUE(session_->start({"-file=" + home_ + "/session.log", "-lines=4", "-timestamps", "-logtime", "-logsent"},
                                    error))
            << error;
        core_ = &session_->core();
        app_ = &session_->app();
        // The connection is made over successive polls, so the core is polled every 10 ms until
        // the application is ready or 20 seconds pass; on failure the panel's connection message
        // is reported.
        auto end = CLOCK::now() + std::chrono::seconds(20);
        while (!app_->is_ready() && CLOCK::now() < end) {
            core_->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(app_->is_ready()) << app_->panel().connection_message();
    }

    // The session was made with new in SetUpTestSuite and is deleted once, after the last test of
    // the suite.
    static void TearDownTestSuite() { delete session_; }

    // The log is read whole on each call; a test takes a copy before it acts and then looks only
    // at the part past that copy's size, since the file only grows.
    static std::string log_text()
    {
        std::ifstream in(home_ + "/session.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Returns whether on_char took the key; lower and upper case are different keys here, such as
    // 't' and 'T' below.
    static bool press_alt(int key)
    {
        MSG msg;
        msg.kind = MSG_CHAR;
        msg.key = key;
        msg.alt = 1;
        return app_->on_char(msg);
    }

    static IN_PROCESS_KORVEX *session_;
    static std::string home_;
    static BV::CORE *core_;
    static KORVEX *app_;
};

IN_PROCESS_KORVEX *SessionOptionsTest::session_ = nullptr;
std::string SessionOptionsTest::home_;
BV::CORE *SessionOptionsTest::core_ = nullptr;
KORVEX *SessionOptionsTest::app_ = nullptr;

TEST_F(SessionOptionsTest, TheLogHoldsTheDialogueWithTimesAndWithoutTheOpcWait)
{
    // Left-over received lines are drained first so that they cannot land in the part of the log
    // these two commands add.
    app_->drain_received();
    std::string before = log_text();
    ASSERT_TRUE(app_->send_command("VOLT 5", 5000, true, true));
    ASSERT_TRUE(app_->send_command("VOLT?", 5000, true, true));
    std::string added = log_text().substr(before.size());
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
    // regex_match needs the whole added text to be exactly these three stamped lines, so any
    // "*OPC?" sent after a command, or its "1" answer, would fail the match.
    EXPECT_TRUE(std::regex_match(added, std::regex(stamp + "> VOLT 5\n" + stamp + "> VOLT\\?\n" + stamp + "[^\n]*5\n")))
        << added;
}

TEST_F(SessionOptionsTest, TheConsoleKeepsItsLimitWithTimesAndRawBytes)
{
    ASSERT_TRUE(app_->send_command("VOLT 2.5", 5000, true, true));
    ASSERT_TRUE(app_->send_command("VOLT?", 5000, true, true));
    ASSERT_TRUE(app_->send_command("*IDN?", 5000, true, true));
    // Five lines are made: "VOLT 2.5", "VOLT?", "2.5", "*IDN?" and the identification. With a
    // capacity of 4 the oldest, "VOLT 2.5", is dropped, so index 0 is "VOLT?".
    const LINE_RING &lines = app_->console().lines();
    ASSERT_EQ(lines.count(), 4);
    EXPECT_EQ(lines.capacity(), 4);
    EXPECT_EQ(lines.oldest(0), "\33&VOLT?\r\n");
    EXPECT_EQ(lines.oldest(1), "2.5\r\n");
    // Raw bytes are kept for received lines only; the sent "*IDN?" at index 2 has none.
    EXPECT_EQ(lines.raw(1), "2.5\r\n");
    EXPECT_EQ(lines.oldest(2), "\33&*IDN?\r\n");
    EXPECT_EQ(lines.raw(2), "");
    EXPECT_EQ(lines.newest(0).substr(0, 17), "QUENDRIS,KVX-100,");
    int64_t now_us = system_time_us();
    for (int i = 0; i < lines.count(); ++i) {
        EXPECT_LE(lines.time_us(i), now_us);
        EXPECT_GT(lines.time_us(i), now_us - 60'000'000);
    }
    EXPECT_LE(lines.time_us(0), lines.time_us(3));
    // The console shows times under this option, but the copied text carries none of them.
    std::string copied = app_->console().copy_text();
    EXPECT_EQ(copied.substr(0, 16), "\33&VOLT?\r\n2.5\r\n\33&");
    EXPECT_FALSE(std::regex_search(copied, std::regex(R"(\d\d:\d\d:\d\d\.\d{3})"))) << copied;
}

TEST_F(SessionOptionsTest, AltTAndAltXToggleTimesAndTheHexView)
{
    // The option shows them for this run and leaves the setting as it was.
    auto times_shown = [&] {
        // A toggle shows up only after a poll and a full redraw and paint, so each check runs
        // these first.
        core_->poll();
        core_->redraw_all();
        core_->paint();
        return app_->console_view().timestamps;
    };
    EXPECT_TRUE(times_shown());
    // "-timestamps" turns times on for this run only; the stored setting changes only with Alt+T.
    EXPECT_FALSE(global_settings().console_timestamps);
    EXPECT_TRUE(press_alt('t'));
    EXPECT_FALSE(times_shown());
    EXPECT_FALSE(global_settings().console_timestamps);
    EXPECT_TRUE(press_alt('T'));
    EXPECT_TRUE(times_shown());
    EXPECT_TRUE(global_settings().console_timestamps);
    EXPECT_FALSE(app_->console_view().hex_view());
    EXPECT_TRUE(press_alt('x'));
    EXPECT_TRUE(app_->console_view().hex_view());
    EXPECT_TRUE(press_alt('X'));
    EXPECT_FALSE(app_->console_view().hex_view());
}

// A log that can grow no more: its write fails, which the session shows once and survives.
// Logging stays off afterwards: the tests after this one do not log.
TEST_F(SessionOptionsTest, AFailedLogWriteIsShownOnceAndTheSessionGoesOn)
{
    app_->drain_received();
    // SIGXFSZ is ignored so that a write past the size limit fails with an error instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    // The limit equals the log's current size, so the next append fails; it is restored at once,
    // before any assertion can leave the test early.
    full.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(home_ + "/session.log"));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    bool sent = app_->send_command("VOLT 3", 5000, true, true) && app_->send_command("VOLT?", 5000, true, true);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_TRUE(sent);
    std::string message = "Writing the log file " + home_ + "/session.log failed: File too large; logging stopped";
    EXPECT_EQ(core_->status_line().alert_text(), message);
    int shown = 0;
    for (int i = 0; i < app_->console().lines().count(); ++i)
        shown += app_->console().lines().oldest(i) == "\33!" + message + "\r\n";
    EXPECT_EQ(shown, 1);
    // The newest line is the answer to "VOLT?", so the session went on after the failed write.
    EXPECT_EQ(app_->console().lines().newest(0), "3\r\n");
}

// Pixels of the console view drawn once.
std::vector<uint32_t> drawn(CONSOLE_VIEW &view, TERMINAL_CONSOLE &console, PANE *pane)
{
    // Draws once, then reads every pixel of the pane, multiplying each coordinate by the window's
    // scale.
    view.draw(console, shared_fonts().console, 30);
    std::vector<uint32_t> pixels;
    WINDOW *surface = pane->window;
    for (int y = 0; y < pane->height; ++y)
        for (int x = 0; x < pane->width; ++x)
            pixels.push_back(read_pixel(surface, static_cast<int32_t>(x * surface->scale),
                                        static_cast<int32_t>(y * surface->scale)));
    return pixels;
}

size_t count_of(const std::vector<uint32_t> &pixels, uint32_t colour)
{
    return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), colour));
}

TEST_F(SessionOptionsTest, TimesAndTheHexViewAreDrawnAndTheLineViewComesBackUnchanged)
{
    PANE *pane = new_window_pane(700, 300);
    ASSERT_NE(pane, nullptr);
    TERMINAL_CONSOLE console;
    console.set_capacity(100);
    for (int i = 0; i < 60; ++i)
        console.add_received_line("MEAS " + std::to_string(i), system_time_us(), "MEAS " + std::to_string(i) + "\r\n");
    CONSOLE_VIEW view;
    view.create_panes(pane, 0, 0, 699, 299, 8);
    view.place_scroll_bar(30);
    view.scroll_bar().set_flags(BV::VS_WHOLE_PANE | BV::VS_WHEEL_ALWAYS);
    // The view is scrolled 7 lines back, so the check after the hex view shows that the hex view
    // keeps the scroll position.
    console.scroll_offset = 7;

    std::vector<uint32_t> lines = drawn(view, console, pane);
    EXPECT_EQ(count_of(lines, CONSOLE_VIEW::TIME_COLOUR), 0u);
    view.timestamps = true;
    std::vector<uint32_t> timed = drawn(view, console, pane);
    EXPECT_GT(count_of(timed, CONSOLE_VIEW::TIME_COLOUR), 0u);
    view.timestamps = false;

    view.toggle_hex_view();
    std::vector<uint32_t> hex = drawn(view, console, pane);
    EXPECT_GT(count_of(hex, CONSOLE_VIEW::HEX_OFFSET_COLOUR), 0u);
    EXPECT_GT(count_of(hex, CONSOLE_VIEW::HEX_BYTES_COLOUR), 0u);
    EXPECT_EQ(console.scroll_offset, 7);
    view.toggle_hex_view();
    // After the hex view is switched off again, the pixels must match the first drawing exactly.
    EXPECT_EQ(drawn(view, console, pane), lines);
    view.free_panes();
    free_pane(pane);
}

} // namespace
