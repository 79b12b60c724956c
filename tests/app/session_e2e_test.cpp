// End to end: connection to the remembered port, identification, typed commands, actions by
// button and by trigger, a file played line by line, reconnection, the recon marker file and
// the settings that survive a restart.
#include "e2e_fixture.h"
#include "tests/connect/loopback_server.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST_F(KorvexSession, ConnectsToTheRememberedPortAndLogsTheAnswerToATypedCommand)
{
    start_instrument();
    start_korvex({"-dev"});
    ASSERT_TRUE(identified()) << korvex_->output();
    send_line("*IDN?");
    EXPECT_TRUE(wait_file_contains(log_, "QUENDRIS,KVX-100,SN000123,1.00", 10000)) << korvex_->output();

    // Esc closes the program in development mode; the settings are saved on the way out.
    ASSERT_TRUE(korvex_->key("Escape"));
    EXPECT_EQ(korvex_->wait_exit(20000), 0) << korvex_->output();
    std::string settings = read_file(korvex_->settings_file());
    EXPECT_NE(settings.find(sim_.path()), std::string::npos) << settings;
    EXPECT_NE(settings.find("view_borders"), std::string::npos);
    EXPECT_NE(settings.find("*IDN?"), std::string::npos);

    // A second start connects again by itself and re-sends the last command on Enter.
    start_korvex({"-dev"});
    ASSERT_TRUE(identified()) << korvex_->output();
    std::string before = read_file(log_);
    ASSERT_TRUE(korvex_->key("Return"));
    EXPECT_TRUE(wait_file_contains(log_, before + "QUENDRIS", 10000)) << read_file(log_) << korvex_->output();
}

TEST_F(KorvexSession, ATriggerRunsItsActionAndAltNReconnects)
{
    start_instrument();
    start_korvex({});
    ASSERT_TRUE(identified()) << korvex_->output();
    // Two unknown commands leave two errors; reading the first one triggers "Clear errors"
    // (*CLS), so the next read finds the queue empty.
    send_line("FOO");
    send_line("BAR");
    send_line("SYST:ERR?");
    ASSERT_TRUE(wait_file_contains(log_, "-113,\"Undefined header\"", 10000)) << korvex_->output();
    std::this_thread::sleep_for(1s);
    send_line("SYST:ERR?");
    EXPECT_TRUE(wait_file_contains(log_, "0,\"No error\"", 10000)) << read_file(log_);

    ASSERT_TRUE(korvex_->key("alt+n"));
    EXPECT_TRUE(identified()) << korvex_->output();
}

// Where the first row's buttons sit in a window of the default size: the button bar starts
// at (16, 181) of the client area; the built-in buttons take 478 pixels before the actions.
constexpr int BUTTON_ROW_Y = 193;
constexpr int SEND_FILE_X = 16 + 13 * 10 + 8 + 30;
constexpr int FIRST_ACTION_X = 16 + 478 + 30;

TEST_F(KorvexSession, AnActionRunsByItsButtonAndAFilePlaysLineByLine)
{
    start_instrument();
    start_korvex({});
    ASSERT_TRUE(identified()) << korvex_->output();
    send_line("FOO");
    ASSERT_TRUE(korvex_->click(FIRST_ACTION_X, BUTTON_ROW_Y)); // "Errors": SYST:ERR?
    ASSERT_TRUE(wait_file_contains(log_, "-113,\"Undefined header\"", 10000)) << read_file(log_);
    std::this_thread::sleep_for(1s); // the action ends with its "*OPC?"; clicks wait till then

    std::string script = home_ + "/script.txt";
    std::ofstream(script) << "*RST\n\n; settle first\nwait 500\nSYST:ERR?\n";
    ASSERT_TRUE(korvex_->click(SEND_FILE_X, BUTTON_ROW_Y));
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(korvex_->answer_dialog("Send file", script));
    EXPECT_TRUE(wait_file_contains(log_, "0,\"No error\"", 15000)) << read_file(log_);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 500ms);

    // A line that is never completed (the instrument went into its bootloader) ends the file
    // with the time-out; the lines after it are not sent.
    std::string stalls = home_ + "/stalls.txt";
    std::ofstream(stalls) << "SYST:ISP@\nwait 300\n*RST\nVOLT 7\n";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(korvex_->click(SEND_FILE_X, BUTTON_ROW_Y));
    ASSERT_TRUE(korvex_->answer_dialog("Send file", stalls));
    EXPECT_TRUE(korvex_->wait_for_output("Communications timeout", 15000)) << korvex_->output();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(korvex_->output().find("VOLT 7"), std::string::npos) << korvex_->output();
}

// A click on the console gives the focus to its scroll bar; what is typed next still reaches
// the entry field.
TEST_F(KorvexSession, TypingAfterAClickOnTheConsoleGoesToTheEntryField)
{
    start_instrument();
    start_korvex({});
    ASSERT_TRUE(identified()) << korvex_->output();
    // More lines than the console shows, so that its scroll bar is there to take the click.
    for (int i = 0; i < 10; ++i)
        send_line("HELP?");
    auto count = [](const std::string &text, const std::string &part) {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    };
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (count(read_file(log_), "Commands:") < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(count(read_file(log_), "Commands:"), 10) << read_file(log_);
    ASSERT_TRUE(korvex_->click(300, BUTTON_ROW_Y + 150));
    std::this_thread::sleep_for(500ms); // the click is taken before the keys
    send_line("SYST:ERR?");
    EXPECT_TRUE(wait_file_contains(log_, "0,\"No error\"", 10000)) << read_file(log_) << korvex_->output();
}

TEST_F(KorvexSession, OverTcpTheIpOptionConnectsAndCtrlDDisconnects)
{
    ASSERT_TRUE(sim_.start({"--tcp", "0"})) << sim_.last_error();
    korvex_ = std::make_unique<KORVEX_PROCESS>(home_);
    ASSERT_TRUE(korvex_->start({"-IP=127.0.0.1:" + std::to_string(sim_.port()), "-file=" + log_}));
    ASSERT_TRUE(identified()) << korvex_->output();
    send_line("*IDN?");
    EXPECT_TRUE(wait_file_contains(log_, "QUENDRIS,KVX-100,SN000123,1.00", 10000)) << korvex_->output();
    ASSERT_TRUE(korvex_->key("ctrl+d"));
    EXPECT_TRUE(korvex_->wait_for_output("Serial thread terminated", 10000)) << korvex_->output();
}

TEST_F(KorvexSession, AltICancelsATcpConnectionThatNeverAnswers)
{
    SILENT_PEER peer;
    ASSERT_TRUE(peer.ok());
    korvex_ = std::make_unique<KORVEX_PROCESS>(home_);
    ASSERT_TRUE(korvex_->start({"-IP=" + peer.address()}));
    ASSERT_TRUE(korvex_->wait_for_output("Attempting to connect to server", 20000)) << korvex_->output();
    // Alt stays down until the window has taken the key, however long that takes.
    ASSERT_TRUE(korvex_->focus());
    ASSERT_EQ(run_program({"xdotool", "keydown", "alt"}), 0);
    ASSERT_TRUE(korvex_->key("i"));
    bool cancelled = korvex_->wait_for_output("Connecting to " + std::to_string(peer.port()) + " cancelled", 10000);
    run_program({"xdotool", "keyup", "alt"});
    EXPECT_TRUE(cancelled) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Error connecting to"), std::string::npos) << korvex_->output();
}

// Shift held while the program starts: the settings file is not read (the remembered port is
// not connected); released before the close, the settings are written as usual.
TEST_F(KorvexSession, ShiftHeldAtStartSkipsTheSettingsFile)
{
    start_instrument();
    korvex_ = std::make_unique<KORVEX_PROCESS>(home_);
    ASSERT_TRUE(korvex_->hold_shift());
    ASSERT_TRUE(korvex_->start({"-ports=" + sim_.path(), "-file=" + log_}));
    ASSERT_TRUE(korvex_->wait_for_output("Enumerate all UARTs", 20000)) << korvex_->output();
    korvex_->release_keys();
    EXPECT_EQ(korvex_->output().find("BV: Reading"), std::string::npos) << korvex_->output();
    ASSERT_TRUE(korvex_->close_window());
    EXPECT_EQ(korvex_->wait_exit(20000), 0) << korvex_->output();
    EXPECT_NE(korvex_->output().find("BV: Writing Korvex_globals.ini"), std::string::npos) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("Connected to "), std::string::npos) << korvex_->output();

    start_korvex({});
    EXPECT_TRUE(korvex_->wait_for_output("BV: Reading Korvex_globals.ini", 20000)) << korvex_->output();
}

TEST_F(KorvexSession, TheReconMarkerHoldsTheConnectionDown)
{
    start_instrument();
    std::string marker = home_ + "/recon";
    std::ofstream(marker) << "left over";
    start_korvex({"-recon=" + marker});
    ASSERT_TRUE(identified()) << korvex_->output();
    EXPECT_FALSE(fs::exists(marker)); // a left-over marker is deleted at start
    std::ofstream(marker) << "hold";
    ASSERT_TRUE(korvex_->wait_for_output("Serial thread terminated", 5000)) << korvex_->output();
    fs::remove(marker);
    EXPECT_TRUE(identified()) << korvex_->output();
}

TEST_F(KorvexSession, APlayedLineOf600CharactersArrivesAs510AndTheRest)
{
    // The instrument echoes each line it received (a device without connect strings leaves the
    // echo on), so the log shows the lines as they arrived.
    start_instrument({"--echo"});
    std::ofstream(home_ + "/devices.xml") << "<device name-contains='KVX-100'/>\n";
    start_korvex({"-xmlpath=" + home_ + "/", "-xmlfile=devices.xml"});
    ASSERT_TRUE(korvex_->wait_for_output("Response 1: [QUENDRISKVX-100SN0001231.00]", 20000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Connected to ", 10000)) << korvex_->output();
    std::this_thread::sleep_for(1s); // as identified(): the window is laid out for the device
    std::string script = home_ + "/long.txt";
    std::ofstream(script) << std::string(510, 'A') << std::string(90, 'B') << "\n";
    ASSERT_TRUE(korvex_->click(SEND_FILE_X, BUTTON_ROW_Y));
    ASSERT_TRUE(korvex_->answer_dialog("Send file", script));
    ASSERT_TRUE(wait_file_contains(log_, "\n" + std::string(90, 'B') + "\n", 15000)) << read_file(log_);
    std::istringstream log(read_file(log_));
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, std::string(510, 'A'));
}

} // namespace
