// The connection panel's click decisions, driven the way the framework delivers input (through
// the control's handle()), with the simulator as the instrument behind the ports.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "connect/connection_panel.h"
#include "connect/ipconn.h"
#include "tests/connect/loopback_server.h"
#include "tests/connect/stdout_capture.h"
#include "tests/connect/test_catalog.h"
#include "tests/framework/controls_fixture.h"
#include "tests/support/simulator_process.h"
#include "util/timeutil.h"

namespace {

// This catalog has a single entry, so index 0 is the device that connected_and_identified() and
// the other checks of last_identified_device() expect.
const TEST_CATALOG KVX_CATALOG{{"KVX-100", {}, {}}};

// Each test gets a CONNECTION_PANEL on a real window pane, with the port dialog replaced by a
// recorder. Tests then drive it only through refresh_ports(), frames and clicks, as the running
// program would.
class ConnectionPanelTest : public ControlsTest {
protected:
    void SetUp() override
    {
        // The base fixture must set up first, since the surface it made is freed and replaced on
        // the next lines.
        ControlsTest::SetUp();
        free_pane(surface);
        // A 1000 by 300 pane gives the panel a known width: click_plug() and the pixel scan in the
        // modem-line test both place their coordinates from the pane's right edge.
        surface = new_window_pane(1000, 300);
        options.latency_ms = 0;
        // Only the test's own ports, whatever serial ports this machine has.
        std::snprintf(options.UART, sizeof options.UART, "(virtual)");
        std::snprintf(options.baud, sizeof options.baud, "115200");
        // Options are filled in before the panel is built, since its constructor receives them.
        panel = std::make_unique<CONNECTION_PANEL>(std::make_unique<COMPORT>(), &KVX_CATALOG, options, settings);
        // The dialog returns dialog_answer without showing anything. The default -1 makes a plug
        // click end with the status "Cancelled", and 0 picks the first listed port, whose item
        // text ends in " (virtual)".
        panel->set_port_dialog([this](const char *const *items, int count) {
            dialog_items.assign(items, items + count);
            return dialog_answer;
        });
    }

    void TearDown() override
    {
        // The panel is released before the base teardown runs, so it goes away while the pane and
        // core it draws on are still set up.
        panel.reset();
        ControlsTest::TearDown();
    }

    void list_ports(const std::vector<std::string> &paths)
    {
        // Every path gets a trailing comma: {"/a", "/b"} becomes "/a,/b,". snprintf truncates the
        // list to the size of options.ports.
        std::string list;
        for (const std::string &path : paths)
            list += path + ",";
        std::snprintf(options.ports, sizeof options.ports, "%s", list.c_str());
        // The panel rereads options.ports here, and the layout that follows creates the buttons
        // that the clicks will target.
        panel->refresh_ports();
        lay_out();
    }

    void lay_out()
    {
        int x = 0, y = 0;
        panel->layout(surface, x, y);
    }

    // One frame of the panel; the layout is made again when the panel asked for it.
    void frame()
    {
        // Drawing comes before layout, so a layout request made while drawing takes effect within
        // the same frame.
        panel->draw_all();
        lay_out();
    }

    // Frames until a connection attempt has ended: it runs across frames, so the window keeps
    // drawing meanwhile.
    void frame_until_settled()
    {
        frame();
        uint32_t start = milliseconds_now();
        // The elapsed time is taken as a signed difference, so it stays right when the millisecond
        // counter wraps: start 0xFFFFFF00 and now 0x00000100 give 512. The loop gives up after 30
        // seconds and leaves the outcome to the test's own assertions.
        while (panel->connecting() && static_cast<int32_t>(milliseconds_now() - start) < 30000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            frame();
        }
    }

    // A left click released over the plug, delivered through handle() as the framework does.
    bool click_plug()
    {
        // The plug sits 56 pixels left of the pane's right edge and 19 below its top. With x1 0
        // and width 1000, the click lands at (944, 19).
        int width = panel->panel_pane()->width;
        int x = panel->panel_pane()->x1 + width - 56;
        int y = panel->panel_pane()->y1 + 19;
        // Some platforms refuse to move the pointer. Callers then either skip the test or skip
        // their click checks.
        if (!point_mouse_at(x, y))
            return false;
        click(*panel, x, y);
        release(*panel, x, y);
        return true;
    }

    std::string start_simulator(SIMULATOR_PROCESS &sim, const std::string &name, std::vector<std::string> extra = {})
    {
        // Each simulator gets its own pseudo-terminal under a temporary name, so two simulators in
        // one test do not collide.
        std::vector<std::string> arguments = {"--pty", sim.temp_path(name)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // This is EXPECT rather than ASSERT, so a failed start is reported but the path is still
        // returned for the caller.
        EXPECT_TRUE(sim.start(arguments)) << sim.last_error();
        return sim.path();
    }

    // Frames until the condition holds, or false after timeout_ms.
    template <typename CONDITION>
    bool frame_until(CONDITION condition, int timeout_ms = 20000)
    {
        uint32_t start = milliseconds_now();
        // The first frame runs before the condition is checked, so even a condition that already
        // holds costs one frame.
        for (frame(); !condition(); frame()) {
            if (static_cast<int32_t>(milliseconds_now() - start) >= timeout_ms)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool connected_and_identified()
    {
        // connected_key() is already nonzero while an attempt is still running (the cancel test
        // relies on this), so connecting() must also be false before the connection counts as
        // identified.
        return panel->connected_key() != 0 && !panel->connecting() && panel->last_identified_device() == 0;
    }

    // Connected over TCP to the simulator listening on port (0: any free one).
    void connect_over_tcp(SIMULATOR_PROCESS &sim, int port)
    {
        // Port 0 lets the simulator choose a free port. sim.port() then reports the port it
        // actually chose, and the address, the panel and the user's port are all built from that
        // number.
        ASSERT_TRUE(sim.start({"--tcp", std::to_string(port)})) << sim.last_error();
        std::snprintf(options.IP, sizeof options.IP, "127.0.0.1:%d", sim.port());
        // This replaces the panel made in SetUp with one that reaches the simulator over TCP,
        // where the port's record name is the port number as text.
        panel = std::make_unique<CONNECTION_PANEL>(std::make_unique<IP_COMPORT>(options.IP), &KVX_CATALOG, options, settings);
        // With the user's port set, the first frame starts the connection automatically, with no
        // click needed.
        std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%d", sim.port());
        panel->refresh_ports();
        lay_out();
        frame_until_settled();
        ASSERT_TRUE(connected_and_identified()) << panel->connection_message();
    }

    PROGRAM_OPTIONS options;
    GLOBAL_SETTINGS settings;
    std::unique_ptr<CONNECTION_PANEL> panel;
    std::vector<std::string> dialog_items;
    int dialog_answer = -1;
};

TEST_F(ConnectionPanelTest, WithoutPortsOnlyDisconnectedShowsAndClicksDoNothing)
{
    lay_out();
    // With no ports listed, Exit is the only button, and it gets uid 0.
    EXPECT_EQ(panel->button_count(), 1);  // "Exit" alone
    STDOUT_CAPTURE capture;
    panel->draw_all();
    // The result is ignored, because whether or not the click landed, nothing may change.
    click_plug();
    panel->draw_all();
    EXPECT_TRUE(dialog_items.empty());
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_STREQ(settings.user_connect_port, "");
    EXPECT_STREQ(settings.user_disconnect_port, "");
}

TEST_F(ConnectionPanelTest, ThirteenPortsGiveTwelveButtonsAndExitButAllAreInTheDialog)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("korvex-panel-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < 13; ++i) {
        paths.push_back((folder / ("port" + std::to_string(i))).string());
        // Each path becomes a one-byte regular file, so it exists when the panel looks at the
        // listed ports.
        std::ofstream(paths.back()).put('x');
    }
    STDOUT_CAPTURE capture;
    list_ports(paths);
    EXPECT_EQ(panel->record_count(), 13);
    // Only twelve port buttons fit, so the thirteenth button is Exit, with uid 12. The dialog
    // still offers all thirteen records.
    EXPECT_EQ(panel->button_count(), 13);
    EXPECT_EQ(panel->exit_uid(), 12);
    EXPECT_EQ(panel->value(0), panel->key_of(paths[0].c_str()));
    panel->draw_all();
    // The dialog checks run only when the pointer could be placed. dialog_answer is still -1, so
    // the click ends as "Cancelled".
    if (click_plug()) {
        panel->draw_all();
        EXPECT_EQ(dialog_items.size(), 13u);
        EXPECT_EQ(dialog_items.back(), paths[12] + " (virtual)");
        EXPECT_EQ(core->status_line().status_text(), "Cancelled");
    }
    std::filesystem::remove_all(folder);
}

TEST_F(ConnectionPanelTest, AutomaticConnectionThenGreenPlugDisconnectsForGood)
{
    SIMULATOR_PROCESS sim;
    std::string path = start_simulator(sim, "kvx");
    // The user's port is set before the list is read, so its button shows on at once, before any
    // frame.
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", path.c_str());
    STDOUT_CAPTURE capture;
    list_ports({path});
    EXPECT_EQ(panel->state(0), 1);  // the port the user chose shows on
    frame_until_settled();
    ASSERT_NE(panel->connected_key(), 0) << panel->connection_message();
    EXPECT_EQ(panel->current_record(), panel->record_by_name(path.c_str()));
    EXPECT_EQ(panel->last_identified_device(), 0);

    if (!click_plug())
        GTEST_SKIP() << "the platform does not let the test place the mouse";
    // A click on a connected (green) plug disconnects and records the port as a user disconnect,
    // which is why the next frame makes no new attempt.
    frame();
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_STREQ(settings.user_disconnect_port, path.c_str());
    EXPECT_STREQ(settings.user_connect_port, "");
    frame();  // stays disconnected
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_FALSE(panel->has_thread());
}

// DTR and RTS show left of the plug on the status row: in the text colour while asserted,
// dim while not; a pseudo-terminal reports no input lines, so no more show.
TEST_F(ConnectionPanelTest, ModemLinesShowBrightWhileAssertedAndDimOtherwise)
{
    SIMULATOR_PROCESS sim;
    std::string path = start_simulator(sim, "kvx");
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", path.c_str());
    STDOUT_CAPTURE capture;
    list_ports({path});
    // This counts pixels whose red, green and blue channels are all above 0xD0 (208), in rows 2 to
    // 29 and in columns width-220 up to width-79. With width 1000, that is x 780 to 921, left of
    // the plug at 944.
    auto bright_pixels = [this] {
        frame();
        int width = panel->panel_pane()->width;
        int count = 0;
        for (int y = 2; y < 30; ++y) {
            for (int x = width - 220; x < width - 78; ++x) {
                uint32_t argb = pixel(x, y);
                count += ((argb >> 16) & 0xFF) > 0xD0 && ((argb >> 8) & 0xFF) > 0xD0 && (argb & 0xFF) > 0xD0;
            }
        }
        return count;
    };
    // The condition is checked once more after the 10-second loop, so a condition that turns true
    // at the last moment still counts.
    auto eventually = [](const std::function<bool()> &condition) {
        uint32_t start = milliseconds_now();
        while (!condition() && static_cast<int32_t>(milliseconds_now() - start) < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    };
    // Before the first frame has connected, nothing bright shows in the modem-line area.
    EXPECT_EQ(bright_pixels(), 0);
    frame_until_settled();
    ASSERT_NE(panel->connected_key(), 0) << panel->connection_message();
    ASSERT_TRUE(eventually([&] { return panel->modem().active(); }));
    EXPECT_GT(bright_pixels(), 0);  // RTS is asserted on opening
    panel->modem().request(MODEM_ACTION::TOGGLE_RTS);
    ASSERT_TRUE(eventually([&] { return !panel->modem().rts(); }));
    // With RTS dropped, nothing is bright any more, which shows that DTR starts out not asserted.
    EXPECT_EQ(bright_pixels(), 0);
    panel->modem().request(MODEM_ACTION::TOGGLE_DTR);
    ASSERT_TRUE(eventually([&] { return panel->modem().dtr(); }));
    EXPECT_GT(bright_pixels(), 0);
}

TEST_F(ConnectionPanelTest, RedPlugDialogCancelsOrConnectsOnTheSameFrame)
{
    SIMULATOR_PROCESS sim;
    std::string path = start_simulator(sim, "kvx");
    STDOUT_CAPTURE capture;
    list_ports({path});
    frame();
    EXPECT_EQ(panel->connected_key(), 0);  // nothing chosen yet
    if (!click_plug())
        GTEST_SKIP() << "the platform does not let the test place the mouse";
    frame();
    // Only the simulator's port is offered. With dialog_answer -1, nothing connects and the status
    // reads "Cancelled".
    EXPECT_EQ(dialog_items, std::vector<std::string>{path + " (virtual)"});
    EXPECT_EQ(core->status_line().status_text(), "Cancelled");
    EXPECT_EQ(panel->connected_key(), 0);

    // The same click now picks item 0, and the connection starts on that click rather than on a
    // later frame.
    dialog_answer = 0;
    ASSERT_TRUE(click_plug());
    frame_until_settled();
    EXPECT_EQ(panel->connected_key(), panel->key_of(path.c_str())) << panel->connection_message();
    EXPECT_STREQ(settings.user_connect_port, path.c_str());
    EXPECT_STREQ(settings.user_disconnect_port, "");
}

TEST_F(ConnectionPanelTest, AnotherPortsButtonMovesTheConnection)
{
    SIMULATOR_PROCESS first;
    SIMULATOR_PROCESS second;
    std::string path_a = start_simulator(first, "a");
    // The second simulator answers with serial SN2, so identification_line() can show which of the
    // two devices was reached.
    std::string path_b = start_simulator(second, "b", {"--idn", "QUENDRIS,KVX-100,SN2,1.00"});
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", path_a.c_str());
    STDOUT_CAPTURE capture;
    list_ports({path_a, path_b});
    frame_until_settled();
    ASSERT_EQ(panel->connected_key(), panel->key_of(path_a.c_str())) << panel->connection_message();
    PORT_RECORD *b = panel->record_by_name(path_b.c_str());
    ASSERT_NE(b, nullptr);
    // Clicking another port's button while connected moves the connection there, and the user's
    // port follows.
    panel->click(b->button);
    frame_until_settled();
    EXPECT_EQ(panel->connected_key(), panel->key_of(path_b.c_str())) << panel->connection_message();
    EXPECT_STREQ(settings.user_connect_port, path_b.c_str());
    EXPECT_NE(std::string(panel->identification_line()).find("SN2"), std::string::npos);
    EXPECT_EQ(panel->state(panel->record_by_name(path_a.c_str())->button), 0);
    EXPECT_EQ(panel->state(panel->record_by_name(path_b.c_str())->button), 1);

    // The connected port's own button only disconnects.
    panel->click(panel->record_by_name(path_b.c_str())->button);
    frame();
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_STREQ(settings.user_disconnect_port, path_b.c_str());
}

TEST_F(ConnectionPanelTest, FailedAutomaticConnectionIsTriedOnceWithAnAlert)
{
    SIMULATOR_PROCESS sim;
    // The simulator is started with --silent, so identification fails, as the alert below shows.
    std::string path = start_simulator(sim, "kvx", {"--silent"});
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", path.c_str());
    STDOUT_CAPTURE capture;
    list_ports({path});
    frame_until_settled();
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_EQ(core->status_line().alert_text(),
              "No recognized response from " + path + " -- please wait 5-10 seconds and try again");
    // The failed automatic attempt is stored as a user disconnect with the user's port cleared,
    // which keeps later frames from trying the port again.
    EXPECT_STREQ(settings.user_disconnect_port, path.c_str());
    EXPECT_STREQ(settings.user_connect_port, "");
    uint32_t start = milliseconds_now();
    frame();
    EXPECT_LT(static_cast<int32_t>(milliseconds_now() - start), 500);  // no second attempt
}

TEST_F(ConnectionPanelTest, LostPortIsRecordedAsUserDisconnect)
{
    SIMULATOR_PROCESS sim;
    std::string path = start_simulator(sim, "kvx");
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", path.c_str());
    STDOUT_CAPTURE capture;
    list_ports({path});
    frame_until_settled();
    ASSERT_NE(panel->connected_key(), 0) << panel->connection_message();
    sim.stop();
    uint32_t start = milliseconds_now();
    // The loss is noticed off the frame loop, so the test polls disconnect_request for up to 5
    // seconds. One frame then acts on it.
    while (!panel->disconnect_request && static_cast<int32_t>(milliseconds_now() - start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_FALSE(panel->has_thread());
    EXPECT_STREQ(settings.user_disconnect_port, path.c_str());
    EXPECT_STREQ(settings.user_connect_port, "");
    EXPECT_FALSE(core->status_line().alert_text().empty());
}

TEST_F(ConnectionPanelTest, WithReconnectAnUnpluggedPortIsWaitedForAndConnectedWhenItReturns)
{
    // With reconnect on, losing the port starts a wait instead of counting as a user disconnect.
    options.reconnect = true;
    SIMULATOR_PROCESS sim;
    std::string path = start_simulator(sim, "kvx");
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", path.c_str());
    STDOUT_CAPTURE capture;
    list_ports({path});
    frame_until_settled();
    ASSERT_TRUE(connected_and_identified()) << panel->connection_message();

    // After SIGUSR1 the test expects the port to vanish, and after SIGUSR2 to return.
    ASSERT_EQ(::kill(sim.pid(), SIGUSR1), 0);
    ASSERT_TRUE(frame_until([&] { return panel->waiting_for_port(); }));
    EXPECT_EQ(core->status_line().status_text(), "Waiting for " + path + " to return");
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_FALSE(panel->has_thread());
    // The loss is no user disconnect: the port is still the one to connect to.
    EXPECT_STREQ(settings.user_connect_port, path.c_str());
    EXPECT_STREQ(settings.user_disconnect_port, "");
    // Its path is gone, so the port leaves the list meanwhile.
    ASSERT_TRUE(frame_until([&] { return panel->record_by_name(path.c_str()) == nullptr; }));
    EXPECT_TRUE(panel->waiting_for_port());

    ASSERT_EQ(::kill(sim.pid(), SIGUSR2), 0);
    // If the reconnection never comes, the captured console output is shown with the failure.
    ASSERT_TRUE(frame_until([&] { return connected_and_identified(); })) << capture.take();
    EXPECT_FALSE(panel->waiting_for_port());
    EXPECT_EQ(panel->current_record(), panel->record_by_name(path.c_str()));
    EXPECT_STREQ(settings.user_connect_port, path.c_str());
    EXPECT_STREQ(settings.user_disconnect_port, "");
}

// A USB adapter's removal may reach the enumeration before the hardware thread notices it: the
// connected port leaves the list while its connection still runs.
TEST_F(ConnectionPanelTest, WithReconnectAConnectedPortThatLeavesTheListIsWaitedFor)
{
    options.reconnect = true;
    SIMULATOR_PROCESS sim;
    start_simulator(sim, "kvx");
    // A symlink to the simulator's terminal stands as the adapter's path. Removing the link drops
    // the port from the list while the terminal itself, and the connection on it, keep working.
    std::string path = sim.temp_path("adapter");
    ASSERT_EQ(::symlink(sim.path().c_str(), path.c_str()), 0);
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", path.c_str());
    STDOUT_CAPTURE capture;
    list_ports({path});
    frame_until_settled();
    ASSERT_TRUE(connected_and_identified()) << panel->connection_message();

    ASSERT_EQ(::unlink(path.c_str()), 0);
    // refresh_ports() alone, with no frame, is enough to end the connection and begin the wait.
    panel->refresh_ports();
    EXPECT_TRUE(panel->waiting_for_port());
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_FALSE(panel->has_thread());
    EXPECT_STREQ(settings.user_connect_port, path.c_str());
    frame();
    EXPECT_EQ(panel->connected_key(), 0);  // not back yet

    // Recreating the link brings the path back, and the frames then reconnect through it.
    ASSERT_EQ(::symlink(sim.path().c_str(), path.c_str()), 0);
    ASSERT_TRUE(frame_until([&] { return connected_and_identified(); })) << capture.take();
    EXPECT_FALSE(panel->waiting_for_port());
}

TEST_F(ConnectionPanelTest, WithReconnectALostTcpPeerIsTriedAgainUntilItIsBack)
{
    // settings.reconnect is used here instead of options.reconnect, and the waiting must start the
    // same way.
    settings.reconnect = true;  // the setting does what the option does
    SIMULATOR_PROCESS sim;
    STDOUT_CAPTURE capture;
    connect_over_tcp(sim, 0);
    int port = sim.port();
    sim.stop();
    ASSERT_TRUE(frame_until([&] { return panel->waiting_for_port(); }));
    EXPECT_EQ(core->status_line().status_text(), "Waiting for " + std::to_string(port) + " to return");
    // An attempt while the peer is away fails and the panel goes on waiting.
    ASSERT_TRUE(frame_until([&] { return panel->connection_message()[0] != 0 && !panel->connecting(); }));
    EXPECT_TRUE(panel->waiting_for_port());
    EXPECT_STREQ(settings.user_disconnect_port, "");

    ASSERT_TRUE(sim.start({"--tcp", std::to_string(port)})) << sim.last_error();
    ASSERT_TRUE(frame_until([&] { return connected_and_identified(); })) << capture.take();
    EXPECT_FALSE(panel->waiting_for_port());
    // A TCP record's key is its port number, so the port number is what connected_key() reports.
    EXPECT_EQ(panel->connected_key(), port);
}

TEST_F(ConnectionPanelTest, ThePortsButtonEndsTheWaitingAsAUserDisconnect)
{
    options.reconnect = true;
    SIMULATOR_PROCESS sim;
    STDOUT_CAPTURE capture;
    connect_over_tcp(sim, 0);
    std::string port_text = std::to_string(sim.port());
    ASSERT_EQ(::kill(sim.pid(), SIGUSR1), 0);
    ASSERT_TRUE(frame_until([&] { return panel->waiting_for_port(); }));
    // The port's button still exists during the wait, because a TCP record is not taken off the
    // list as a vanished path is.
    panel->click(panel->record_by_name(port_text.c_str())->button);
    frame();
    EXPECT_FALSE(panel->waiting_for_port());
    EXPECT_FALSE(panel->connecting());
    EXPECT_STREQ(settings.user_disconnect_port, port_text.c_str());
    EXPECT_STREQ(settings.user_connect_port, "");
    EXPECT_EQ(core->status_line().status_text(), "Disconnected from " + port_text);

    // The peer comes back, but the user chose to stay disconnected.
    ASSERT_EQ(::kill(sim.pid(), SIGUSR2), 0);
    uint32_t start = milliseconds_now();
    // The condition only checks elapsed time, so this runs frames for about 4 seconds, within a
    // 10-second limit. The return value does not matter here.
    frame_until([&] { return static_cast<int32_t>(milliseconds_now() - start) > 2 * 2000; }, 10000);
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_FALSE(panel->has_thread());
}

TEST_F(ConnectionPanelTest, FirmwareOperationShowsOnlyTheCountAndIgnoresClicks)
{
    SIMULATOR_PROCESS sim;
    std::string path = start_simulator(sim, "kvx");
    STDOUT_CAPTURE capture;
    list_ports({path});
    // While a firmware operation is counted, the panel must ignore clicks. dialog_answer is set to
    // 0 so that an accepted plug click would visibly connect.
    panel->firmware_operations = 1;
    panel->bytes_transferred = 4096;
    dialog_answer = 0;
    panel->draw_all();
    click_plug();
    // This clicks the first port's button directly, a second click that must also be ignored.
    panel->click(0);
    frame();
    // Once the operation ends, the next frame must not act on the clicks made while it ran.
    panel->firmware_operations = 0;
    frame();  // a click made while the operation ran stays ignored
    EXPECT_TRUE(dialog_items.empty());
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_STREQ(settings.user_connect_port, "");
}

TEST_F(ConnectionPanelTest, ConnectingKeepsFramesComingAndTheButtonCancelsIt)
{
    // The peer accepts the TCP connection but never answers, so the attempt stays open across
    // frames.
    SILENT_PEER peer;
    ASSERT_TRUE(peer.ok());
    std::snprintf(options.IP, sizeof options.IP, "%s", peer.address().c_str());
    panel = std::make_unique<CONNECTION_PANEL>(std::make_unique<IP_COMPORT>(options.IP), &KVX_CATALOG, options, settings);
    std::string port_text = std::to_string(peer.port());
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", port_text.c_str());
    STDOUT_CAPTURE capture;
    panel->refresh_ports();
    lay_out();
    // Every frame returns while the TCP connection waits for an answer that never comes.
    for (int i = 0; i < 5; ++i) {
        frame();
        ASSERT_TRUE(panel->connecting());
    }
    EXPECT_EQ(panel->connected_key(), peer.port());
    // Clicking the port's own button while the attempt is running cancels it. This is reported on
    // the status line, not as an alert, and is recorded as a user disconnect.
    panel->click(panel->record_by_name(port_text.c_str())->button);
    frame();
    capture.take();
    EXPECT_FALSE(panel->connecting());
    EXPECT_FALSE(panel->has_thread());
    EXPECT_EQ(panel->connected_key(), 0);
    EXPECT_EQ(core->status_line().status_text(), "Connecting to " + port_text + " cancelled");
    EXPECT_EQ(core->status_line().alert_text(), "");
    EXPECT_STREQ(settings.user_disconnect_port, port_text.c_str());
    EXPECT_STREQ(settings.user_connect_port, "");
}

TEST_F(ConnectionPanelTest, ClosingWhileConnectingEndsTheAttemptAtOnce)
{
    SILENT_PEER peer;
    ASSERT_TRUE(peer.ok());
    std::snprintf(options.IP, sizeof options.IP, "%s", peer.address().c_str());
    panel = std::make_unique<CONNECTION_PANEL>(std::make_unique<IP_COMPORT>(options.IP), &KVX_CATALOG, options, settings);
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%d", peer.port());
    STDOUT_CAPTURE capture;
    panel->refresh_ports();
    lay_out();
    frame();
    ASSERT_TRUE(panel->connecting());
    // The rate is set as the attempt begins to open the port, past its last look at a stop.
    uint32_t start = milliseconds_now();
    // This polls every millisecond, for up to 10 seconds, until the rate is set, so the panel is
    // destroyed only after the attempt has gone past its last check for a stop.
    while (panel->current_baud() == 0 && static_cast<int32_t>(milliseconds_now() - start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(panel->current_baud(), 0u);
    start = milliseconds_now();
    // Destroying the panel must end the attempt; the timing shows it does so without waiting out
    // the IP connection timeout.
    panel.reset();
    // Not held until the connection attempt gives up by itself.
    EXPECT_LT(static_cast<int32_t>(milliseconds_now() - start), IPCONN::CONNECT_TIMEOUT_MS);
}

TEST_F(ConnectionPanelTest, ALongConnectionErrorAlsoGoesToTheConsole)
{
    // A path long enough that no status line shows the whole error.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvex-panel-" + std::to_string(getpid())) / std::string(200, 'd');
    std::filesystem::create_directories(folder);
    std::string path = (folder / "port").string();
    // The port is a regular file, not a terminal, so opening it as a serial port fails with
    // ENOTTY.
    std::ofstream(path).put('x');  // no terminal: the connection fails
    std::vector<std::string> printed_errors;
    panel->set_error_printer([&](const char *text) { printed_errors.emplace_back(text); });
    std::snprintf(settings.user_connect_port, sizeof settings.user_connect_port, "%s", path.c_str());
    STDOUT_CAPTURE capture;
    list_ports({path});
    frame_until_settled();
    std::string error = "Error connecting to " + path + ": " + std::strerror(ENOTTY);
    // The error is printed exactly once, with the same text that the alert shows.
    EXPECT_EQ(printed_errors, std::vector<std::string>{error});
    EXPECT_EQ(core->status_line().alert_text(), error);
    // The parent folder is the per-process folder, so removing it also deletes the long directory
    // and the file inside it.
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
