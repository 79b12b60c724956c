// The instrument session of the real application object against the simulator, on Qt's
// offscreen platform: commands with and without the "*OPC?" wait, the prompt form of the
// answer, the time-out, and what reaches the console and the log file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/console_view.h"
#include "app/firmware_requests.h"
#include "app/korvex.h"
#include "app/shared_fonts.h"
#include "tests/app/in_process_korvex.h"
#include "util/settings.h"

namespace {

using CLOCK = std::chrono::steady_clock;

std::vector<std::string> console_lines(KORVEX &app)
{
    std::vector<std::string> lines;
    const LINE_RING &ring = app.console().lines();
    for (int i = 0; i < ring.count(); ++i)
        lines.emplace_back(ring.oldest(i));
    return lines;
}

bool console_has(KORVEX &app, const std::string &text)
{
    for (const std::string &line : console_lines(app))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The option store is filled once per process, as in the program, so the suite shares one
// framework and application; each test restarts the simulator (same pseudo-terminal path)
// with its own options and reconnects the application to it.
class SessionTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session_ = new IN_PROCESS_KORVEX;
        std::string error;
        ASSERT_TRUE(session_->prepare("session", error)) << error;
        ASSERT_TRUE(session_->start({"-file=" + session_->home() + "/received.log", "-ftag=UNDEFINED"}, error)) << error;
        home_ = session_->home();
        link_ = session_->link();
        sim_ = &session_->simulator();
        core_ = &session_->core();
        app_ = &session_->app();
    }

    static void TearDownTestSuite() { delete session_; }

    // A fresh instrument with these options on the same port, and the application connected
    // to it.
    void start(std::vector<std::string> simulator_options)
    {
        restart(std::move(simulator_options));
        // The connection is made over the next frames.
        ASSERT_TRUE(pump_until([] { return app_->is_ready(); })) << app_->panel().connection_message();
        app_->drain_received();
        app_->clear_console();
    }

    // A fresh instrument and a connection attempt to it, not waited for.
    void restart(std::vector<std::string> simulator_options)
    {
        app_->disconnect_and_remember();
        sim_->stop();
        std::vector<std::string> arguments = {"--pty", link_};
        arguments.insert(arguments.end(), simulator_options.begin(), simulator_options.end());
        ASSERT_TRUE(sim_->start(arguments)) << sim_->last_error();
        std::snprintf(global_settings().user_disconnect_port, KV_STRING_SIZE, "%s", link_.c_str());
        app_->reconnect();
    }

    bool pump_until(const std::function<bool()> &condition)
    {
        auto end = CLOCK::now() + std::chrono::seconds(20);
        while (!condition() && CLOCK::now() < end)
            pump();
        return condition();
    }

    void pump()
    {
        core_->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    static IN_PROCESS_KORVEX *session_;
    static std::string home_;
    static std::string link_;
    static SIMULATOR_PROCESS *sim_;
    static BV::CORE *core_;
    static KORVEX *app_;
};

IN_PROCESS_KORVEX *SessionTest::session_ = nullptr;
std::string SessionTest::home_;
std::string SessionTest::link_;
SIMULATOR_PROCESS *SessionTest::sim_ = nullptr;
BV::CORE *SessionTest::core_ = nullptr;
KORVEX *SessionTest::app_ = nullptr;

// Only whole lines are drawn: the band between the console's top and the top of its oldest
// whole line stays background, even where the line above would hang its descenders into it.
TEST_F(SessionTest, TheConsoleDrawsNoPartOfALineAboveItsTop)
{
    BV::FONT &font = shared_fonts().console;
    int line_height = font.em_height() + 1;
    // The newest line's box starts 2 pixels above y = height - em height - 2, each older one
    // a line height higher; the height leaves a band of at least 4 rows above the oldest.
    auto band_of = [&](int height) { return (height - font.em_height() - 2) % line_height - 2; };
    int text_height = 300;
    while (band_of(text_height) < 4)
        ++text_height;
    int band = band_of(text_height);
    PANE *view = new_window_pane(400, text_height + 40);
    ASSERT_NE(view, nullptr);
    TERMINAL_CONSOLE console;
    for (int i = 0; i < 60; ++i)
        console.print("gjpqy|%d gjpqy|\n", i);
    CONSOLE_VIEW console_view;
    console_view.create_panes(view, 0, 40, 399, 40 + text_height - 1, 8);
    console_view.place_scroll_bar(30);
    console_view.draw(console, font, 30);
    WINDOW *surface = view->window;
    auto at = [&](int x, int y) {
        return read_pixel(surface, static_cast<int32_t>(x * surface->scale), static_cast<int32_t>(y * surface->scale));
    };
    bool text_drawn = false;
    for (int y = 40; y < 40 + text_height; ++y)
        for (int x = 8; x < 300; ++x) {
            bool background = at(x, y) == CONSOLE_VIEW::BACKGROUND;
            if (y < 40 + band) {
                ASSERT_TRUE(background) << "drawn at " << x << "," << y << " above the oldest whole line";
            }
            text_drawn = text_drawn || !background;
        }
    EXPECT_TRUE(text_drawn);
    console_view.free_panes();
    free_pane(view);
}

TEST_F(SessionTest, WaitsForOpcAndHidesOnlyTheCompletionLine)
{
    start({});
    EXPECT_TRUE(app_->is_ready());
    EXPECT_TRUE(app_->has_device());
    EXPECT_TRUE(app_->send_command("VOLT 5", 5000, true, true));
    EXPECT_TRUE(app_->send_command("VOLT?", 5000, true, true));
    EXPECT_EQ(app_->awaiting_opc, 0);
    EXPECT_TRUE(console_has(*app_, "\33&VOLT 5\r\n"));
    EXPECT_TRUE(console_has(*app_, "\33&VOLT?\r\n"));
    EXPECT_TRUE(console_has(*app_, "5\r\n"));
    for (const std::string &line : console_lines(*app_))
        EXPECT_NE(line, "1\r\n");
    EXPECT_EQ(app_->panel().command_nesting, 0);
}

TEST_F(SessionTest, ThePromptFormCompletesTheWait)
{
    start({"--prompt"});
    EXPECT_TRUE(app_->send_command("*CLS", 5000, false, true));
    EXPECT_FALSE(console_has(*app_, "scpi > 1"));
}

TEST_F(SessionTest, NoAnswerEndsInATimeoutButNoWaitCommandsReturnAtOnce)
{
    start({});
    // The simulator goes quiet once it is in its bootloader.
    EXPECT_TRUE(app_->send_command("SYST:ISP@", 5000, true, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start_time = CLOCK::now();
    EXPECT_TRUE(app_->send_command("syst:cpureset", 5000, true, true));
    EXPECT_TRUE(app_->send_command("!raw", 5000, true, true));
    EXPECT_LT(CLOCK::now() - start_time, std::chrono::milliseconds(500));
    EXPECT_TRUE(console_has(*app_, "\33&!raw\r\n"));

    start_time = CLOCK::now();
    EXPECT_FALSE(app_->send_command("*RST", 1000, true, true));
    auto waited = CLOCK::now() - start_time;
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
    EXPECT_EQ(app_->awaiting_opc, 0);
    EXPECT_STREQ(core_->status_line().alert_text().c_str(), "Communications timeout");
}

TEST_F(SessionTest, ReceivedLinesGoToTheLogFileFilteredByTag)
{
    start({});
    app_->send_command("FOO", 5000, false, true);
    app_->send_command("SYST:ERR?", 5000, false, true);
    app_->send_command("SYST:ERR?", 5000, false, true);
    EXPECT_TRUE(console_has(*app_, "-113,\"Undefined header\""));
    EXPECT_TRUE(console_has(*app_, "0,\"No error\""));
    std::ifstream in(home_ + "/received.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("-113,\"Undefined header\"\n"), std::string::npos);
    EXPECT_EQ(text.str().find("No error"), std::string::npos);
}

// The installed device file ends with the generic entry: an instrument it does not name
// connects through it, and commands wait for "*OPC?" as with any listed model.
TEST_F(SessionTest, AnUnlistedScpiInstrumentConnectsAsGeneric)
{
    start({"--idn", "ACME,XYZ-9,SN1,1.0"});
    ASSERT_NE(app_->current_device_entry(), nullptr);
    EXPECT_EQ(app_->current_device_entry()->key, "Generic SCPI instrument");
    EXPECT_STREQ(app_->panel().identification_line(), "ACME,XYZ-9,SN1,1.0");
    EXPECT_TRUE(app_->send_command("VOLT 2", 5000, true, true));
    EXPECT_TRUE(app_->send_command("VOLT?", 5000, true, true));
    EXPECT_TRUE(console_has(*app_, "2\r\n"));
}

// An answer that is no "*IDN?" reply is refused with the usual alert, and shown in the console.
TEST_F(SessionTest, AnAnswerNoEntryTakesIsPrintedInTheConsole)
{
    app_->clear_console();
    restart({"--idn", "hello from a device"});
    ASSERT_TRUE(pump_until([] { return console_has(*app_, "Answer from "); }));
    EXPECT_TRUE(console_has(*app_, "Answer from " + link_ + ": hello from a device"))
        << app_->console().copy_text();
    EXPECT_EQ(core_->status_line().alert_text(),
              "No recognized response from " + link_ + " -- please wait 5-10 seconds and try again");
    EXPECT_FALSE(app_->has_device());
}

// A port remembered as raw connects without identification; commands go out without "*OPC?"
// and everything received reaches the console and the log.
TEST_F(SessionTest, ARawPortTakesCommandsWithoutWaiting)
{
    app_->panel().port_settings().remember(link_.c_str(), {0, {}, true});
    restart({"--no-idn", "--echo", "--line-end", "cr"});
    ASSERT_TRUE(pump_until([] { return app_->has_device(); })) << app_->panel().connection_message();
    EXPECT_FALSE(app_->is_ready());
    EXPECT_STREQ(app_->panel().identification_line(), "raw");
    auto log_text = [] {
        std::ifstream in(home_ + "/received.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    size_t logged = log_text().size();
    auto start_time = CLOCK::now();
    EXPECT_TRUE(app_->send_command("BOGUS", 5000, true, true));
    EXPECT_TRUE(app_->send_command("SYST:ERR?", 5000, true, true));
    EXPECT_TRUE(app_->send_command("VOLT?@", 5000, true, true));
    EXPECT_LT(CLOCK::now() - start_time, std::chrono::milliseconds(1000));
    ASSERT_TRUE(pump_until([] {
        app_->drain_received();
        return console_has(*app_, "-113,\"Undefined header\"\r\n");
    })) << app_->console().copy_text();
    ASSERT_TRUE(pump_until([] {
        app_->drain_received();
        std::vector<std::string> lines = console_lines(*app_);
        return std::find(lines.begin(), lines.end(), "VOLT?@\r\n") != lines.end();
    })) << "the '@' goes out as typed: " << app_->console().copy_text();
    EXPECT_FALSE(console_has(*app_, "*OPC?")) << app_->console().copy_text();
    EXPECT_NE(log_text().find("-113,\"Undefined header\"\n", logged), std::string::npos);
    app_->panel().port_settings().remember(link_.c_str(), {});
    app_->disconnect_and_remember();
}

std::string make_hex(const std::string &path, const std::string &version)
{
    EXPECT_EQ(SIMULATOR_PROCESS::run_to_end({"--make-hex", path, "--fw-version", version}), 0);
    return path;
}

// The "watch" option as the command line would have set it.
void watch(const std::string &path)
{
    std::snprintf(program_options().watch, KV_STRING_SIZE, "%s", path.c_str());
}

TEST_F(SessionTest, UpdateFromTheWatchedFileGoesThroughSerflashAndReconnects)
{
    std::string hex = make_hex(home_ + "/KVX100_fw_2.10.hex", "2.10");
    watch(hex);
    start({});
    firmware_requests().request_update(true);
    EXPECT_TRUE(app_->update_firmware());
    EXPECT_TRUE(console_has(*app_, "SERFLASH operation complete in")) << app_->console().copy_text();
    EXPECT_TRUE(console_has(*app_, "\33$Update operation complete"));
    EXPECT_TRUE(console_has(*app_, "Updating firmware: please do not disconnect until operation complete"));
    EXPECT_GT(app_->runner().byte_count(), 0);
    EXPECT_EQ(app_->panel().firmware_operations, 0);
    // Reconnected to the restarted instrument, which reports the new version.
    EXPECT_NE(std::string(app_->panel().identification_copy()).find("2.10"), std::string::npos)
        << app_->panel().identification_copy();
    EXPECT_TRUE(app_->is_ready());
}

TEST_F(SessionTest, AnIncompatibleFileNameStartsNothing)
{
    std::string hex = make_hex(home_ + "/other_2.10.hex", "2.10");
    watch(hex);
    start({});
    firmware_requests().request_update(true);
    EXPECT_FALSE(app_->update_firmware());
    EXPECT_EQ(core_->status_line().alert_text(), ".HEX file does not appear to be compatible with the attached device");
    EXPECT_TRUE(app_->is_ready());
}

TEST_F(SessionTest, ABootloaderRefusalFailsTheUpdateWithItsTexts)
{
    std::string hex = make_hex(home_ + "/KVX100_fw_3.00.hex", "3.00");
    watch(hex);
    start({"--nack-at", "3"});
    firmware_requests().request_update(true);
    EXPECT_FALSE(app_->update_firmware());
    EXPECT_TRUE(console_has(*app_, "\33~SERFLASH exited with code 1, reconnecting to")) << app_->console().copy_text();
    EXPECT_TRUE(console_has(*app_, "\33~Operation failed: please cycle power, restart Korvex, and retry"));
    EXPECT_EQ(core_->status_line().alert_text(), "Operation failed: please cycle power, restart Korvex, and retry");
    EXPECT_EQ(app_->panel().firmware_operations, 0);
    EXPECT_FALSE(app_->is_ready()); // left closed: the user power-cycles and reconnects
}

std::mutex modem_lock;
std::vector<std::pair<MODEM_LINE, bool>> modem_requests;

void record_modem_request(int, MODEM_LINE line, bool on)
{
    std::lock_guard guard(modem_lock);
    modem_requests.emplace_back(line, on);
}

std::vector<std::pair<MODEM_LINE, bool>> take_modem_requests()
{
    std::lock_guard guard(modem_lock);
    return std::exchange(modem_requests, {});
}

// Alt+D, Alt+R, Alt+P and Alt+B reach the modem lines through the hardware thread (seen at
// the termios calls, since a pseudo-terminal has none); other Alt keys leave them alone.
TEST_F(SessionTest, AltKeysDriveTheModemLines)
{
    start({});
    tty_observe_modem_lines(record_modem_request);
    using REQUESTS = std::vector<std::pair<MODEM_LINE, bool>>;
    struct {
        int key;
        REQUESTS expected;
    } cases[] = {
        {'d', {{MODEM_LINE::DTR, true}}},
        {'D', {{MODEM_LINE::DTR, false}}},
        {'r', {{MODEM_LINE::RTS, false}}},
        {'P', {{MODEM_LINE::DTR, true}, {MODEM_LINE::DTR, false}}},
        {'b', {{MODEM_LINE::BREAK, true}, {MODEM_LINE::BREAK, false}}},
    };
    auto press = [&](int key) {
        MSG msg(MSG_CHAR);
        msg.key = key;
        msg.alt = 1;
        return app_->on_char(msg);
    };
    auto requests_until = [&](size_t count) {
        REQUESTS seen;
        auto end = CLOCK::now() + std::chrono::seconds(10);
        while (seen.size() < count && CLOCK::now() < end) {
            pump();
            REQUESTS more = take_modem_requests();
            seen.insert(seen.end(), more.begin(), more.end());
        }
        return seen;
    };
    for (const auto &c : cases) {
        take_modem_requests();
        EXPECT_TRUE(press(c.key)) << static_cast<char>(c.key);
        EXPECT_EQ(requests_until(c.expected.size()), c.expected) << static_cast<char>(c.key);
    }
    // Alt+Q asks for nothing, so only the request of the Alt+D after it shows.
    EXPECT_FALSE(press('q'));
    EXPECT_TRUE(press('d'));
    EXPECT_EQ(requests_until(1), (REQUESTS{{MODEM_LINE::DTR, true}}));
    tty_observe_modem_lines(nullptr);
    EXPECT_TRUE(app_->is_ready());
}

} // namespace
