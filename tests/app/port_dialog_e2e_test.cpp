// The port selection dialog of the real program under Xvfb, driven by key events: the baud
// rate, line format, flow control and mode chosen for a port are used at once, remembered in the
// settings file for the next run, and the command line's options take their place for a run.
#include "e2e_fixture.h"

namespace e2e {
namespace {

// The red plug of the connection panel in a window of the default size: the panel starts at
// (8, 8) of the client area and, with one port, is 632 pixels wide; the plug is centred 56
// pixels left of its right edge and 19 below its top.
constexpr int PLUG_X = 8 + 632 - 56;
constexpr int PLUG_Y = 8 + 19;

class PortDialog : public KorvexSession {
protected:
    void start_unremembered_instrument()
    {
        ASSERT_TRUE(sim_.start({"--pty", sim_.temp_path("kvx")})) << sim_.last_error();
    }

    void close_korvex()
    {
        ASSERT_TRUE(korvex_->close_window());
        ASSERT_EQ(korvex_->wait_exit(30000), 0) << korvex_->output();
    }

    // Keys as a user presses them in the focused dialog: a key name, or text to type.
    static bool press(const std::string &key) { return run_program({"xdotool", "key", key}) == 0; }
    static bool type(const std::string &text) { return run_program({"xdotool", "type", "--delay", "20", text}) == 0; }
};

TEST_F(PortDialog, TheLineChosenForAPortIsUsedRememberedAndOverriddenByOptions)
{
    start_unremembered_instrument();
    start_korvex({"-UART=(virtual)"});
    ASSERT_FALSE(korvex_->window_id().empty());
    std::this_thread::sleep_for(1s); // the first frames lay the panel out with the port
    ASSERT_TRUE(korvex_->click(PLUG_X, PLUG_Y));
    ASSERT_TRUE(korvex_->focus_dialog("Serial port selection")) << korvex_->output();
    // The port list has the focus; each Tab moves to the next list, and typing picks the item
    // that starts with the text.
    for (const char *step : {"Tab", "9600", "Tab", "7", "Tab", "E", "Tab", "2", "Tab", "R"}) {
        bool is_key = std::string(step) == "Tab";
        ASSERT_TRUE(is_key ? press(step) : type(step)) << step;
    }
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(korvex_->wait_for_output("(Connect at 9600 bps)", 20000)) << korvex_->output();
    EXPECT_TRUE(identified()) << korvex_->output();
    close_korvex();
    const std::string remembered = "\"" + sim_.path() + "\" baud=9600 line=7E2 flow=rtscts";
    EXPECT_NE(read_file(korvex_->settings_file()).find(remembered), std::string::npos)
        << read_file(korvex_->settings_file());

    // The next run connects to the chosen port by itself, with its line.
    start_korvex({"-UART=(virtual)"});
    EXPECT_TRUE(korvex_->wait_for_output("(Connect at 9600 bps)", 20000)) << korvex_->output();
    EXPECT_TRUE(identified()) << korvex_->output();
    close_korvex();

    // Options given win for their run and change nothing that is remembered.
    start_korvex({"-UART=(virtual)", "-baud=57600", "-line=8N1", "-flow=none"});
    EXPECT_TRUE(korvex_->wait_for_output("(Connect at 57600 bps)", 20000)) << korvex_->output();
    EXPECT_TRUE(identified()) << korvex_->output();
    close_korvex();
    EXPECT_NE(read_file(korvex_->settings_file()).find(remembered), std::string::npos)
        << read_file(korvex_->settings_file());
}

// Raw chosen as the mode of a port connects it without identification at once and in the next
// run; the simulator echoes what it receives, so an "*IDN?" sent would reach the log.
TEST_F(PortDialog, RawChosenAsAPortsModeIsRememberedAndConnectsRaw)
{
    ASSERT_TRUE(sim_.start({"--pty", sim_.temp_path("kvx"), "--echo"})) << sim_.last_error();
    start_korvex({"-UART=(virtual)"});
    ASSERT_FALSE(korvex_->window_id().empty());
    std::this_thread::sleep_for(1s); // the first frames lay the panel out with the port
    ASSERT_TRUE(korvex_->click(PLUG_X, PLUG_Y));
    ASSERT_TRUE(korvex_->focus_dialog("Serial port selection")) << korvex_->output();
    // Past the baud rate, data bits, parity, stop bits and flow control to the mode.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(press("Tab"));
    ASSERT_TRUE(type("r"));
    ASSERT_TRUE(press("Return"));
    auto connects_raw = [this](const std::string &command) {
        ASSERT_TRUE(korvex_->wait_for_output("(Raw connection to " + sim_.path(), 20000)) << korvex_->output();
        ASSERT_TRUE(korvex_->wait_for_output("Connected to ", 10000)) << korvex_->output();
        std::this_thread::sleep_for(1s);
        send_line(command);
        ASSERT_TRUE(wait_file_contains(log_, command + "\n", 10000)) << read_file(log_) << korvex_->output();
        EXPECT_EQ(read_file(log_).find("*IDN?"), std::string::npos) << read_file(log_);
        EXPECT_EQ(korvex_->output().find("Response 0:"), std::string::npos) << korvex_->output();
    };
    connects_raw("VOLT 2");
    close_korvex();
    const std::string remembered = "\"" + sim_.path() + "\" baud=auto line=8N1 flow=none mode=raw";
    EXPECT_NE(read_file(korvex_->settings_file()).find(remembered), std::string::npos)
        << read_file(korvex_->settings_file());

    // The next run connects to the port by itself, raw again.
    start_korvex({"-UART=(virtual)"});
    connects_raw("VOLT 3");
    close_korvex();
}

}  // namespace
}  // namespace e2e
