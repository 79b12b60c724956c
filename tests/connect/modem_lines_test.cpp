// The modem lines and the serial line of a connection: requests carried out by the hardware
// thread (seen through the termios hook, since a pseudo-terminal has no modem lines), the
// input lines as the port reports them, and the line a port remembers or the options give.
#include <termios.h>

#include <mutex>
#include <thread>
#include <vector>

#include "tests/connect/connection_fixture.h"
#include "tests/connect/stdout_capture.h"

namespace {

// One modem line change seen by the termios hook. at_ms measures how long a pulse was held, and
// thread shows which thread made the change.
struct MODEM_EVENT {
    MODEM_LINE line;
    bool on;
    uint32_t at_ms;
    std::thread::id thread;
};

// Shared between the hook, which runs on the hardware thread, and the test thread, so every access
// goes through events_lock.
std::mutex events_lock;
std::vector<MODEM_EVENT> events;
// -1 makes answer_lines return false, which stands for a port that reports no modem lines. Any
// other value is handed back as the line bits.
std::atomic<int> answered_lines{-1};

void record_event(int, MODEM_LINE line, bool on)
{
    std::lock_guard guard(events_lock);
    events.push_back({line, on, milliseconds_now(), std::this_thread::get_id()});
}

// Swaps the recorded events out, so each call returns only what came since the previous call.
std::vector<MODEM_EVENT> take_events()
{
    std::lock_guard guard(events_lock);
    return std::exchange(events, {});
}

bool answer_lines(int, int &bits)
{
    int lines = answered_lines.load();
    bits = lines;
    return lines >= 0;
}

class ModemLinesTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        // The hooks are installed after the base setup, before any connection is made.
        ConnectionTest::SetUp();
        ASSERT_TRUE(pty.ok());
        tty_observe_modem_lines(record_event);
        tty_answer_modem_status(answer_lines);
    }
    void TearDown() override
    {
        // The settings store is the process's: no remembered line reaches the next test.
        PORT_SETTINGS(options, false).remember(pty.path().c_str(), {});
        // The hooks are removed only after the base teardown. Leftover events are then dropped and
        // the answered lines reset for the next test.
        ConnectionTest::TearDown();
        tty_observe_modem_lines(nullptr);
        tty_answer_modem_status(nullptr);
        answered_lines = -1;
        take_events();
    }

    // Standard output is captured during connect. The caller gets it through printed when it asks
    // for it.
    bool connect_instrument(std::string *printed = nullptr)
    {
        PORT_RECORD *record = add_port(pty.path());
        if (record == nullptr)
            return false;
        STDOUT_CAPTURE capture;
        bool connected = connection->connect(record->key);
        std::string text = capture.take();
        if (printed != nullptr)
            *printed = text;
        return connected;
    }

    // The events of one request, once the hardware thread has made count of them.
    std::vector<MODEM_EVENT> events_of(MODEM_ACTION action, size_t count)
    {
        // Clears earlier events first, so only events from this request are counted. The loop
        // keeps collecting until count have arrived.
        take_events();
        connection->modem().request(action);
        std::vector<MODEM_EVENT> seen;
        eventually([&] {
            std::vector<MODEM_EVENT> more = take_events();
            seen.insert(seen.end(), more.begin(), more.end());
            return seen.size() >= count;
        });
        return seen;
    }

    TTY_SETTINGS line_of_port()
    {
        TTY_SETTINGS seen;
        EXPECT_EQ(tty_get_settings(pty.master(), seen), 0);
        return seen;
    }

    PTY_PAIR pty;
};

TEST_F(ModemLinesTest, RequestsAreCarriedOutByTheHardwareThreadWhileDataFlows)
{
    PLAYED_INSTRUMENT instrument(pty);
    make(&KVX_CATALOG);
    EXPECT_FALSE(connection->modem().active());
    ASSERT_TRUE(connect_instrument()) << connection->connection_message();
    MODEM_CONTROL &modem = connection->modem();
    EXPECT_TRUE(modem.active());
    // A fresh connection starts with DTR off and RTS on, so each toggle below is expected to flip
    // that.
    EXPECT_FALSE(modem.dtr());
    EXPECT_TRUE(modem.rts());
    const std::thread::id main_thread = std::this_thread::get_id();

    std::vector<MODEM_EVENT> seen = events_of(MODEM_ACTION::TOGGLE_DTR, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line, MODEM_LINE::DTR);
    EXPECT_TRUE(seen[0].on);
    EXPECT_NE(seen[0].thread, main_thread);
    EXPECT_TRUE(eventually([&] { return modem.dtr(); }));

    seen = events_of(MODEM_ACTION::TOGGLE_RTS, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line, MODEM_LINE::RTS);
    EXPECT_FALSE(seen[0].on);
    EXPECT_TRUE(eventually([&] { return !modem.rts(); }));

    struct {
        MODEM_ACTION action;
        MODEM_LINE line;
        uint32_t held_ms;
    } pulses[] = {{MODEM_ACTION::PULSE_DTR, MODEM_LINE::DTR, MODEM_CONTROL::PULSE_MS},
                  {MODEM_ACTION::BREAK, MODEM_LINE::BREAK, MODEM_CONTROL::BREAK_MS}};
    for (const auto &pulse : pulses) {
        // A pulse gives two events on the same line, on and then off, at least held_ms apart, both
        // made off the main thread.
        seen = events_of(pulse.action, 2);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].line, pulse.line);
        EXPECT_TRUE(seen[0].on);
        EXPECT_EQ(seen[1].line, pulse.line);
        EXPECT_FALSE(seen[1].on);
        EXPECT_GE(seen[1].at_ms - seen[0].at_ms, pulse.held_ms);
        EXPECT_NE(seen[1].thread, main_thread);
    }
    // The DTR pulse ends with the line off, even though it was toggled on earlier.
    EXPECT_FALSE(modem.dtr());

    // Data still passes after the break: what is sent reaches the played instrument and its reply
    // comes back to the receiver.
    connection->send("AFTER BREAK");
    EXPECT_TRUE(eventually([&] { return drain_queue(receiver) == std::vector<std::string>{"R:AFTER BREAK"}; }));
}

TEST_F(ModemLinesTest, InputLinesShowWhenThePortReportsThemAndRequestsEndWithTheConnection)
{
    PLAYED_INSTRUMENT instrument(pty);
    make(&KVX_CATALOG);
    ASSERT_TRUE(connect_instrument()) << connection->connection_message();
    MODEM_CONTROL &modem = connection->modem();
    // A pseudo-terminal reports no modem lines.
    EXPECT_FALSE(modem.input_lines().has_value());
    // Once the hook answers with line bits, the port's input lines follow each new answer.
    answered_lines = MODEM_CTS | MODEM_DCD;
    EXPECT_TRUE(eventually([&] { return modem.input_lines() == std::optional<int>(MODEM_CTS | MODEM_DCD); }));
    answered_lines = MODEM_RI;
    EXPECT_TRUE(eventually([&] { return modem.input_lines() == std::optional<int>(MODEM_RI); }));

    STDOUT_CAPTURE capture;
    // After disconnect the modem is inactive and reports no input lines. A request made now must
    // not be carried out on the next connection.
    connection->disconnect(true);
    capture.take();
    EXPECT_FALSE(modem.active());
    EXPECT_FALSE(modem.input_lines().has_value());
    take_events();
    modem.request(MODEM_ACTION::TOGGLE_DTR);
    ASSERT_TRUE(connect_instrument()) << connection->connection_message();
    // The request made while disconnected did not wait for the next connection.
    for (const MODEM_EVENT &event : take_events())
        EXPECT_FALSE(event.line == MODEM_LINE::DTR && event.on);
    EXPECT_FALSE(modem.dtr());
}

TEST_F(ModemLinesTest, APortsRememberedLineAndRateAreUsedUnlessTheOptionsSayOtherwise)
{
    PLAYED_INSTRUMENT instrument(pty);
    // The baud list would start at 115200, but the remembered 9600 is used and 115200 is never
    // tried.
    std::snprintf(options.baud, sizeof options.baud, "115200,57600");
    make(&KVX_CATALOG);
    connection->port_settings().remember(pty.path().c_str(), {9600, {7, PARITY::EVEN, 2, FLOW_CONTROL::RTS_CTS}});
    std::string printed;
    ASSERT_TRUE(connect_instrument(&printed)) << connection->connection_message() << printed;
    EXPECT_NE(printed.find("(Connect at 9600 bps)"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("(Connect at 115200 bps)"), std::string::npos) << printed;
    TTY_SETTINGS seen = line_of_port();
    EXPECT_EQ(seen.output_speed, 9600u);
    EXPECT_NE(seen.control_flags & CSTOPB, 0u);
    EXPECT_NE(seen.control_flags & CRTSCTS, 0u);
    EXPECT_EQ(settings.last_connect_baud, 9600);
    // The first connection is torn down completely so that make can build a new one, this time
    // with line and flow options.
    STDOUT_CAPTURE capture;
    connection->disconnect(true);
    connection->remove_receiver(&receiver);
    connection.reset();
    capture.take();

    // The options win for the run; what the port remembers stays.
    std::snprintf(options.line, sizeof options.line, "8N1");
    std::snprintf(options.flow, sizeof options.flow, "xonxoff");
    make(&KVX_CATALOG);
    ASSERT_TRUE(connect_instrument(&printed)) << connection->connection_message() << printed;
    seen = line_of_port();
    EXPECT_EQ(seen.control_flags & (CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(seen.input_flags & IXON, 0u);
    EXPECT_EQ(seen.output_speed, 9600u);
    EXPECT_EQ(connection->port_settings().remembered(pty.path().c_str()),
              (PORT_LINE{9600, {7, PARITY::EVEN, 2, FLOW_CONTROL::RTS_CTS}}));
    capture.take();
}

TEST_F(ModemLinesTest, ABadLineOptionIsReportedAndTheDefaultLineUsed)
{
    PLAYED_INSTRUMENT instrument(pty);
    // Both options are bad. make reports each one, and the connection uses 8N1 with no flow
    // control at 115200.
    std::snprintf(options.line, sizeof options.line, "8N3");
    std::snprintf(options.flow, sizeof options.flow, "cts");
    STDOUT_CAPTURE capture;
    make(&KVX_CATALOG);
    std::string printed = capture.take();
    EXPECT_NE(printed.find("-line=8N3 is no line format"), std::string::npos) << printed;
    EXPECT_NE(printed.find("-flow=cts is no flow control (none, rtscts or xonxoff); it is left out"),
              std::string::npos) << printed;
    ASSERT_TRUE(connect_instrument()) << connection->connection_message();
    TTY_SETTINGS seen = line_of_port();
    EXPECT_EQ(seen.control_flags & (CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(seen.input_flags & (IXON | IXOFF), 0u);
    EXPECT_EQ(seen.output_speed, 115200u);
}

}  // namespace
