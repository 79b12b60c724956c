// The whole program under Xvfb against the simulator: connection to the remembered port,
// identification, typed commands, triggered actions, reconnection, the recon marker file,
// firmware updates through serflash and the settings that survive a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "korvex_process.h"
#include "tests/support/simulator_process.h"
#include "util/settings.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool wait_file_contains(const std::string &path, const std::string &text, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (read_file(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Sets a file's modification time to now + seconds, as a new build of it would.
void touch(const std::string &path, int seconds)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

class KorvexSession : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvex-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        log_ = home_ + "/received.log";
    }

    void TearDown() override
    {
        korvex_.reset();
        sim_.stop();
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // Starts the simulator on a pseudo-terminal and remembers it as the port to connect to.
    void start_instrument(std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"--pty", sim_.temp_path("kvx")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim_.start(arguments)) << sim_.last_error();
        remember_port(sim_.path());
    }

    void remember_port(const std::string &port)
    {
        std::string folder = home_ + "/config/Quendris/Korvex/";
        fs::create_directories(folder);
        register_settings();
        std::snprintf(global_settings().user_connect_port, KV_STRING_SIZE, "%s", port.c_str());
        global_settings().user_disconnect_port[0] = 0;
        global_store().capture();
        ASSERT_TRUE(global_store().save(folder.c_str(), "Korvex", "globals.ini"));
    }

    void start_korvex(std::vector<std::string> options)
    {
        options.push_back("-ports=" + sim_.path());
        options.push_back("-file=" + log_);
        korvex_ = std::make_unique<KORVEX_PROCESS>(home_);
        ASSERT_TRUE(korvex_->start(options));
    }

    // The connection log prints each identification answer without its commas.
    bool identified(const std::string &version = "1.00", int timeout_ms = 20000)
    {
        return korvex_->wait_for_output("Response 0: [QUENDRISKVX-100SN000123" + version + "]", timeout_ms);
    }

    void send_line(const std::string &command)
    {
        ASSERT_TRUE(korvex_->type(command));
        ASSERT_TRUE(korvex_->key("Return"));
    }

    std::string session_log() const { return read_file(home_ + "/data/Quendris/Korvex/Korvex_log.txt"); }

    std::string make_hex(const std::string &name, const std::string &version)
    {
        std::string path = home_ + "/" + name;
        EXPECT_EQ(SIMULATOR_PROCESS::run_to_end({"--make-hex", path, "--version", version}), 0);
        return path;
    }

    std::string home_;
    std::string log_;
    SIMULATOR_PROCESS sim_;
    std::unique_ptr<KORVEX_PROCESS> korvex_;
};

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
    EXPECT_TRUE(wait_file_contains(log_, before + "QUENDRIS", 10000)) << read_file(log_);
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

TEST_F(KorvexSession, WatchedHexFileUpdatesTheFirmwareThroughSerflash)
{
    start_instrument();
    std::string hex = make_hex("KVX100_fw_2.10.hex", "2.10");
    start_korvex({"-watch=" + hex});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(hex, 5);
    ASSERT_TRUE(korvex_->wait_for_output("Updating from " + hex, 5000)) << korvex_->output();
    ASSERT_TRUE(korvex_->wait_for_output("Elapsed = ", 60000)) << korvex_->output();
    // The instrument restarts from the new image and identifies with its version.
    EXPECT_TRUE(identified("2.10", 30000)) << korvex_->output();
    EXPECT_EQ(korvex_->output().find("exited with code"), std::string::npos);
}

TEST_F(KorvexSession, AnIncompatibleHexNameIsRefused)
{
    start_instrument();
    std::string hex = make_hex("other_device.hex", "2.10");
    start_korvex({"-watch=" + hex});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(hex, 5);
    ASSERT_TRUE(korvex_->wait_for_output("Updating from " + hex, 5000)) << korvex_->output();
    EXPECT_TRUE(wait_file_contains(home_ + "/data/Quendris/Korvex/Korvex_log.txt",
                                   ".HEX file does not appear to be compatible with the attached device", 10000))
        << session_log();
    EXPECT_EQ(korvex_->output().find("Elapsed = "), std::string::npos);
}

TEST_F(KorvexSession, AFailingUpdateReportsAndLeavesTheWindowWorking)
{
    start_instrument({"--nack-at", "4"});
    std::string hex = make_hex("KVX100_fw_3.00.hex", "3.00");
    start_korvex({"-watch=" + hex, "-dev"});
    ASSERT_TRUE(identified()) << korvex_->output();
    touch(hex, 5);
    ASSERT_TRUE(korvex_->wait_for_output("Elapsed = ", 60000)) << korvex_->output();
    EXPECT_TRUE(wait_file_contains(home_ + "/data/Quendris/Korvex/Korvex_log.txt",
                                   "Operation failed: please cycle power, restart Korvex, and retry", 10000))
        << session_log();
    // The window still answers and closes cleanly.
    ASSERT_TRUE(korvex_->key("Escape"));
    EXPECT_EQ(korvex_->wait_exit(20000), 0) << korvex_->output();
}

} // namespace
