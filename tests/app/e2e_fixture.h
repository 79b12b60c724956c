// The whole program under Xvfb against the simulator: the fixture of the end-to-end tests.
// Each test gets a private home (settings, data, log file), a simulated instrument on a
// pseudo-terminal remembered as the port to connect to, and the real korvex program.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "korvex_process.h"
#include "tests/support/child_program.h"
#include "tests/support/simulator_process.h"
#include "util/settings.h"

namespace e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool wait_file_contains(const std::string &path, const std::string &text, int timeout_ms)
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
inline void touch(const std::string &path, int seconds)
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
    // Returns once the connection is complete and the window has been laid out for it.
    bool identified(const std::string &version = "1.00", int timeout_ms = 20000)
    {
        if (!korvex_->wait_for_output("Response 0: [QUENDRISKVX-100SN000123" + version + "]", timeout_ms) ||
            !korvex_->wait_for_output("Connected to ", 10000))
            return false;
        std::this_thread::sleep_for(1s);
        return true;
    }

    void send_line(const std::string &command)
    {
        ASSERT_TRUE(korvex_->type(command));
        ASSERT_TRUE(korvex_->key("Return"));
    }

    std::string make_hex(const std::string &name, const std::string &version)
    {
        std::string path = home_ + "/" + name;
        EXPECT_EQ(SIMULATOR_PROCESS::run_to_end({"--make-hex", path, "--fw-version", version}), 0);
        return path;
    }

    std::string home_;
    std::string log_;
    SIMULATOR_PROCESS sim_;
    std::unique_ptr<KORVEX_PROCESS> korvex_;
};

} // namespace e2e
