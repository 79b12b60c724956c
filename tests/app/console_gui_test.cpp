// The console's selection, plain copy and search through real mouse and key events (xdotool)
// on the real window under Xvfb: the application object runs in this process, so the
// clipboard it fills is read back through the same toolkit. The program runs in development
// mode, where an Esc that reaches the application closes the window: an Esc the search field
// or the selection keeps for itself must leave it open.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/console_view.h"
#include "app/korvex.h"
#include "app/shared_fonts.h"
#include "tests/support/child_program.h"
#include "util/apphelp.h"
#include "util/settings.h"

namespace {

using CLOCK = std::chrono::steady_clock;

// Appended to every console line. "beta-2.5V" holds a hyphen and a dot inside one word, which the
// double-click case relies on.
const char *const WORDS = " alpha beta-2.5V gamma";

// One application and one real window serve the whole suite. Each test refocuses the window,
// refills the console and puts a fresh mark in the clipboard.
class ConsoleGui : public testing::Test {
protected:
    // HOME and the XDG directories point into a fresh temporary directory, so settings written by
    // the program stay out of the user's own. The window is found by this process's pid, polling
    // the core in between so it can appear.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/korvex-console-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        setenv("HOME", pattern, 1);
        setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
        register_settings();
        core_ = new BV::CORE;
        ASSERT_TRUE(core_->startup(nullptr, 52, "Quendris", "Korvex", "1.41", 3));
        shared_fonts().size_all();
        // static keeps the strings alive for the whole suite, since argv holds only pointers into
        // them.
        static std::vector<std::string> options = {"korvex", "-dev", "-ports=/nonexistent",
                                                   "-xmlpath=" KORVEX_SOURCE_DIR "/data/"};
        std::vector<const char *> argv;
        for (const std::string &option : options)
            argv.push_back(option.c_str());
        app_ = new KORVEX(static_cast<int>(argv.size()), argv.data());
        ASSERT_TRUE(core_->attach(app_));
        std::string found;
        std::string pid = std::to_string(getpid());
        ASSERT_TRUE(wait_until([&] {
            core_->poll();
            run_program({"xdotool", "search", "--onlyvisible", "--pid", pid}, 10000, &found);
            return !found.empty();
        }));
        // The search can list several ids, one per line; the first is used.
        window_ = found.substr(0, found.find('\n'));
    }

    // Fonts are released before the core is deleted. Removal errors on the temporary directory are
    // ignored.
    static void TearDownTestSuite()
    {
        shared_fonts().release_all();
        delete core_;
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // Checks the condition every 10 ms and gives up after timeout_ms (20 s by default). It returns
    // true as soon as the condition holds.
    static bool wait_until(const std::function<bool()> &condition, int timeout_ms = 20000)
    {
        auto end = CLOCK::now() + std::chrono::milliseconds(timeout_ms);
        while (!condition()) {
            if (CLOCK::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void SetUp() override
    {
        ASSERT_TRUE(core_->running());
        ASSERT_EQ(run_program({"xdotool", "windowfocus", "--sync", window_}), 0);
        ASSERT_TRUE(pump_until([] { return OSW::window_active(); }));
        app_->clear_console();
        for (int i = 0; i < 40; ++i)
            app_->print("line %02d%s%s\n", i, WORDS, i % 10 == 5 ? " Marker" : "");
        // Two frames: the second reads its clicks in the lines the first drew.
        pump_frames(2);
        // A value unique to this test, so a copy that silently fails cannot be mistaken for text
        // left by an earlier test.
        clipboard_mark_ = "mark " + std::to_string(CLOCK::now().time_since_epoch().count());
        copy_to_clipboard(clipboard_mark_.c_str());
    }

    // Keys or a button still held from a failed test are released. An open search is closed with
    // Esc, and the next test's state is not left to chance.
    void TearDown() override
    {
        run_program({"xdotool", "keyup", "Control_L", "Shift_L"});
        run_program({"xdotool", "mouseup", "1"});
        CONSOLE_VIEW &view = app_->console_view();
        if (view.searching())
            xdotool({"key", "Escape"});
        pump_until([&] { return !view.searching(); });
        pump_frames(2);
    }

    // Drives frames while waiting, so events are handled and drawn. It fails, rather than hanging,
    // once the application stops running, for example after an Esc that reached it.
    bool pump_until(const std::function<bool()> &condition)
    {
        return wait_until([&] {
            core_->poll();
            core_->redraw_all();
            core_->paint();
            return !core_->running() || condition();
        }) && core_->running();
    }

    void pump_frames(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            core_->poll();
            core_->redraw_all();
            core_->paint();
        }
    }

    static void xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        ASSERT_EQ(run_program(arguments), 0);
    }

    // The window point of column `column` of the line drawn `row` lines above the newest,
    // inside the character cell to its right (or on its left edge).
    std::pair<int, int> point(int row, int column, bool inside = true)
    {
        // x is the drawn width of the line's first `column` characters, plus the timestamp width
        // when times are shown. y counts rows of em_height + 1 up from the bottom and takes a
        // cell's middle. With em_height 14 and a text height of 400, row 0 lies at 400 - 14 - 2 +
        // 7 = 391.
        CONSOLE_VIEW &view = app_->console_view();
        BV::FONT &font = shared_fonts().console;
        const LINE_RING &lines = app_->console().lines();
        std::string text(lines.newest(row).substr(0, static_cast<size_t>(column)));
        int x = static_cast<int>(std::round(measure_text(font, text.c_str()))) + (inside ? 2 : 0);
        if (view.timestamps)
            x += static_cast<int>(std::round(measure_text(font, "00:00:00.000 ")));
        int y = view.text()->height - font.em_height() - 2 - row * (font.em_height() + 1) + font.em_height() / 2;
        return {view.text()->x1 + x, view.text()->y1 + y};
    }

    // xdotool arguments for a move relative to the window's own origin.
    std::vector<std::string> move_to(std::pair<int, int> at)
    {
        return {"mousemove", "--window", window_, std::to_string(at.first), std::to_string(at.second)};
    }

    std::string selected() { return app_->console_view().selection().text(app_->console().lines()); }

    // The clipboard is read repeatedly while frames run, since filling it may take event-loop
    // turns; at most 65536 bytes are read.
    bool clipboard_holds(const std::string &text)
    {
        return pump_until([&] {
            std::unique_ptr<char[]> pasted = paste_from_clipboard(65536);
            return pasted != nullptr && text == pasted.get();
        });
    }

    static std::string home_;
    static std::string window_;
    static BV::CORE *core_;
    static KORVEX *app_;
    std::string clipboard_mark_;
};

std::string ConsoleGui::home_;
std::string ConsoleGui::window_;
BV::CORE *ConsoleGui::core_ = nullptr;
KORVEX *ConsoleGui::app_ = nullptr;

TEST_F(ConsoleGui, ADragSelectsAcrossLinesAndCtrlCCopiesPlainTextThatSurvivesNewLines)
{
    std::vector<std::string> drag = move_to(point(1, 3));
    drag.push_back("mousedown");
    drag.push_back("1");
    for (const std::string &part : move_to(point(0, 10, false)))
        drag.push_back(part);
    drag.insert(drag.end(), {"sleep", "0.2", "mouseup", "1"});
    // The frames see the press, the held button at its new place and the release.
    std::thread pumper([&] { xdotool(drag); });
    bool selected_both = pump_until([&] { return selected() == "e 38 alpha beta-2.5V gamma\nline 39 al"; });
    pumper.join();
    ASSERT_TRUE(selected_both) << selected();
    // The button must be up before lines are printed, or the drag could still move the selection.
    ASSERT_TRUE(pump_until([&] { return !core_->mouse().left; }));

    // New lines push the selected ones up: the selection stays on their text.
    app_->print("\33!red line\n");
    app_->print("last line\n");
    pump_frames(2);
    EXPECT_EQ(selected(), "e 38 alpha beta-2.5V gamma\nline 39 al");

    // With a selection, Ctrl+C copies it rather than the entry field's text.
    xdotool({"key", "ctrl+c"});
    EXPECT_TRUE(clipboard_holds("e 38 alpha beta-2.5V gamma\nline 39 al"));
    EXPECT_EQ(core_->status_line().status_text(), "Selection copied to clipboard");
}

TEST_F(ConsoleGui, DoubleClickSelectsAWordAndTripleClickALineCtrlShiftCCopiesIt)
{
    struct CASE {
        int clicks;
        const char *expected;
    };
    for (CASE c : {CASE{2, "beta-2.5V"}, CASE{3, "line 37 alpha beta-2.5V gamma"}}) {
        SCOPED_TRACE(c.clicks);
        // A click elsewhere first: the clicks below start a count of their own.
        std::vector<std::string> elsewhere = move_to(point(6, 0));
        elsewhere.insert(elsewhere.end(), {"click", "1"});
        xdotool(elsewhere);
        ASSERT_TRUE(pump_until([&] { return app_->console_view().selection().empty(); }));
        std::vector<std::string> clicks = move_to(point(2, 15));
        // The 60 ms gap keeps the clicks within one multi-click.
        clicks.insert(clicks.end(), {"click", "--repeat", std::to_string(c.clicks), "--delay", "60", "1"});
        xdotool(clicks);
        ASSERT_TRUE(pump_until([&] { return selected() == c.expected; })) << selected();
        xdotool({"key", "ctrl+shift+c"});
        EXPECT_TRUE(clipboard_holds(c.expected));
        xdotool({"key", "Escape"});
        ASSERT_TRUE(pump_until([&] { return app_->console_view().selection().empty(); }));
    }
}

// point adds the timestamp width while times are shown. The copy must hold the word alone.
TEST_F(ConsoleGui, WithTimesShownClicksSelectTheTextAfterTheTimeAndCopyLeavesTheTimeOut)
{
    CONSOLE_VIEW &view = app_->console_view();
    xdotool({"key", "alt+t"});
    ASSERT_TRUE(pump_until([&] { return view.timestamps; }));
    pump_frames(2);
    std::vector<std::string> clicks = move_to(point(2, 15));
    clicks.insert(clicks.end(), {"click", "--repeat", "2", "--delay", "60", "1"});
    xdotool(clicks);
    bool selected_word = pump_until([&] { return selected() == "beta-2.5V"; });
    std::string seen = selected();
    if (selected_word) {
        xdotool({"key", "ctrl+c"});
        EXPECT_TRUE(clipboard_holds("beta-2.5V"));
    }
    // Esc and Alt+T run before the final check, so a failure does not leave times shown for later
    // tests.
    xdotool({"key", "Escape"});
    xdotool({"key", "alt+t"});
    ASSERT_TRUE(pump_until([&] { return !view.timestamps && view.selection().empty(); }));
    EXPECT_TRUE(selected_word) << seen;
}

TEST_F(ConsoleGui, ClickInTheEntryFieldClearsTheSelectionAndItsCtrlCWorksAsBefore)
{
    xdotool(move_to(point(0, 2)));
    xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(pump_until([&] { return selected() == "line"; })) << selected();
    PANE *view = app_->console_view().frame();
    // The point 20 pixels below the console pane is taken to be the entry field.
    int entry_y = view->y2 + 20;
    xdotool({"mousemove", "--window", window_, "40", std::to_string(entry_y), "click", "1"});
    ASSERT_TRUE(pump_until([&] { return app_->console_view().selection().empty(); }));
    xdotool({"type", "*IDN?"});
    xdotool({"key", "ctrl+c"});
    EXPECT_TRUE(clipboard_holds("*IDN?"));
    EXPECT_EQ(core_->status_line().status_text(), "Text copied to clipboard");
    // Clears the typed "*IDN?" from the entry field.
    xdotool({"key", "ctrl+a", "BackSpace"});
}

// Lower-case "marker" matches "Marker" at column 30. F3 steps older (35, 25, 15, 5), the step past
// the oldest reports no further match, and Shift+F3 then returns to 15.
TEST_F(ConsoleGui, SearchFindsOlderAndNewerMatchesIgnoringCaseAndEscClosesItOnly)
{
    CONSOLE_VIEW &view = app_->console_view();
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(pump_until([&] { return view.searching() && core_->focus() == &view.search_field(); }));
    xdotool({"type", "marker"});
    xdotool({"key", "Return"});
    // The newest "Marker" line is line 35; F3 goes to older ones, Shift+F3 back.
    const LINE_RING &lines = app_->console().lines();
    auto matched = [&](int index) {
        return view.match().found() && view.match().line == lines.number(index) && view.match().column == 30;
    };
    ASSERT_TRUE(pump_until([&] { return matched(35); }));
    for (int expected : {25, 15, 5}) {
        xdotool({"key", "F3"});
        ASSERT_TRUE(pump_until([&] { return matched(expected); })) << expected;
    }
    // The oldest match is in view now.
    EXPECT_GE(app_->console().scroll_offset, 1);
    xdotool({"key", "F3"});
    EXPECT_TRUE(pump_until([&] { return core_->status_line().status_text() == "No further match for \"marker\""; }));
    xdotool({"key", "shift+F3"});
    ASSERT_TRUE(pump_until([&] { return matched(15); }));

    xdotool({"key", "Escape"});
    ASSERT_TRUE(pump_until([&] { return !view.searching() && core_->focus() != &view.search_field(); }));
    // Frames run after the Esc, so one that leaked to the application would have time to close it.
    pump_frames(5);
    EXPECT_TRUE(core_->running()) << "the Esc reached the application";
    EXPECT_FALSE(view.match().found());
}

// Keys typed at once after Ctrl+F, before a frame has placed and focused the search field,
// are its text too, not the entry field's.
TEST_F(ConsoleGui, WhatIsTypedRightAfterCtrlFIsSearchedFor)
{
    CONSOLE_VIEW &view = app_->console_view();
    // --delay 0 sends every key at once, before any frame has run.
    xdotool({"key", "--delay", "0", "ctrl+f", "m", "a", "r", "k", "e", "r", "Return"});
    const LINE_RING &lines = app_->console().lines();
    EXPECT_TRUE(pump_until([&] { return view.match().found() && view.match().line == lines.number(35); }))
        << view.search_field().text_buffer();
    EXPECT_EQ(std::string(view.search_field().text_buffer()), "marker");
    EXPECT_EQ(std::string(app_->entry().text_buffer()), "");
}

TEST_F(ConsoleGui, ACapitalInTheSearchTextMakesItMatchCase)
{
    CONSOLE_VIEW &view = app_->console_view();
    app_->print("line 40 marker in lower case\n");
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(pump_until([&] { return view.searching() && core_->focus() == &view.search_field(); }));
    xdotool({"type", "Marker"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(pump_until([&] { return view.match().found(); }));
    EXPECT_EQ(view.match().line, app_->console().lines().number(35));
}

} // namespace
