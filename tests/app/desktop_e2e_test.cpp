// End to end: the program as a desktop citizen under Xvfb. Termination signals close it like
// the window's close (settings saved), a saved placement off the screen is brought back, and
// the window carries its icon for the window manager.
#include "e2e_fixture.h"

#include <csignal>
#include <regex>

namespace {

using namespace e2e;
using namespace std::chrono_literals;

// Xvfb's screen in these tests (see the GUI test rule of the build).
constexpr long SCREEN_WIDTH = 1920;
constexpr long SCREEN_HEIGHT = 1200;

TEST_F(KorvexSession, TerminationSignalsCloseLikeTheWindowAndSaveTheSettings)
{
    start_instrument();
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        start_korvex({});
        ASSERT_TRUE(identified()) << korvex_->output();
        const std::string before = read_file(log_);
        send_line("*IDN?");
        ASSERT_TRUE(wait_file_contains(log_, before + "QUENDRIS", 20000)) << read_file(log_);
        // The program read its settings at start; only a save on the way out brings them back.
        ASSERT_EQ(std::remove(korvex_->settings_file().c_str()), 0);
        ASSERT_EQ(::kill(korvex_->pid(), number), 0);
        EXPECT_EQ(korvex_->wait_exit(30000), 0) << korvex_->output();
        EXPECT_NE(read_file(korvex_->settings_file()).find("*IDN?"), std::string::npos);
        const std::string output = korvex_->output();
        const size_t closing = output.find("OSW: Signal " + std::to_string(number) + " received, closing");
        ASSERT_NE(closing, std::string::npos) << output;
        EXPECT_NE(output.find("Serial thread terminated", closing), std::string::npos) << output;
    }
}

TEST_F(KorvexSession, APlacementOffTheScreenIsBroughtBackAndHasTheIcon)
{
    start_instrument();
    {
        std::string folder = home_ + "/config/Quendris/Korvex/";
        std::snprintf(global_settings().window_placement, KV_STRING_SIZE, "%s",
                      "0x0, 1, (-1,-1), (-1,-1), (3000,3000,3822,3628)");
        global_store().capture();
        ASSERT_TRUE(global_store().save(folder.c_str(), "Korvex", "globals.ini"));
    }
    start_korvex({});
    ASSERT_TRUE(identified()) << korvex_->output();

    const std::string window = korvex_->window_id();
    ASSERT_FALSE(window.empty());
    std::string icon;
    ASSERT_EQ(run_program({"xprop", "-id", window, "_NET_WM_ICON"}, 10000, &icon), 0);
    EXPECT_NE(icon.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << icon;

    ASSERT_EQ(::kill(korvex_->pid(), SIGTERM), 0);
    ASSERT_EQ(korvex_->wait_exit(30000), 0) << korvex_->output();
    const std::string settings = read_file(korvex_->settings_file());
    std::smatch placement;
    ASSERT_TRUE(std::regex_search(settings, placement,
                                  std::regex(R"("window_placement" 0x[0-9A-F]+, \d+, \(-?\d+,-?\d+\), )"
                                             R"(\(-?\d+,-?\d+\), \((-?\d+),(-?\d+),(-?\d+),(-?\d+)\))")))
        << settings;
    const long left = std::stol(placement[1]), top = std::stol(placement[2]);
    const long right = std::stol(placement[3]), bottom = std::stol(placement[4]);
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(right, SCREEN_WIDTH);
    EXPECT_LE(bottom, SCREEN_HEIGHT);
    EXPECT_EQ(right - left, 822);
    EXPECT_EQ(bottom - top, 628);
}

}  // namespace
