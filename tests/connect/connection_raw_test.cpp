// Raw mode (no identification, nothing sent but what the user sends) and a chosen line ending,
// against a device that the test plays on a pseudo-terminal and against the simulator.
#include <gtest/gtest.h>

#include "connect/port_settings.h"
#include "tests/connect/stdout_capture.h"

#include "tests/connect/connection_fixture.h"

namespace {

// Records every byte the program writes and answers the first "*IDN?" (with any ending).
class RECORDING_DEVICE {
public:
    explicit RECORDING_DEVICE(PTY_PAIR &pty) : pty_(pty), thread_([this] { run(); }) {}
    ~RECORDING_DEVICE()
    {
        stop_ = true;
        thread_.join();
    }

    std::string written()
    {
        std::lock_guard guard(lock_);
        return written_;
    }
    bool wrote(const std::string &text)
    {
        return eventually([&] { return written().find(text) != std::string::npos; });
    }

private:
    void run()
    {
        bool identified = false;
        while (!stop_) {
            std::string bytes = pty_.receive(10);
            std::lock_guard guard(lock_);
            written_ += bytes;
            if (!identified && written_.find("*IDN?") != std::string::npos) {
                pty_.send("QUENDRIS,KVX-100,SN1,1.00\r\n");
                identified = true;
            }
        }
    }

    PTY_PAIR &pty_;
    std::mutex lock_;
    std::string written_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct ENDING_CASE {
    const char *option;
    std::string ending;
    std::vector<std::string> lines; // what "A\rB\r\nC\n" makes
};

class LineEnding : public ConnectionTest, public ::testing::WithParamInterface<ENDING_CASE> {};

TEST_P(LineEnding, EndsEveryLineSentAndChoosesHowReceivedLinesEnd)
{
    const ENDING_CASE &c = GetParam();
    const std::string &end = c.ending;
    std::snprintf(options.eol, sizeof options.eol, "%s", c.option);
    const TEST_CATALOG catalog{{"kvx_100", {"ECHO 0"}, {"*CLS"}}};
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    RECORDING_DEVICE device(pty);
    make(&catalog);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message() << capture.take();
    capture.take();
    connection->send("VOLT?");
    ASSERT_TRUE(device.wrote("VOLT?" + end));
    pty.send("A\rB\r\nC\n");
    ASSERT_TRUE(eventually([&] { return receiver.queued() >= static_cast<int>(c.lines.size()); }));
    EXPECT_EQ(drain_queue(receiver), c.lines);
    STDOUT_CAPTURE disconnect_capture;
    connection->disconnect(true);
    disconnect_capture.take();
    ASSERT_TRUE(device.wrote("*CLS" + end));
    EXPECT_EQ(device.written(), end + "*IDN?" + end + end + "ECHO 0" + end + "VOLT?" + end + end + "*CLS" + end);
}

INSTANTIATE_TEST_SUITE_P(Options, LineEnding,
                         ::testing::Values(ENDING_CASE{"", "\r\n", {"A\rB", "C"}},
                                           ENDING_CASE{"crlf", "\r\n", {"A", "B", "C"}},
                                           ENDING_CASE{"lf", "\n", {"A", "B", "C"}},
                                           ENDING_CASE{"cr", "\r", {"A", "B", "C"}}));

// A raw connection opens at the first rate of the list, says nothing by itself and passes on
// everything the device says.
TEST_F(ConnectionTest, RawModeSendsOnlyWhatTheUserSends)
{
    options.raw = true;
    std::snprintf(options.baud, sizeof options.baud, "57600,115200");
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    RECORDING_DEVICE device(pty);
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    std::snprintf(settings.last_connect_port, sizeof settings.last_connect_port, "%s", pty.path().c_str());
    settings.last_connect_baud = 115200;
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    EXPECT_NE(capture.take().find("(Raw connection to " + pty.path() + " at 57600 bps)"), std::string::npos);
    EXPECT_TRUE(connection->raw_connection());
    EXPECT_EQ(connection->current_baud(), 57600u);
    EXPECT_EQ(connection->current_device(), -1);
    EXPECT_STREQ(connection->identification_line(), "raw");

    pty.send("hello\rworld\r\n\nlast");
    ASSERT_TRUE(eventually([&] { return receiver.queued() >= 4; }));
    EXPECT_EQ(drain_queue(receiver), (std::vector<std::string>{"hello", "world", "", "last"}));
    connection->send("typed");
    ASSERT_TRUE(device.wrote("typed\r\n"));
    STDOUT_CAPTURE disconnect_capture;
    connection->disconnect(true);
    disconnect_capture.take();
    EXPECT_FALSE(connection->raw_connection());
    EXPECT_FALSE(eventually([&] { return device.written() != "typed\r\n"; }, 300)) << device.written();
}

// A mode remembered for a port in the process's settings store, forgotten after the test so
// that it reaches no other.
class RememberedMode : public ConnectionTest {
protected:
    void TearDown() override
    {
        for (const std::string &port : remembered_)
            PORT_SETTINGS(options, false).remember(port.c_str(), {});
        ConnectionTest::TearDown();
    }

    void remember_mode(const std::string &port, bool raw)
    {
        PORT_SETTINGS(options, false).remember(port.c_str(), {0, {}, raw});
        remembered_.push_back(port);
    }

private:
    std::vector<std::string> remembered_;
};

// The mode remembered for a port decides, without the option, whether it is identified: raw
// sends the device nothing but what the user types, and the same port back in SCPI mode is
// asked "*IDN?" and identified again.
TEST_F(RememberedMode, APortRememberedAsRawConnectsRawAndOtherwiseIsIdentified)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    remember_mode("/dev/ttyUSB9", true);
    for (bool raw : {false, true, false}) {
        SCOPED_TRACE(raw ? "raw" : "SCPI");
        remember_mode(pty.path(), raw);
        RECORDING_DEVICE device(pty);
        STDOUT_CAPTURE capture;
        ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message() << capture.take();
        capture.take();
        EXPECT_EQ(connection->raw_connection(), raw);
        EXPECT_STREQ(connection->identification_line(), raw ? "raw" : "QUENDRIS,KVX-100,SN1,1.00");
        connection->send("typed");
        ASSERT_TRUE(device.wrote("typed\r\n"));
        STDOUT_CAPTURE disconnect_capture;
        connection->disconnect(true);
        disconnect_capture.take();
        if (raw)
            EXPECT_EQ(device.written(), "typed\r\n");
        else
            EXPECT_NE(device.written().find("*IDN?\r\n"), std::string::npos) << device.written();
    }
}

// The remembered mode makes a port raw without the option; the simulator plays a device that
// never answers "*IDN?" and ends its lines in CR, LF and CRLF in turn.
TEST_F(RememberedMode, ARawPortStreamsLinesWithMixedEnds)
{
    ASSERT_TRUE(start_simulator({"--no-idn", "--echo", "--line-end", "mixed", "--stream", "20"})) << sim.last_error();
    remember_mode(sim.path(), true);
    std::snprintf(options.eol, sizeof options.eol, "lf");
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(sim.path());
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    capture.take();
    EXPECT_TRUE(connection->raw_connection());
    ASSERT_TRUE(eventually([&] { return receiver.queued() >= 12; }));
    std::vector<std::string> lines = drain_queue(receiver);
    // The first line may have begun before the port opened.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("$GPGGA,", 0), 0u) << i << ": " << lines[i];

    connection->send("RECE:NMEA:OUT 0");
    connection->send("FREQ?");
    ASSERT_TRUE(eventually([&] {
        std::vector<std::string> more = drain_queue(receiver);
        lines.insert(lines.end(), more.begin(), more.end());
        return !lines.empty() && lines.back() == "1000";
    })) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[lines.size() - 2], "FREQ?");
    STDOUT_CAPTURE disconnect_capture;
    connection->disconnect(true);
    disconnect_capture.take();
}

} // namespace
