// End to end: with -reconnect the program waits for a lost instrument and connects to it again
// when its port returns; Alt+I ends the waiting. The simulator pulls its pseudo-terminal out on
// SIGUSR1 and makes a new one at the same path on SIGUSR2.
#include <csignal>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

TEST_F(KorvexSession, WithReconnectALostPortIsConnectedAgainWhenItReturns)
{
    start_instrument();
    start_korvex({"-reconnect"});
    ASSERT_TRUE(identified()) << korvex_->output();

    ASSERT_EQ(::kill(sim_.pid(), SIGUSR1), 0);
    ASSERT_TRUE(korvex_->wait_for_output("Waiting for " + sim_.path() + " to return", 20000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output(sim_.path() + " removed", 20000)) << korvex_->output();
    ASSERT_EQ(::kill(sim_.pid(), SIGUSR2), 0);
    ASSERT_TRUE(identified()) << korvex_->output();

    send_line("*IDN?");
    EXPECT_TRUE(wait_file_contains(log_, "QUENDRIS,KVX-100,SN000123,1.00", 10000)) << korvex_->output();
    ASSERT_TRUE(korvex_->close_window());
    EXPECT_EQ(korvex_->wait_exit(20000), 0) << korvex_->output();
    std::string settings = read_file(korvex_->settings_file());
    EXPECT_NE(settings.find("\"user_connect_port\" " + sim_.path() + "\n"), std::string::npos) << settings;
}

TEST_F(KorvexSession, AltIEndsTheWaitingForALostPort)
{
    start_instrument();
    start_korvex({"-reconnect"});
    ASSERT_TRUE(identified()) << korvex_->output();

    ASSERT_EQ(::kill(sim_.pid(), SIGUSR1), 0);
    ASSERT_TRUE(korvex_->wait_for_output("Waiting for " + sim_.path() + " to return", 20000)) << korvex_->output();
    ASSERT_TRUE(korvex_->key("alt+i"));
    ASSERT_TRUE(korvex_->wait_for_output("Disconnected from " + sim_.path(), 10000)) << korvex_->output();

    // The port comes back and is listed again, but the user chose to stay disconnected.
    ASSERT_EQ(::kill(sim_.pid(), SIGUSR2), 0);
    ASSERT_TRUE(korvex_->wait_for_output(sim_.path() + " attached", 20000)) << korvex_->output();
    ASSERT_TRUE(korvex_->close_window());
    EXPECT_EQ(korvex_->wait_exit(20000), 0) << korvex_->output();
    std::string output = korvex_->output();
    EXPECT_EQ(output.find("Connecting to", output.find("Disconnected from " + sim_.path())), std::string::npos)
        << output;
    std::string settings = read_file(korvex_->settings_file());
    EXPECT_NE(settings.find("\"user_disconnect_port\" " + sim_.path() + "\n"), std::string::npos) << settings;
}

} // namespace
