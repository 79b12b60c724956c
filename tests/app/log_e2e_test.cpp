// End to end: the log of a typed dialogue with "logsent" and "logtime", a "lines" value that
// is no number, and Alt+T and Alt+X through the X server, the first remembered on exit.
#include <regex>

#include "e2e_fixture.h"

namespace {

using namespace e2e;

TEST_F(KorvexSession, TheLogHoldsTheTypedDialogueWithTimesAndAltTIsRemembered)
{
    start_instrument();
    start_korvex({"-dev", "-logsent", "-logtime", "-lines=abc"});
    EXPECT_TRUE(korvex_->wait_for_output("Console lines \"abc\" is not a number from 1 to 1000000: keeping 349", 10000))
        << korvex_->output();
    ASSERT_TRUE(identified()) << korvex_->output();
    send_line("*IDN?");
    ASSERT_TRUE(wait_file_contains(log_, "QUENDRIS,KVX-100,SN000123,1.00\n", 10000)) << korvex_->output();
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
    std::string log = read_file(log_);
    EXPECT_TRUE(std::regex_match(log, std::regex(stamp + R"(> \*IDN\?\n)" + stamp + "QUENDRIS,KVX-100,SN000123,1.00\n")))
        << log;

    ASSERT_TRUE(korvex_->key("alt+t"));
    ASSERT_TRUE(korvex_->key("alt+x"));
    ASSERT_TRUE(korvex_->key("alt+x"));
    ASSERT_TRUE(korvex_->key("Escape"));
    EXPECT_EQ(korvex_->wait_exit(20000), 0) << korvex_->output();
    std::string settings = read_file(korvex_->settings_file());
    EXPECT_NE(settings.find("\"console_timestamps\" True"), std::string::npos) << settings;
}

} // namespace
