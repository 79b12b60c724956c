// One connection hands over to the next cleanly, and no attempt can hold the main thread:
// forced stops, threads given up, queued commands, the thread's alerts, silent TCP peers and
// instruments that stopped reading.
#include <gtest/gtest.h>

#include "tests/connect/stdout_capture.h"

#include <condition_variable>

#include "tests/connect/connection_fixture.h"

namespace {

bool has_line_starting(const std::vector<std::string> &lines, const std::string &start)
{
    // rfind with a start position of 0 can match only at position 0, so this is a prefix test. An
    // empty start matches any line, and an empty list gives false.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return line.rfind(start, 0) == 0; });
}

// A device table whose look-up waits while held: the hardware thread stops inside it, where
// no interrupt reaches it.
class HELD_CATALOG : public TEST_CATALOG {
public:
    // A one-entry table whose look-ups start held, until release is called.
    HELD_CATALOG() : TEST_CATALOG({{"KVX-100", {}, {}}}) {}

    // Every call blocks while the catalog is held, not just the first one. The call marks entered
    // under the lock first, so a test can wait until the hardware thread is stuck here.
    const char *name_contains(int device) const override
    {
        std::unique_lock guard(lock_);
        entered_ = true;
        released_.wait(guard, [this] { return !held_; });
        return TEST_CATALOG::name_contains(device);
    }
    bool entered() const
    {
        std::lock_guard guard(lock_);
        return entered_;
    }
    void release()
    {
        std::lock_guard guard(lock_);
        held_ = false;
        released_.notify_all();
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable released_;
    // Mutable because the const look-up sets it.
    mutable bool entered_ = false;
    bool held_ = true;
};

class ConnectionHandoverTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        ASSERT_TRUE(first_pty.ok() && second_pty.ok());
    }

    // The held catalog outlives the connection, whatever assertion ends a test early.
    void TearDown() override
    {
        // Releasing first lets a thread blocked in name_contains finish before the connection it
        // belongs to is destroyed.
        held_catalog.release();
        ConnectionTest::TearDown();
    }

    HELD_CATALOG held_catalog;
    PTY_PAIR first_pty;
    PTY_PAIR second_pty;
};

TEST_F(ConnectionHandoverTest, ForcedStopLeavesNothingForTheNextConnection)
{
    make(&KVX_CATALOG);
    // disconnect waits only 300 ms for the thread before forcing it to stop.
    connection->stop_timeout_ms = 300;
    list_ports({first_pty.path(), second_pty.path()});
    int32_t first_key = connection->key_of(first_pty.path().c_str());
    int32_t second_key = connection->key_of(second_pty.path().c_str());
    STDOUT_CAPTURE capture;
    {
        PLAYED_INSTRUMENT first(first_pty);
        ASSERT_TRUE(connection->connect(first_key)) << connection->connection_message();
        first.reading = false;
        // More than the terminal holds: the thread blocks in a write with commands still queued.
        std::string filler(400, 'x');
        // MAX_QUEUED commands of about 400 bytes each, to an instrument that no longer reads, fill
        // the terminal. The thread then blocks in a write with commands still queued.
        for (int i = 0; i < LINE_QUEUE::MAX_QUEUED; ++i)
            connection->send("FILL%d %s", i, filler.c_str());
        connection->disconnect(false);
    }
    PLAYED_INSTRUMENT second(second_pty);
    ASSERT_TRUE(connection->connect(second_key)) << connection->connection_message();
    connection->send("MARK");
    bool marked = eventually([&] { return has_line_starting(second.received(), "MARK"); });
    connection->show_pending_alert();
    std::string printed = capture.take();
    // The forced stop is reported on stdout only when the pending alert is shown.
    ASSERT_NE(printed.find("Wait timed out, terminating serial thread\n"), std::string::npos) << printed;
    ASSERT_TRUE(marked);
    // None of the queued FILL commands may leak into the second connection.
    EXPECT_FALSE(has_line_starting(second.received(), "FILL"));
    EXPECT_EQ(core.status_line().alert_text(), "");  // no "Interrupted system call"
    EXPECT_FALSE(connection->disconnect_request);
    EXPECT_EQ(connection->connected_key(), second_key);
    EXPECT_EQ(connection->thread_state(), CONNECTION::SERVING);
}

TEST_F(ConnectionHandoverTest, ScheduledQueriesEndWithTheirConnection)
{
    make(&KVX_CATALOG);
    list_ports({first_pty.path(), second_pty.path()});
    STDOUT_CAPTURE capture;
    {
        PLAYED_INSTRUMENT first(first_pty);
        ASSERT_TRUE(connection->connect(connection->key_of(first_pty.path().c_str())));
        // Schedules "MEAS?" every 0.05 s on the first connection.
        connection->schedule("MEAS?", 0.05, "R:MEAS\0", 0.0);
        ASSERT_TRUE(eventually([&] { return has_line_starting(first.received(), "MEAS?"); }));
        connection->disconnect(true);
    }
    PLAYED_INSTRUMENT second(second_pty);
    ASSERT_TRUE(connection->connect(connection->key_of(second_pty.path().c_str())));
    connection->send("MARK");
    ASSERT_TRUE(eventually([&] { return has_line_starting(second.received(), "MARK"); }));
    // A query due every 50 ms would have gone out several times by now.
    connection->send("MARK2");
    ASSERT_TRUE(eventually([&] { return has_line_starting(second.received(), "MARK2"); }));
    EXPECT_FALSE(has_line_starting(second.received(), "MEAS?"));
    char reply[64];
    // reply_of finds no reply for the query after the handover.
    EXPECT_EQ(connection->reply_of("MEAS?", reply, sizeof reply, false), nullptr);
}

TEST_F(ConnectionHandoverTest, AlertOfALostPortSoundsOnTheMainThread)
{
    make(&KVX_CATALOG);
    list_ports({first_pty.path()});
    std::thread::id main_thread = std::this_thread::get_id();
    std::atomic<int> sounds{0};
    std::atomic<int> sounds_elsewhere{0};
    // Counts every sound, and separately those made on any thread other than the test's main
    // thread.
    core.status_line().set_sound([&] {
        ++sounds;
        if (std::this_thread::get_id() != main_thread)
            ++sounds_elsewhere;
    });
    STDOUT_CAPTURE capture;
    {
        PLAYED_INSTRUMENT instrument(first_pty);
        ASSERT_TRUE(connection->connect(connection->key_of(first_pty.path().c_str())));
    }
    // With the instrument gone and its master closed, the serial thread's next read fails with an
    // I/O error. The thread then asks to be disconnected and ends.
    first_pty.close_master();
    ASSERT_TRUE(eventually([&] { return connection->disconnect_request.load(); }));
    EXPECT_TRUE(eventually([&] { return connection->thread_state() == CONNECTION::ENDED; }));
    // The thread raises no sound itself. The alert waits until show_pending_alert runs on the main
    // thread, which sounds it exactly once.
    EXPECT_EQ(sounds, 0);
    connection->show_pending_alert();
    EXPECT_EQ(core.status_line().alert_text(), "Input/output error");
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(sounds_elsewhere, 0);
    connection->disconnect(false);
}

TEST_F(ConnectionHandoverTest, AThreadGivenUpKeepsTheNextConnectionWaitingUntilItEnds)
{
    HELD_CATALOG &catalog = held_catalog;
    make(&catalog);
    connection->stop_timeout_ms = 100;
    connection->forced_stop_timeout_ms = 200;
    list_ports({first_pty.path(), second_pty.path()});
    int32_t second_key = connection->key_of(second_pty.path().c_str());
    PLAYED_INSTRUMENT first(first_pty);
    PLAYED_INSTRUMENT second(second_pty);
    STDOUT_CAPTURE capture;
    // begin_connect starts the hardware thread, which blocks inside the held catalog look-up.
    ASSERT_TRUE(connection->begin_connect(connection->record_by_name(first_pty.path().c_str())));
    ASSERT_TRUE(eventually([&] { return catalog.entered(); }));
    // After the stop timeout of 100 ms and the forced stop timeout of 200 ms, the stuck thread is
    // given up. The connection then reports no attempt, no thread and no key.
    connection->disconnect(false);
    EXPECT_FALSE(connection->connecting());
    EXPECT_FALSE(connection->has_thread());
    EXPECT_EQ(connection->connected_key(), 0);

    // A new connection is refused while the given-up thread still runs, and the second port is not
    // opened.
    EXPECT_FALSE(connection->connect(second_key));
    EXPECT_NE(std::string(connection->connection_message()).find("has not ended yet"), std::string::npos)
        << connection->connection_message();
    EXPECT_TRUE(second.received().empty());  // the second port was never opened

    catalog.release();
    // Once the catalog is released, the old thread ends and a retried connect succeeds within 20
    // s.
    EXPECT_TRUE(eventually([&] { return connection->connect(second_key); }, 20000))
        << connection->connection_message();
    std::string printed = capture.take();
    EXPECT_NE(printed.find("Serial thread did not end; detached\n"), std::string::npos) << printed;
    EXPECT_EQ(connection->connected_key(), second_key);
}

TEST_F(ConnectionHandoverTest, SendNeverWaitsForAnIdentificationUnderWay)
{
    // Further rates give a slow machine more chances to answer within a read's first second.
    std::snprintf(options.baud, sizeof options.baud, "115200,57600,9600");
    make(&KVX_CATALOG);
    list_ports({first_pty.path()});
    PLAYED_INSTRUMENT instrument(first_pty);
    // The instrument answers "*IDN?" only after the flag is cleared, which keeps the
    // identification under way.
    instrument.identification_held = true;
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->begin_connect(connection->record_by_name(first_pty.path().c_str())));
    ASSERT_TRUE(eventually([&] { return has_line_starting(instrument.received(), "*IDN?"); }));
    // The identification holds the panel lock; the answer comes only once send() returned.
    connection->send("EARLY");
    EXPECT_EQ(connection->queued(), 1);
    instrument.identification_held = false;
    CONNECTION::ATTEMPT result = CONNECTION::ATTEMPT::PENDING;
    // finish_connect is polled until the attempt leaves PENDING.
    EXPECT_TRUE(eventually([&] { return (result = connection->finish_connect()) != CONNECTION::ATTEMPT::PENDING; }));
    ASSERT_EQ(result, CONNECTION::ATTEMPT::CONNECTED) << connection->connection_message();
    EXPECT_TRUE(eventually([&] { return has_line_starting(instrument.received(), "EARLY"); }));
}

TEST_F(ConnectionHandoverTest, ConnectStringsToAnInstrumentThatStoppedReadingFailTheAttempt)
{
    std::vector<std::string> strings = {"echo 0", "fast 1"};
    // 800 strings of about 405 bytes each, some 320 KB, far more than the terminal holds once
    // nobody reads.
    for (int i = 0; i < 800; ++i)
        strings.push_back("CONF" + std::to_string(i) + " " + std::string(400, 'c'));
    TEST_CATALOG catalog{{"KVX-100", strings, {}}};
    make(&catalog);
    connection->port().write_stall_ms = 300;
    list_ports({first_pty.path()});
    PLAYED_INSTRUMENT instrument(first_pty);
    instrument.answer = false;  // with echo off nobody would read the answers
    // Stops reading after the first CONF line, so the port's later writes stall. After 300 ms
    // without progress they fail.
    instrument.stop_reading_after = "CONF0";
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->begin_connect(connection->record_by_name(first_pty.path().c_str())));
    ASSERT_TRUE(eventually([&] { return has_line_starting(instrument.received(), "CONF0"); }));
    CONNECTION::ATTEMPT result = CONNECTION::ATTEMPT::PENDING;
    EXPECT_TRUE(eventually([&] { return (result = connection->finish_connect()) != CONNECTION::ATTEMPT::PENDING; },
                           20000));
    capture.take();
    EXPECT_EQ(result, CONNECTION::ATTEMPT::FAILED);
    // The stalled write fails the attempt with the port's path and a timeout message, and leaves
    // no thread and no connected key.
    EXPECT_EQ(std::string(connection->connection_message()), first_pty.path() + " error: Connection timed out");
    EXPECT_FALSE(connection->has_thread());
    EXPECT_EQ(connection->connected_key(), 0);
}

TEST_F(ConnectionTest, TcpConnectToASilentPeerGivesUpAfterFiveSeconds)
{
    // A peer that never completes the connection, so connect runs into its own timeout.
    SILENT_PEER peer;
    ASSERT_TRUE(peer.ok());
    std::snprintf(options.IP, sizeof options.IP, "%s", peer.address().c_str());
    make(&KVX_CATALOG, std::make_unique<IP_COMPORT>(options.IP));
    connection->refresh_ports();
    STDOUT_CAPTURE capture;
    uint32_t start = milliseconds_now();
    // The peer's port number serves as the connection key.
    EXPECT_FALSE(connection->connect(peer.port()));
    int32_t elapsed = static_cast<int32_t>(milliseconds_now() - start);
    std::string printed = capture.take();
    EXPECT_GE(elapsed, IPCONN::CONNECT_TIMEOUT_MS);
    // The attempt takes at least CONNECT_TIMEOUT_MS but less than four times that.
    EXPECT_LT(elapsed, 4 * IPCONN::CONNECT_TIMEOUT_MS);
    EXPECT_NE(printed.find("Connection failed: Connection timed out"), std::string::npos) << printed;
    EXPECT_STREQ(connection->connection_message(),
                 ("Error connecting to " + std::to_string(peer.port()) + ": Connection timed out").c_str());
}

}  // namespace
