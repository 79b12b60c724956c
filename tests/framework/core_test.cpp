/*
 * Tests the CORE's lifecycle and its handling of window messages through the CoreTest fixture. The
 * fixture supplies start(), end_core() and make_core(), a controllable timer, a set of held keys,
 * scripted answers to questions, and the output captured at startup and shutdown. Settings are
 * written at shutdown and read at the next start, unless Shift is held. Frames are paced and
 * reentrancy is guarded, a close waits for long work and nested polls to end, and keys and mouse
 * input become queued MSGs. The status line shows messages by level and is drawn at the bottom of
 * the window. global_settings() persists between CORE instances, so tests reset the values they
 * change.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "framework/BV_core.h"
#include "framework/BV_utils.h"
#include "framework/float_modes.h"
#include "tests/framework/framework_fixture.h"
#include "util/settings.h"
#include "window/draw.h"

using framework_test::CoreTest;
using framework_test::TEST_INSTRUMENT;

namespace {

// stat succeeds for directories as well as files, so this also checks the data folders.
bool file_exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// FLAG_BANNER makes startup print the banner line. The two data folders come from the XDG
// variables and are created at start. ProgData is AppExe plus a relative share path. The timer
// interval is 1000 / max_FPS, so 20 fps gives 50 ms. The status line is 1.5 em high, using integer
// division.
TEST_F(CoreTest, StartsWithItsIdentityAndFolders)
{
    ASSERT_TRUE(start(BV::CORE::FLAG_BANNER));
    EXPECT_EQ(BV::global_core, core.get());
    EXPECT_STREQ(core->title(), "Korvex V1.41 (x64)");
    EXPECT_STREQ(core->folders().LOCDATA.data(),
                 (std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quendris/Korvex/").c_str());
    EXPECT_STREQ(core->folders().COMDATA.data(),
                 (std::string(std::getenv("XDG_DATA_HOME")) + "/Quendris/Korvex/").c_str());
    EXPECT_TRUE(file_exists(core->folders().LOCDATA.data()));
    EXPECT_TRUE(file_exists(core->folders().COMDATA.data()));
    EXPECT_EQ(std::string(core->folders().ProgData.data()),
              std::string(core->folders().AppExe.data()) + "../share/korvex/");
    EXPECT_EQ(core->timer_interval_ms(), 50);  // max_FPS 20
    EXPECT_EQ(core->status_line_height(), 3 * core->status_font().em_height() / 2);
    EXPECT_NE(startup_output.find("-------------------------------------------------------\nKorvex V1.41 (x64), "
                                  "session time "),
              std::string::npos)
        << startup_output;
    EXPECT_NE(startup_output.find("BV: Reading Korvex_globals.ini\n"), std::string::npos);
    EXPECT_NE(std::string(global_settings().load_directory).front(), '?');
    EXPECT_STREQ(global_settings().save_directory, core->folders().COMDATA.data());
}

// Attaching opens and lays out the instrument once each, and end_core destroys it along with the
// CORE. Values set before the second start are overwritten by the file: max_FPS comes back as 40,
// so the interval is 1000 / 40 = 25 ms.
TEST_F(CoreTest, SettingsWrittenAtShutdownAreReadAtTheNextStart)
{
    ASSERT_TRUE(start());
    bool destroyed = false;
    auto *instrument = new TEST_INSTRUMENT("Test", &destroyed);
    ASSERT_TRUE(core->attach(instrument));
    EXPECT_EQ(instrument->opens, 1);
    EXPECT_EQ(instrument->layouts, 1);
    global_settings().max_FPS = 40;
    std::snprintf(global_settings().term_last_input_line, KV_STRING_SIZE, "MEAS:VOLT?");
    global_settings().delete_attrs = false;
    end_core();
    EXPECT_TRUE(destroyed);
    EXPECT_NE(shutdown_output.find("\nBV: Shutting down\nBV: Writing Korvex_globals.ini\n"), std::string::npos)
        << shutdown_output;
    EXPECT_NE(shutdown_output.find("BV: Workspace usage "), std::string::npos);
    EXPECT_NE(shutdown_output.find("BV: Destroyed\n"), std::string::npos);
    ASSERT_TRUE(file_exists(settings_path()));

    global_settings().max_FPS = 20;
    std::snprintf(global_settings().term_last_input_line, KV_STRING_SIZE, "*IDN?");
    make_core();
    ASSERT_TRUE(start());
    EXPECT_EQ(global_settings().max_FPS, 40);
    EXPECT_STREQ(global_settings().term_last_input_line, "MEAS:VOLT?");
    EXPECT_EQ(core->timer_interval_ms(), 25);
    // Put back so later tests start from the built-in rate.
    global_settings().max_FPS = 20;
}

// With Shift held at start the file is not read and the built-in 20 fps applies. Shift is still
// held at exit, so the file keeps its 1000. A plain restart reads 1000 fps and yields a 5 ms
// interval, not 1 ms, so very high rates are limited.
TEST_F(CoreTest, ShiftHeldAtStartRunsOnTheBuiltInValues)
{
    ASSERT_TRUE(start());
    global_settings().max_FPS = 1000;
    end_core();  // the file now says 1000
    global_settings().max_FPS = 20;

    make_core();
    keys = {OSW::VK_SHIFT};  // held at start and at exit
    ASSERT_TRUE(start());
    EXPECT_EQ(startup_output.find("BV: Reading"), std::string::npos);
    EXPECT_EQ(global_settings().max_FPS, 20);
    EXPECT_EQ(core->timer_interval_ms(), 50);
    end_core();
    keys.clear();

    make_core();
    ASSERT_TRUE(start());
    EXPECT_EQ(global_settings().max_FPS, 1000);  // the file was only skipped
    EXPECT_EQ(core->timer_interval_ms(), 5);
    global_settings().max_FPS = 20;
}

// The settings file is removed first, so its absence afterwards shows nothing was written at exit.
// The instrument is still destroyed.
TEST_F(CoreTest, ShiftHeldAtExitSavesNothingButStillDestroysTheInstruments)
{
    ASSERT_TRUE(start());
    std::remove(settings_path().c_str());
    bool destroyed = false;
    auto *instrument = new TEST_INSTRUMENT("Test", &destroyed);
    ASSERT_TRUE(core->attach(instrument));
    ASSERT_TRUE(core->request_close(false));
    keys = {OSW::VK_SHIFT};
    end_core();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(file_exists(settings_path()));
    EXPECT_EQ(shutdown_output.find("BV: Writing"), std::string::npos);
}

// With delete_attrs set, exiting asks a question whose default is No. Answering No keeps the file
// and skips the write as well. Every start clears delete_attrs. Answering Yes deletes the settings
// file and the other .ini files carrying the program's name prefix. Files without the prefix
// survive, and so does a directory whose name looks like such a file.
TEST_F(CoreTest, RestoringDefaultsAsksAndDeletesOnlyOnYes)
{
    ASSERT_TRUE(start());
    end_core();
    ASSERT_TRUE(file_exists(settings_path()));
    std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quendris/Korvex/";
    std::ofstream(folder + "Korvex_other.ini") << "[x]\n[/x]\n";
    std::ofstream(folder + "Other.ini") << "[x]\n[/x]\n";
    mkdir((folder + "Korvex_folder.ini").c_str(), 0755);

    make_core();
    ASSERT_TRUE(start());
    global_settings().delete_attrs = true;
    answer_yes = false;
    std::string before;
    {
        std::ifstream file(settings_path());
        before.assign(std::istreambuf_iterator<char>(file), {});
    }
    end_core();
    EXPECT_EQ(question_caption, "Exiting from Korvex");
    EXPECT_EQ(question_text, "Are you sure you want to restore all of Korvex's default settings and options, as well "
                             "as all dialog fields?  Any changes made will be lost.");
    EXPECT_FALSE(question_default_yes);
    EXPECT_TRUE(file_exists(settings_path()));  // neither saved nor deleted
    EXPECT_EQ(shutdown_output.find("BV: Writing"), std::string::npos);

    make_core();
    ASSERT_TRUE(start());
    EXPECT_FALSE(global_settings().delete_attrs);  // cleared at every start
    global_settings().delete_attrs = true;
    answer_yes = true;
    end_core();
    EXPECT_FALSE(file_exists(settings_path()));
    EXPECT_FALSE(file_exists(folder + "Korvex_other.ini"));
    EXPECT_TRUE(file_exists(folder + "Other.ini"));
    EXPECT_TRUE(file_exists(folder + "Korvex_folder.ini"));
    EXPECT_NE(shutdown_output.find("BV: Deleting " + settings_path() + "\n"), std::string::npos) << shutdown_output;
    global_settings().delete_attrs = false;
    rmdir((folder + "Korvex_folder.ini").c_str());
}

// The log file is written only while debug_mode is on, and status messages are logged with it. The
// captured standard output is thrown away; only the file's contents are checked.
TEST_F(CoreTest, TheSessionLogIsKeptOnlyInDebugMode)
{
    ASSERT_TRUE(start());
    std::string path = std::string(core->folders().COMDATA.data()) + "Korvex_log.txt";
    std::remove(path.c_str());
    testing::internal::CaptureStdout();
    global_settings().debug_mode = false;
    core->log("BV: not kept\n");
    EXPECT_FALSE(file_exists(path));
    global_settings().debug_mode = true;
    core->log("BV: kept\n");
    core->show_status("Connected");
    global_settings().debug_mode = false;
    testing::internal::GetCapturedStdout();
    std::ifstream file(path);
    std::string content((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(content, "BV: kept\nConnected\n");
    std::remove(path.c_str());
}

// The table's values fit height / 66, truncated and held between 12 and 24. For example 1000 / 66
// = 15.15 gives 15, 858 gives 13 but 857 gives 12, and 600 and 3000 hit the two limits.
TEST_F(CoreTest, StatusFontFollowsTheWindowHeight)
{
    struct CASE {
        int height;
        int size;
    };
    for (CASE c : {CASE{600, 12}, CASE{857, 12}, CASE{858, 13}, CASE{1000, 15}, CASE{1583, 23}, CASE{1584, 24},
                   CASE{3000, 24}})
        EXPECT_EQ(BV::CORE::status_font_size(c.height), c.size) << c.height;

    ASSERT_TRUE(start());
    testing::internal::CaptureStdout();
    // Resizes the window to 900 x 1000 at a far-off position; resize() then reads the new size and
    // lays out the status pane against the bottom edge.
    OSW::set_placement("", 900, 1000, -100000, -100000);
    core->resize();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(core->main_pane()->height, 1000);
    EXPECT_EQ(core->status_font().size(), 15);
    EXPECT_EQ(core->status_line_height(), 3 * core->status_font().em_height() / 2);
    EXPECT_EQ(core->status_pane()->y1, 1000 - core->status_line_height());
}

// A 20 ms timer ticks 20 times. The fast instrument draws every tick, while the slow one, costing
// 30 ms a frame, draws on only 10 of them. Its starts are at least 60 ms apart, twice its frame
// cost. The draw hook subtracts the frame cost from now() to get each frame's start.
TEST_F(CoreTest, ASlowInstrumentIsDrawnAtMostEveryTwiceItsFrameTime)
{
    ASSERT_TRUE(start());
    auto *slow = new TEST_INSTRUMENT("Slow");
    auto *fast = new TEST_INSTRUMENT("Fast");
    ASSERT_TRUE(core->attach(slow));
    ASSERT_TRUE(core->attach(fast));
    slow->timer = &timer;
    slow->frame_cost_us = 30'000;
    std::vector<int64_t> slow_starts;
    slow->draw = [this, &slow_starts] { slow_starts.push_back(timer.now() - 30'000); };

    for (int tick = 0; tick < 20; ++tick) {
        timer.advance_us(20'000);  // a 50 fps timer
        core->frame_timer();
    }
    EXPECT_EQ(fast->frames, 20);
    EXPECT_EQ(slow->frames, 10);
    for (size_t i = 1; i < slow_starts.size(); ++i)
        EXPECT_GE(slow_starts[i] - slow_starts[i - 1], 60'000);

    // A requested redraw draws every instrument whether or not it is due.
    core->request_redraw();  // a forced cycle draws everyone
    timer.advance_us(1);
    int before = slow->frames;
    core->frame_timer();
    core->request_redraw();
    core->frame_timer();
    EXPECT_EQ(slow->frames, before + 2);

    // A 5 s frame counts as 1 s, so the next frame is due 2 s after its start.
    slow->frame_cost_us = 5'000'000;  // a frame longer than a second counts as one second
    core->request_redraw();
    core->frame_timer();
    EXPECT_EQ(slow->next_due - (timer.now() - 5'000'000), 2'000'000);
    slow->draw = nullptr;
}

// The nested frame_timer call inside draw returns without drawing, so one cycle gives exactly one
// frame. redraw_all draws again outside a frame.
TEST_F(CoreTest, AFrameTimerInsideAFrameDoesNothing)
{
    ASSERT_TRUE(start());
    auto *instrument = new TEST_INSTRUMENT;
    ASSERT_TRUE(core->attach(instrument));
    // A long operation inside a frame pumps the framework, whose timer must not draw again.
    instrument->draw = [this] { core->frame_timer(); };
    core->request_redraw();
    core->frame_timer();
    EXPECT_EQ(instrument->frames, 1);
    core->redraw_all();
    EXPECT_EQ(instrument->frames, 2);
    instrument->draw = nullptr;
}

// The rate is 0.2 times the newest rate plus 0.8 times the old average. An interval of 100,000 us
// is 10 fps, giving 2 from an average of 0. The next 50,000 us is 20 fps, giving 4 + 1.6 = 5.6.
TEST_F(CoreTest, TheFrameRateIsAnExponentialAverage)
{
    ASSERT_TRUE(start());
    timer.advance_us(99'999);
    core->paint();
    double first = core->frames_per_second();
    EXPECT_NEAR(first, 1'000'000.0 / 100'000 * 0.2, 1e-9);  // from the paint of startup, 0.1 s ago
    timer.advance_us(49'999);
    core->paint();
    EXPECT_NEAR(core->frames_per_second(), 1'000'000.0 / 50'000 * 0.2 + 0.8 * first, 1e-9);
}

// The smallest normal double times 0.1 is subnormal, so it reads 0 only while flush-to-zero is on.
// A frame whose draw clears the modes gets a warning and the modes restored. A frame that leaves
// them alone prints nothing.
TEST_F(CoreTest, EveryFrameRestoresTheDenormalModes)
{
    if (!BV::float_modes::available())
        GTEST_SKIP() << "no flush-to-zero modes on this processor";
    ASSERT_TRUE(start());
    volatile double smallest_normal = 2.2250738585072014e-308;
    EXPECT_EQ(smallest_normal * 0.1, 0.0);  // startup set the modes
    auto *instrument = new TEST_INSTRUMENT;
    ASSERT_TRUE(core->attach(instrument));
    instrument->draw = [] { BV::float_modes::write(BV::float_modes::read() & ~BV::CORE::DENORMAL_MODES); };
    testing::internal::CaptureStdout();
    instrument->frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Denormals not rounded to zero\n");
    EXPECT_EQ(smallest_normal * 0.1, 0.0);
    instrument->draw = nullptr;
    testing::internal::CaptureStdout();
    instrument->frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// workspace_printf and workspace_append allocate their text from the CORE's workspace, and paint()
// sets its used size back to 0.
TEST_F(CoreTest, PaintEmptiesTheWorkspace)
{
    ASSERT_TRUE(start());
    char *text = BV::workspace_printf("h%d=%.5f", 0, 0.5);
    EXPECT_STREQ(text, "h0=0.50000");
    EXPECT_STREQ(BV::workspace_append(text, " v%d", 1), "h0=0.50000 v1");
    EXPECT_GT(core->workspace()->used(), 0);
    core->paint();
    EXPECT_EQ(core->workspace()->used(), 0);
}

// Quit from the menu closes the window only when no instrument is attached. With one attached, the
// command is passed to the instrument instead.
TEST_F(CoreTest, QuitMenuCommandClosesOnlyWithoutInstruments)
{
    ASSERT_TRUE(start(BV::CORE::FLAG_MENU));
    EXPECT_EQ(core->window_procedure(core->window(), OSW::WM_COMMAND, BV::CORE::QUIT_COMMAND, 0), 1);
    EXPECT_TRUE(core->close_requested());
    end_core();

    make_core();
    ASSERT_TRUE(start(BV::CORE::FLAG_MENU));
    auto *instrument = new TEST_INSTRUMENT;
    ASSERT_TRUE(core->attach(instrument));
    core->window_procedure(core->window(), OSW::WM_COMMAND, BV::CORE::QUIT_COMMAND, 0);
    EXPECT_FALSE(core->close_requested());
    EXPECT_EQ(instrument->last_window_message, OSW::WM_COMMAND);
    EXPECT_EQ(instrument->last_wparam, static_cast<uintptr_t>(BV::CORE::QUIT_COMMAND));
}

// A second attach of the same instrument fails. An instrument whose may_close returns false blocks
// both request_close and WM_CLOSE. An instrument that refuses to open is not attached, so the
// caller still owns it and deletes it here.
TEST_F(CoreTest, AnInstrumentRefusingToCloseKeepsTheWindowOpen)
{
    ASSERT_TRUE(start());
    auto *instrument = new TEST_INSTRUMENT;
    ASSERT_TRUE(core->attach(instrument));
    EXPECT_FALSE(core->attach(instrument));  // already attached
    instrument->may_close_result = false;
    EXPECT_FALSE(core->request_close(false));
    EXPECT_FALSE(core->close_requested());
    core->window_procedure(core->window(), OSW::WM_CLOSE, 0, 0);
    EXPECT_FALSE(core->close_requested());
    instrument->may_close_result = true;
    core->window_procedure(core->window(), OSW::WM_CLOSE, 0, 0);
    EXPECT_TRUE(core->close_requested());

    auto *refused = new TEST_INSTRUMENT("Refused");
    refused->open_result = false;
    EXPECT_FALSE(core->attach(refused));
    EXPECT_EQ(core->instrument_count(), 1);
    delete refused;
}

// A close that arrives while long work polls the framework (a firmware run, an action) is
// carried out by the main loop's poll once the work has ended, never by a poll inside it.
TEST_F(CoreTest, ACloseDuringLongWorkWaitsUntilTheWorkEnds)
{
    // The alert names the outermost work scope. The polls inside the work return true but don't
    // shut down; only the poll after both scopes have ended destroys the instrument and writes the
    // settings. The poll after that returns false, as nothing is left to run.
    ASSERT_TRUE(start());
    bool destroyed = false;
    ASSERT_TRUE(core->attach(new TEST_INSTRUMENT("Test", &destroyed)));
    {
        BV::WORK_SCOPE work("the firmware operation");
        BV::WORK_SCOPE inner("the action");
        core->window_procedure(core->window(), OSW::WM_CLOSE, 0, 0);
        EXPECT_TRUE(core->close_requested());
        for (int turn = 0; turn < 3; ++turn)
            EXPECT_TRUE(core->poll());
        EXPECT_FALSE(destroyed);
        EXPECT_NE(core->window(), nullptr);
        EXPECT_EQ(core->status_line().alert_text(), "Closing when the firmware operation ends");
    }
    EXPECT_FALSE(core->working());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(core->poll());  // the main loop's turn after the work
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(core->window(), nullptr);
    EXPECT_NE(output.find("BV: Writing Korvex_globals.ini\n"), std::string::npos) << output;
    EXPECT_FALSE(core->poll());
}

// The same for a close taken by a poll that a frame makes (an action started by a button):
// the instrument is still drawing its frame, so only the outermost poll may shut down.
TEST_F(CoreTest, ACloseSeenByAPollInsideAFrameWaitsForTheOutermostPoll)
{
    // The draw hook itself asks to close and then polls. Once a close is requested it returns at
    // once, so later frames don't repeat this.
    ASSERT_TRUE(start());
    bool destroyed = false;
    auto *instrument = new TEST_INSTRUMENT("Test", &destroyed);
    ASSERT_TRUE(core->attach(instrument));
    bool alive_after_nested_poll = false;
    instrument->draw = [&] {
        if (core->close_requested())
            return;
        core->window_procedure(core->window(), OSW::WM_CLOSE, 0, 0);
        EXPECT_TRUE(core->poll());
        alive_after_nested_poll = !destroyed;
    };
    // A timer message with the frame timer's id runs a frame, and the frame calls the draw hook.
    core->window_procedure(core->window(), OSW::WM_TIMER, BV::CORE::FRAME_TIMER_ID, 0);
    EXPECT_TRUE(alive_after_nested_poll);
    EXPECT_FALSE(destroyed);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(core->poll());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(destroyed);
}

// With Ctrl held, the key-down of 'A' queues the character 0x41 marked ctrl. The WM_CHAR carrying
// the control code that follows is dropped, so only one message is queued.
TEST_F(CoreTest, ControlLetterGivesOneCharacterMessage)
{
    ASSERT_TRUE(start());
    BV::MSG_QUEUE &queue = core->queue();
    queue.clear();
    keys = {OSW::VK_CONTROL};
    core->window_procedure(core->window(), OSW::WM_KEYDOWN, 'A', 0);
    core->window_procedure(core->window(), OSW::WM_CHAR, 1, 0);  // the control character of Ctrl+A
    ASSERT_EQ(queue.count(), 1);
    MSG msg;
    ASSERT_TRUE(queue.pop(msg));
    EXPECT_TRUE(msg.is_char(0x41));
    EXPECT_EQ(msg.ctrl, 1);
    EXPECT_EQ(msg.alt, 0);
}

// Plain typing is queued from WM_CHAR, so its key-down queues nothing. With Ctrl or Alt held the
// key-down itself becomes the character, and a system key-down without Alt queues nothing.
// Navigation, function and other virtual keys become MSG_VK with the key code and the held
// modifiers. Escape and Return queue nothing on key-down. Return arrives as character 13, which is
// dropped while Ctrl is held.
TEST_F(CoreTest, KeysBecomeCharactersOrVirtualKeys)
{
    ASSERT_TRUE(start());
    struct CASE {
        std::set<int> held;
        uint32_t message;
        uintptr_t wparam;
        int kind;  // MSG_NONE: nothing queued
        int key;
        uint8_t alt, ctrl, shift;
    };
    const CASE cases[] = {
        {{}, OSW::WM_KEYDOWN, 'A', MSG_NONE, 0, 0, 0, 0},  // typing arrives as a character
        {{OSW::VK_SHIFT}, OSW::WM_CHAR, 'A', MSG_CHAR, 'A', 0, 0, 1},
        {{}, OSW::WM_CHAR, 0x263A, MSG_CHAR, 0x263A, 0, 0, 0},
        {{OSW::VK_CONTROL}, OSW::WM_KEYDOWN, '7', MSG_CHAR, '7', 0, 1, 0},
        {{OSW::VK_MENU}, OSW::WM_SYSKEYDOWN, 'X', MSG_CHAR, 'X', 1, 0, 0},
        {{}, OSW::WM_SYSKEYDOWN, 'X', MSG_NONE, 0, 0, 0, 0},
        {{}, OSW::WM_KEYDOWN, OSW::VK_PRIOR, MSG_VK, 0x21, 0, 0, 0},
        {{OSW::VK_SHIFT}, OSW::WM_KEYDOWN, OSW::VK_DELETE, MSG_VK, 0x2E, 0, 0, 1},
        {{OSW::VK_CONTROL}, OSW::WM_KEYDOWN, OSW::VK_END, MSG_VK, 0x23, 0, 1, 0},
        {{}, OSW::WM_KEYDOWN, OSW::VK_F1 + 4, MSG_VK, 0x74, 0, 0, 0},
        {{}, OSW::WM_KEYDOWN, OSW::VK_SCROLL, MSG_VK, 0x91, 0, 0, 0},
        {{}, OSW::WM_KEYDOWN, OSW::VK_OEM_MINUS, MSG_VK, 0xBD, 0, 0, 0},
        {{}, OSW::WM_KEYDOWN, OSW::VK_ESCAPE, MSG_NONE, 0, 0, 0, 0},
        {{}, OSW::WM_KEYDOWN, OSW::VK_RETURN, MSG_NONE, 0, 0, 0, 0},
        {{}, OSW::WM_CHAR, 13, MSG_CHAR, 13, 0, 0, 0},
        {{OSW::VK_CONTROL}, OSW::WM_CHAR, 13, MSG_NONE, 0, 0, 0, 0},
    };
    // The queue is cleared for each case so a case only sees its own message.
    for (const CASE &c : cases) {
        core->queue().clear();
        keys = c.held;
        core->window_procedure(core->window(), c.message, c.wparam, 0);
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message << " key 0x" << c.wparam);
        if (c.kind == MSG_NONE) {
            EXPECT_EQ(core->queue().count(), 0);
            continue;
        }
        MSG msg;
        ASSERT_TRUE(core->queue().pop(msg));
        EXPECT_EQ(msg.kind, c.kind);
        EXPECT_EQ(msg.key, c.key);
        EXPECT_EQ(msg.alt, c.alt);
        EXPECT_EQ(msg.ctrl, c.ctrl);
        EXPECT_EQ(msg.shift, c.shift);
    }
}

// Button messages keep their client coordinates, negative ones included, and mouse moves queue
// nothing. The wheel's position arrives in screen coordinates and has the client origin
// subtracted, giving (30, 40). The wheel's delta goes into user.
TEST_F(CoreTest, MouseButtonsAndWheelBecomeMessagesInClientCoordinates)
{
    ASSERT_TRUE(start());
    core->queue().clear();
    core->window_procedure(core->window(), OSW::WM_LBUTTONDOWN, 0, OSW::make_lparam(10, -5));
    core->window_procedure(core->window(), OSW::WM_MOUSEMOVE, 0, OSW::make_lparam(11, 5));
    OSW::AREA client = OSW::client_area();
    core->window_procedure(core->window(), OSW::WM_MOUSEWHEEL, OSW::make_wparam(0, -120),
                           OSW::make_lparam(client.left + 30, client.top + 40));
    ASSERT_EQ(core->queue().count(), 2);
    MSG msg;
    ASSERT_TRUE(core->queue().pop(msg));
    EXPECT_EQ(msg.kind, MSG_L_CLICK);
    EXPECT_EQ(msg.x, 10);
    EXPECT_EQ(msg.y, -5);
    ASSERT_TRUE(core->queue().pop(msg));
    EXPECT_EQ(msg.kind, MSG_WHEEL);
    EXPECT_EQ(msg.x, 30);
    EXPECT_EQ(msg.y, 40);
    EXPECT_EQ(msg.user, -120);
}

// While the wait cursor is set, every key, character, click and wheel message is dropped.
// set_cursor returns the previous cursor, WAIT here, and clears the busy state, after which a
// character is queued again.
TEST_F(CoreTest, TheWaitCursorDropsAllInput)
{
    ASSERT_TRUE(start());
    core->queue().clear();
    core->set_busy();
    EXPECT_TRUE(core->busy());
    keys = {OSW::VK_CONTROL};
    core->window_procedure(core->window(), OSW::WM_KEYDOWN, 'A', 0);
    keys.clear();
    core->window_procedure(core->window(), OSW::WM_CHAR, 'a', 0);
    core->window_procedure(core->window(), OSW::WM_KEYDOWN, OSW::VK_HOME, 0);
    core->window_procedure(core->window(), OSW::WM_LBUTTONDOWN, 0, OSW::make_lparam(1, 1));
    core->window_procedure(core->window(), OSW::WM_MOUSEWHEEL, OSW::make_wparam(0, 120), 0);
    EXPECT_EQ(core->queue().count(), 0);
    EXPECT_EQ(core->set_cursor(OSW::CURSOR::ARROW), OSW::CURSOR::WAIT);
    EXPECT_FALSE(core->busy());
    core->window_procedure(core->window(), OSW::WM_CHAR, 'a', 0);
    EXPECT_EQ(core->queue().count(), 1);
}

// At log level 3, level 5 text goes to the status line with its surrounding spaces trimmed, and
// level 7 becomes an alert. Only levels 3 and above are printed, so "trace" at level 1 is missing
// from the output.
TEST_F(CoreTest, MessagesOfAttachedSourcesReachTheStatusLineByLevel)
{
    ASSERT_TRUE(start(BV::CORE::FLAG_LOG_LEVEL_3));
    core->status_line().set_clock([] { return 5'000'000u; });
    SRC source("Port");
    source.set_parent(core.get());
    testing::internal::CaptureStdout();
    source.message(5, "  Connected to %s  ", "ttyUSB0");
    EXPECT_EQ(core->status_line().status_text(), "Connected to ttyUSB0");
    source.message(7, "Port %s vanished", "ttyUSB0");
    EXPECT_EQ(core->status_line().alert_text(), "Port ttyUSB0 vanished");
    source.message(3, "detail");
    source.message(1, "trace");
    source.message(4, "plain");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Connected to ttyUSB0\nPort ttyUSB0 vanished\ndetail\nplain\n");
}

// With no window yet, a level 5 message is printed and also shown in a box captioned "Alert".
// message_box uses "Error" as the caption when none is given and a fixed placeholder when the text
// is null.
TEST_F(CoreTest, MessagesBeforeTheWindowExistsGoToABox)
{
    boxes().clear();
    set_error_box_handler([](const char *caption, const char *text) {
        boxes().push_back(std::string(caption) + ": " + text);
    });
    SRC source("Early");
    source.set_parent(core.get());
    testing::internal::CaptureStdout();
    source.message(5, "  too early");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "too early\n");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Alert: too early");
    core->message_box(nullptr, "%s", "no caption");
    core->message_box("Caption", nullptr);
    EXPECT_EQ(boxes()[1], "Error: no caption");
    EXPECT_EQ(boxes()[2], "Caption: (String missing or too large)");
}

// The pixel of a logical position of the main surface.
uint32_t pixel(BV::CORE &core, int x, int y)
{
    // Scales the logical position and truncates it.
    WINDOW *surface = core.main_pane()->window;
    return read_pixel(surface, static_cast<int32_t>(x * surface->scale), static_cast<int32_t>(y * surface->scale));
}

// The status pane fills the bottom status_line_height rows of the main pane. Its top row holds the
// border colour and the row two below it the background.
TEST_F(CoreTest, TheStatusLineIsDrawnAtTheBottom)
{
    ASSERT_TRUE(start());
    core->show_status("Ready");
    core->paint();
    PANE *status = core->status_pane();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->height, core->status_line_height());
    EXPECT_EQ(status->y2, core->main_pane()->height - 1);
    EXPECT_EQ(pixel(*core, status->x1 + 3, status->y1), global_settings().COLOR_STATUS_LINE_BORDER);
    EXPECT_EQ(pixel(*core, status->x1 + 3, status->y1 + 2), global_settings().COLOR_STATUS_LINE_BKGND);

    // With this status_line_mode the top row shows the window background instead of the border.
    core->status_line_mode = 0xFFFFFFFE;
    core->paint();
    EXPECT_EQ(pixel(*core, status->x1 + 3, status->y1), global_settings().COLOR_WINDOW_BKGND);
}

// True for a pixel that carries some of the alert's red and none of the notice's magenta.
bool reddish(uint32_t pixel)
{
    // A pixel counts as red when red beats both green and blue by more than 40. For example
    // 0xFFC02020 passes, while a magenta such as 0xFFC020C0 fails on blue.
    int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return red > blue + 40 && red > green + 40;
}

// With the FPS notice shown, a 200 character alert must be cut off one margin before the notice,
// which starts ten margins from the right edge. The scan starts one row below the border. Some red
// must appear left of the cut, and none from the cut to the right edge.
TEST_F(CoreTest, ALongAlertStopsBeforeTheNotice)
{
    ASSERT_TRUE(start());
    global_settings().show_FPS = true;
    core->show_alert_quiet("%s", std::string(200, 'W').c_str());
    core->paint();
    PANE *status = core->status_pane();
    int margin = core->status_font().nominal_size();
    int notice_x = status->width - 10 * margin;
    bool alert_drawn = false;
    for (int y = status->y1 + 1; y <= status->y2; ++y) {
        for (int x = status->x1; x < status->x1 + notice_x - margin; ++x)
            alert_drawn = alert_drawn || reddish(pixel(*core, x, y));
        for (int x = status->x1 + notice_x - margin; x <= status->x2; ++x)
            ASSERT_FALSE(reddish(pixel(*core, x, y))) << "alert drawn at " << x << "," << y;
    }
    EXPECT_TRUE(alert_drawn);
    // Put back because the setting outlives this CORE.
    global_settings().show_FPS = false;
}

// Attaching lays the instrument out over the full width of the main pane, down to the row above
// the status line. resize() lays it out a second time and clears the focus.
TEST_F(CoreTest, LayoutClearsTheFocusAndSetsTheInstrumentPane)
{
    ASSERT_TRUE(start());
    auto *instrument = new TEST_INSTRUMENT;
    ASSERT_TRUE(core->attach(instrument));
    PANE *main = core->main_pane();
    EXPECT_EQ(instrument->instrument_pane.x1, 0);
    EXPECT_EQ(instrument->instrument_pane.x2, main->width - 1);
    EXPECT_EQ(instrument->instrument_pane.y2, main->height - core->status_line_height() - 1);
    core->set_focus(instrument);
    EXPECT_TRUE(instrument->has_focus());
    core->resize();
    EXPECT_EQ(core->focus(), nullptr);
    EXPECT_EQ(instrument->layouts, 2);
}

}  // namespace
