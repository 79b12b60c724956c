// End to end: an SCPI instrument that the device file does not name, through its generic
// entry, and a device that does not speak SCPI in raw mode: typed to, sent a file, logged.
#include "e2e_fixture.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

// Where the first row's buttons sit in a window of the default size (see the session tests).
// A model without firmware actions has no Update and Verify buttons: its actions start after
// the Send button.
constexpr int BUTTON_ROW_Y = 193;
constexpr int SEND_FILE_X = 16 + 13 * 10 + 8 + 30;
constexpr int FIRST_ACTION_X = 16 + 208 + 20;

TEST_F(KorvexSession, AGenericInstrumentConnectsAndRunsItsActions)
{
    start_instrument({"--idn", "ACME,XYZ-9,SN1,1.0"});
    start_korvex({});
    ASSERT_TRUE(korvex_->wait_for_output("Response 0: [ACMEXYZ-9SN11.0]", 20000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Connected to ", 10000)) << korvex_->output();
    std::this_thread::sleep_for(1s);
    send_line("FOO");
    ASSERT_TRUE(korvex_->click(FIRST_ACTION_X, BUTTON_ROW_Y)); // "Errors": SYST:ERR?
    EXPECT_TRUE(wait_file_contains(log_, "-113,\"Undefined header\"", 10000)) << read_file(log_) << korvex_->output();
}

TEST_F(KorvexSession, RawModeSendsTypedLinesAndFilesAndLogsEverything)
{
    start_instrument({"--no-idn", "--echo", "--line-end", "cr"});
    start_korvex({"-raw", "-eol=cr"});
    ASSERT_TRUE(korvex_->wait_for_output("(Raw connection to " + sim_.path(), 20000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Connected to ", 10000)) << korvex_->output();
    std::this_thread::sleep_for(1s);
    send_line("VOLT 2");
    send_line("VOLT?");
    ASSERT_TRUE(wait_file_contains(log_, "VOLT 2\nVOLT?\n2\n", 10000)) << read_file(log_) << korvex_->output();

    std::string script = home_ + "/script.txt";
    std::ofstream(script) << "VOLT 3\n; a comment\nwait 700\nVOLT?\n";
    ASSERT_TRUE(korvex_->click(SEND_FILE_X, BUTTON_ROW_Y));
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(korvex_->answer_dialog("Send file", script));
    EXPECT_TRUE(wait_file_contains(log_, "VOLT 3\nVOLT?\n3\n", 15000)) << read_file(log_);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 700ms);
    std::string logged = read_file(log_);
    EXPECT_EQ(logged.find("*OPC?"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("*IDN?"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("comment"), std::string::npos) << logged;
}

} // namespace
