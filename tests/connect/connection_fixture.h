// The connection tests' fixture (a CONNECTION over a real port, with the simulator or an
// instrument that the test plays on a pseudo-terminal) and its helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connect/connection.h"
#include "connect/ipconn.h"
#include "framework/core.h"
#include "tests/connect/loopback_server.h"
#include "tests/connect/pty_pair.h"
#include "tests/connect/test_catalog.h"
#include "tests/support/simulator_process.h"
#include "util/timeutil.h"

namespace {

inline bool eventually(const std::function<bool()> &condition, int timeout_ms = 5000)
{
    uint32_t start = milliseconds_now();
    while (!condition()) {
        if (static_cast<int32_t>(milliseconds_now() - start) > timeout_ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::vector<std::string> drain_queue(RX_QUEUE &queue)
{
    std::vector<std::string> lines;
    char line[LINE_QUEUE::LINE_SIZE];
    while (queue.pop(line, sizeof line))
        lines.emplace_back(line);
    return lines;
}

const TEST_CATALOG KVX_CATALOG{{"kvx_100", {}, {}}};

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::snprintf(options.baud, sizeof options.baud, "115200");
        options.latency_ms = 0;
    }

    void TearDown() override
    {
        if (connection != nullptr)
            connection->remove_receiver(&receiver);
        connection.reset();
    }

    void make(const DEVICE_CATALOG *catalog, std::unique_ptr<COMPORT> port = std::make_unique<COMPORT>())
    {
        connection = std::make_unique<CONNECTION>(std::move(port), catalog, options, settings);
        connection->add_receiver(&receiver);
    }

    // Lists path through the "ports" option and returns its record.
    PORT_RECORD *add_port(const std::string &path)
    {
        std::snprintf(options.ports, sizeof options.ports, "%s", path.c_str());
        connection->refresh_ports();
        return connection->record_by_name(path.c_str());
    }

    // Lists every path through the "ports" option.
    void list_ports(const std::vector<std::string> &paths)
    {
        std::string list;
        for (const std::string &path : paths)
            list += path + ",";
        std::snprintf(options.ports, sizeof options.ports, "%s", list.c_str());
        connection->refresh_ports();
    }

    bool start_simulator(std::vector<std::string> arguments)
    {
        std::vector<std::string> all = {"--pty", sim.temp_path("kvx")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return sim.start(all);
    }

    PROGRAM_OPTIONS options;
    GLOBAL_SETTINGS settings;
    BV::CORE core;
    SIMULATOR_PROCESS sim;
    RX_QUEUE receiver;
    std::unique_ptr<CONNECTION> connection;
};

// The instrument for the tests below: it answers "*IDN?" and then "R:<line>" to every line.
class PLAYED_INSTRUMENT {
public:
    explicit PLAYED_INSTRUMENT(PTY_PAIR &pty) : pty_(pty), thread_([this] { run(); }) {}
    ~PLAYED_INSTRUMENT()
    {
        stop_ = true;
        thread_.join();
    }

    std::vector<std::string> received()
    {
        std::lock_guard guard(lock_);
        return lines_;
    }
    std::atomic<bool> answer{true};
    std::atomic<bool> trickle{false};
    // An instrument that stopped reading: what the port writes piles up until it blocks.
    std::atomic<bool> reading{true};
    // Stops reading by itself after the first line starting with this text: a test setting
    // "reading" when it sees the line would be late on a loaded machine, by which time more
    // of the port's writes could have been read than the pty can hold back.
    std::atomic<const char *> stop_reading_after{nullptr};
    // Holds the answer to "*IDN?" back until released, so an identification stays under way.
    std::atomic<bool> identification_held{false};

private:
    void run()
    {
        std::string pending;
        bool identification_owed = false;
        while (!stop_) {
            if (trickle) {
                pty_.send("x");
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                continue;
            }
            if (identification_owed && !identification_held) {
                pty_.send("QUENDRIS,KVX-100,SN1,1.00\r\n");
                identification_owed = false;
            }
            if (!reading) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            pending += pty_.receive(10);
            size_t end = 0;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.empty())
                    continue;
                if (const char *last = stop_reading_after.load(); last != nullptr && line.starts_with(last))
                    reading = false;
                {
                    std::lock_guard guard(lock_);
                    lines_.push_back(line);
                }
                if (line == "*IDN?")
                    identification_owed = true;
                else if (answer)
                    pty_.send("R:" + line + "\r\n");
            }
        }
    }

    PTY_PAIR &pty_;
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace
