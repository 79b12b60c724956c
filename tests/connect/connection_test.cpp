// Connecting, identifying, serving and disconnecting against the project's simulator and
// against instruments played by the test on a pseudo-terminal or a TCP socket.
#include <gtest/gtest.h>

#include "tests/connect/stdout_capture.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

#include "tests/connect/connection_fixture.h"

namespace {

// The option mixes semicolons, commas, blanks and a stray letter between rates, and the expected
// list holds the eight real rates but not the trailing 1; emptying the option afterwards must
// leave the single rate 115200.
TEST_F(ConnectionTest, BaudListComesFromOption)
{
    std::snprintf(options.baud, sizeof options.baud, "9600; 19200,x38400 57600 115200 230400 460800 921600 1");
    // Output is captured before make so the "Baud option N = rate" lines it prints can be checked,
    // numbered from 0 (9600) to 7 (921600).
    STDOUT_CAPTURE capture;
    make(nullptr);
    std::string printed = capture.take();
    EXPECT_EQ(connection->bauds(), (std::vector<int32_t>{9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}));
    EXPECT_NE(printed.find("Baud option 0 = 9600\n"), std::string::npos);
    EXPECT_NE(printed.find("Baud option 7 = 921600\n"), std::string::npos);
    // The first connection is released before make builds a second one from the emptied option.
    connection.reset();
    options.baud[0] = 0;
    make(nullptr);
    EXPECT_EQ(connection->bauds(), std::vector<int32_t>{115200});
}

TEST_F(ConnectionTest, IdentifiesDeviceBehindPromptWithDashAsUnderscore)
{
    // The simulator answers behind an "scpi >" prompt, and its model is written with a dash;
    // identification treats dash and underscore alike and ignores case.
    ASSERT_TRUE(start_simulator({"--prompt", "--idn", "Quendris,KVX-100,SN7,2.10"})) << sim.last_error();
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(sim.path());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->description, (sim.path() + " (virtual)").c_str());
    STDOUT_CAPTURE capture;
    bool connected = connection->connect(record->key);
    std::string printed = capture.take();
    ASSERT_TRUE(connected) << connection->connection_message() << printed;
    EXPECT_NE(printed.find("(Connect at 115200 bps) "), std::string::npos) << printed;
    // The logged response goes through the printable rendering, which drops commas and the '>' of
    // the prompt, so "scpi > Quendris,KVX-100,SN7,2.10" shows as "scpi  QuendrisKVX-100SN72.10".
    EXPECT_NE(printed.find("   Response 0: [scpi  QuendrisKVX-100SN72.10]"), std::string::npos) << printed;
    EXPECT_EQ(connection->thread_state(), CONNECTION::SERVING);
    EXPECT_EQ(connection->current_device(), 0);
    EXPECT_EQ(connection->last_identified_device(), 0);
    // The leading blank is what prompt removal leaves behind the "scpi >" it cuts out; the copy
    // checked next is the same text in lowercase.
    EXPECT_STREQ(connection->identification_line(), " Quendris,KVX-100,SN7,2.10");
    EXPECT_STREQ(connection->identification_copy(), " quendris,kvx-100,sn7,2.10");
    EXPECT_EQ(core.status_line().status_text(), "Connected to " + sim.path() + " at 115200 baud");
    // A successful connect stores the port and rate in the settings; a later connect to the same
    // port starts from this rate.
    EXPECT_STREQ(settings.last_connect_port, sim.path().c_str());
    EXPECT_EQ(settings.last_connect_baud, 115200);

    // A served reply keeps its prompt: only identification removes it, so the receiver gets "scpi
    // > 1".
    connection->send("*OPC?");
    ASSERT_TRUE(eventually([&] { return receiver.queued() > 0; }));
    EXPECT_EQ(drain_queue(receiver), std::vector<std::string>{"scpi > 1"});

    STDOUT_CAPTURE disconnect_capture;
    connection->disconnect(false);
    printed = disconnect_capture.take();
    // After disconnect nothing is left: no thread, a closed port, key 0, no identified device (-1)
    // and an empty identification copy.
    EXPECT_FALSE(connection->has_thread());
    EXPECT_FALSE(connection->port().is_open());
    EXPECT_EQ(connection->connected_key(), 0);
    EXPECT_EQ(connection->last_identified_device(), -1);
    EXPECT_STREQ(connection->identification_copy(), "");
    EXPECT_EQ(core.status_line().status_text(), "Disconnected from " + sim.path());
    EXPECT_NE(printed.find("CPANEL: Thread exit OK, lock count = 0\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Serial thread terminated in "), std::string::npos) << printed;
}

// The rates are tried starting with the remembered 921600 and then onward through the list,
// wrapping: 921600, 57600, 115200.
TEST_F(ConnectionTest, SilentInstrumentTriesEveryRateStartingWithTheLastOne)
{
    ASSERT_TRUE(start_simulator({"--silent"})) << sim.last_error();
    std::snprintf(options.baud, sizeof options.baud, "115200,921600,57600");
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(sim.path());
    ASSERT_NE(record, nullptr);
    // Both port and rate are set, as a successful connect would leave them, so the remembered rate
    // applies to this port.
    std::snprintf(settings.last_connect_port, sizeof settings.last_connect_port, "%s", sim.path().c_str());
    settings.last_connect_baud = 921600;
    STDOUT_CAPTURE capture;
    EXPECT_FALSE(connection->connect(record->key));
    std::string printed = capture.take();
    size_t first = printed.find("(Connect at 921600 bps)");
    size_t second = printed.find("(Connect at 57600 bps)");
    size_t third = printed.find("(Connect at 115200 bps)");
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // This check is needed because a missing third attempt would give npos, which the EXPECT_LT
    // before it would still pass.
    EXPECT_NE(third, std::string::npos);
    // A port that sends nothing gives this message, unlike the "Unrecognized device" of the next
    // case, where lines do arrive.
    EXPECT_EQ(std::string(connection->connection_message()),
              "No recognized response from " + sim.path() + " -- please wait 5-10 seconds and try again");
    EXPECT_FALSE(connection->has_thread());
    EXPECT_EQ(connection->connected_key(), 0);
    EXPECT_FALSE(connection->port().is_open());
}

TEST_F(ConnectionTest, StreamingUnknownInstrumentIsUnrecognized)
{
    ASSERT_TRUE(start_simulator({"--stream", "30"})) << sim.last_error();
    // The only catalog entry is a model the simulator never reports, with no connect or disconnect
    // strings.
    TEST_CATALOG other{{"other-model", {}, {}}};
    make(&other);
    PORT_RECORD *record = add_port(sim.path());
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    EXPECT_FALSE(connection->connect(record->key));
    std::string printed = capture.take();
    EXPECT_EQ(std::string(connection->connection_message()), "Unrecognized device on " + sim.path());
    // Reaching "Response 4" shows identification reads at least five lines of the stream before it
    // gives up.
    EXPECT_NE(printed.find("   Response 4: ["), std::string::npos) << printed;
}

TEST_F(ConnectionTest, OpenFailureLeavesItsMessage)
{
    make(&KVX_CATALOG);
    PORT_RECORD *record = connection->add_record("/dev/korvex-missing-port");
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    EXPECT_FALSE(connection->connect(record->key));
    capture.take();
    // The message ends with the system's text for the failed open of a path that does not exist.
    EXPECT_STREQ(connection->connection_message(), "Error connecting to /dev/korvex-missing-port: No such file or directory");
    // A key that no record carries makes connect fail at once.
    EXPECT_FALSE(connection->connect(12345));  // no such record
}

TEST_F(ConnectionTest, BurstOfCommandsKeeps255)
{
    // Without a connection nothing takes commands off the queue, so 300 sends fill it and the rest
    // are dropped: 255 queued, no free slot.
    make(nullptr);
    for (int i = 0; i < 300; ++i)
        connection->send("CMD %d", i);
    EXPECT_EQ(connection->queued(), 255);
    EXPECT_EQ(connection->free_slots(), 0);
}

TEST_F(ConnectionTest, LinesReachEveryReceiverAndAFullOneMissesThem)
{
    // The stream starts after the identification: on a loaded machine a stream running from
    // the start can put more sentences ahead of the answer than the identification reads.
    ASSERT_TRUE(start_simulator({"--stream", "5", "--stream-off", "--baud", "921600"})) << sim.last_error();
    // Only 921600 is tried, the rate the simulator was started at.
    std::snprintf(options.baud, sizeof options.baud, "921600");
    // The connect string keeps the stream off during identification; the test then turns it on
    // with its own command.
    TEST_CATALOG catalog{{"KVX-100", {"RECEIVER:NMEA:OUTPUT OFF"}, {}}};
    make(&catalog);
    // The slow receiver is added but never popped, so it fills up to MAX_QUEUED while the main
    // receiver, drained in the loop, still gets every line.
    RX_QUEUE slow;
    connection->add_receiver(&slow);
    PORT_RECORD *record = add_port(sim.path());
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    drain_queue(receiver);
    connection->send("RECEIVER:NMEA:OUTPUT ON");
    std::vector<std::string> lines;
    ASSERT_TRUE(eventually([&] {
        for (std::string &line : drain_queue(receiver))
            lines.push_back(line);
        return lines.size() >= 300;
    }, 20000));
    EXPECT_EQ(slow.queued(), LINE_QUEUE::MAX_QUEUED);
    connection->disconnect(true);
    connection->remove_receiver(&slow);
    capture.take();
    // The last line starts with "$", a stream sentence rather than a command reply.
    EXPECT_EQ(lines.back().substr(0, 1), "$");
    char first[LINE_QUEUE::LINE_SIZE];
    // The full slow queue still gives up its lines once popped.
    ASSERT_TRUE(slow.pop(first, sizeof first));
}

TEST_F(ConnectionTest, ScheduledQueriesTakeTheirRepliesAndOthersPassThrough)
{
    ASSERT_TRUE(start_simulator({})) << sim.last_error();
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(sim.path());
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    drain_queue(receiver);
    // *IDN? is scheduled every 0.05 s with the prefix "quendris" written in lowercase, while the
    // instrument answers in uppercase.
    ASSERT_NE(connection->schedule("*IDN?", 0.05, "quendris\0", 0.0), nullptr);
    char reply[512];
    // The reply lands in the query's own slot and is read with reply_of, not through the
    // receivers.
    ASSERT_TRUE(eventually([&] { return connection->reply_of("*IDN?", reply, sizeof reply, true) != nullptr; }));
    EXPECT_EQ(std::string(reply).substr(0, 17), "QUENDRIS,KVX-100,");
    for (const std::string &line : drain_queue(receiver))
        EXPECT_EQ(line.find("QUENDRIS"), std::string::npos) << line;  // replies go to their query only
    // A negative interval cancels the query and returns null; the cancellation is printed with the
    // stored "\r\n" attached.
    EXPECT_EQ(connection->schedule("*IDN?", -1.0, nullptr, 0.0), nullptr);  // cancelled
    // A query that runs once is gone when it has run, so its reply reaches the receivers.
    ASSERT_NE(connection->schedule("SYST:ERR?", 0.0, "0,\0", 0.0), nullptr);
    std::vector<std::string> lines;
    ASSERT_TRUE(eventually([&] {
        for (std::string &line : drain_queue(receiver))
            lines.push_back(line);
        return std::find(lines.begin(), lines.end(), "0,\"No error\"") != lines.end();
    }));
    // The run-once query no longer exists, so reply_of finds nothing for it.
    EXPECT_EQ(connection->reply_of("SYST:ERR?", reply, sizeof reply, false), nullptr);
    connection->disconnect(true);
    std::string printed = capture.take();
    EXPECT_NE(printed.find("Cancelled '*IDN?\r\n'"), std::string::npos);
}

TEST_F(ConnectionTest, ConnectAndDisconnectStringsFollowTheirSwitches)
{
    // The test plays the instrument itself on a pseudo-terminal and records each line it receives.
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    // Entry: model, connect strings, disconnect strings; a string starting with a backquote is
    // skipped outside development mode, outer blanks are trimmed ("last  " goes out as "last") and
    // $TOD becomes the current time in seconds.
    TEST_CATALOG catalog{{"KVX-100",
                          {"  `dev only", "syst:time $TOD", "first", "echo 0", "after echo", "fast 1", "last  "},
                          {"`dev bye", "quiet", "echo 1", "bye"}}};
    make(&catalog);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    PLAYED_INSTRUMENT instrument(pty);
    STDOUT_CAPTURE capture;
    // The time is taken before connect, so the substituted value must lie between now and now + 5
    // s.
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    connection->disconnect(false);
    std::string printed = capture.take();

    std::vector<std::string> lines = instrument.received();
    // Ten lines at least: *IDN?, the time string and the eight others.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "*IDN?");
    ASSERT_EQ(lines[1].substr(0, 10), "syst:time ");
    uint32_t sent_time = static_cast<uint32_t>(std::stoul(lines[1].substr(10)));
    EXPECT_LE(now, sent_time);
    EXPECT_LE(sent_time, now + 5);
    std::vector<std::string> rest(lines.begin() + 2, lines.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"first", "echo 0", "after echo", "fast 1", "last", "quiet", "echo 1", "bye"}));
    // Replies are read (and printed) up to and including the string that switches echo off;
    // during disconnect the first read comes after "echo 1" and gets the oldest reply.
    auto between = [&](const std::string &from, const std::string &to) {
        size_t start = printed.find(from);
        size_t end = printed.find(to, start);
        return start == std::string::npos || end == std::string::npos ? std::string("?") : printed.substr(start, end - start);
    };
    // While echo is on each string's reply ("R:" and the string) is read and printed before the
    // next string goes out.
    EXPECT_NE(between("(first) ", "(echo 0) ").find("R:first"), std::string::npos) << printed;
    EXPECT_NE(between("(echo 0) ", "(after echo) ").find("R:echo 0"), std::string::npos) << printed;
    // After "echo 0" no reply is read until the flush.
    EXPECT_EQ(between("(after echo) ", "Flushed ").find("R:"), std::string::npos) << printed;
    EXPECT_EQ(between("(quiet) ", "(bye) ").find("R:"), std::string::npos) << printed;
    // With echo back on, the first reply read during disconnect is the oldest one waiting, the one
    // to "quiet".
    EXPECT_NE(between("(bye) ", "Serial thread").find("R:quiet"), std::string::npos) << printed;
    EXPECT_NE(printed.find("(syst:time "), std::string::npos);
}

TEST_F(ConnectionTest, DevelopmentModeSendsBackquotedStrings)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    // In development mode the backquoted strings are sent with the backquote removed.
    options.dev = true;
    TEST_CATALOG catalog{{"KVX-100", {"`dev only"}, {"`dev bye"}}};
    make(&catalog);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    PLAYED_INSTRUMENT instrument(pty);
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    connection->disconnect(true);
    capture.take();
    EXPECT_EQ(instrument.received(), (std::vector<std::string>{"*IDN?", "dev only", "dev bye"}));
}

TEST_F(ConnectionTest, SentCommandsLoseTrailingBlanksAndLongOnesAreCut)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    TEST_CATALOG catalog{{"KVX-100", {}, {}}};
    make(&catalog);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    PLAYED_INSTRUMENT instrument(pty);
    // With answer off the instrument stays silent, so only the sent lines matter.
    instrument.answer = false;
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    // Trailing blanks and the tab are removed before sending, leaving "VOLT 5".
    connection->send("VOLT %d \t ", 5);
    // The 600 characters are cut to 510, since a sent line also needs room for "\r\n".
    connection->send("%s", std::string(600, 'L').c_str());
    // 510 characters and "\r\n" fill a line exactly: none of them is lost.
    connection->send("%s", std::string(510, 'M').c_str());
    EXPECT_TRUE(eventually([&] { return instrument.received().size() == 4; }));
    connection->disconnect(true);
    capture.take();
    EXPECT_EQ(instrument.received(),
              (std::vector<std::string>{"*IDN?", "VOLT 5", std::string(510, 'L'), std::string(510, 'M')}));
}

TEST_F(ConnectionTest, LongAndBinaryLinesAreCutNeverOverflow)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    PLAYED_INSTRUMENT instrument(pty);
    instrument.answer = false;
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    drain_queue(receiver);
    std::string binary;
    // Every byte value except the line feed, so the line carries control bytes and bytes above
    // 127.
    for (int c = 1; c < 256; ++c)
        if (c != '\n')
            binary += static_cast<char>(c);
    // 1500 letters arrive as lines of 511, 511 and 478 (511 + 511 + 478 = 1500), the binary line
    // comes through whole, and the zero byte ends the text of the last line at "AB".
    pty.send(std::string(1500, 'A') + "\n" + binary + "\n" + std::string("AB\0CD\n", 6));
    std::vector<std::string> lines;
    ASSERT_TRUE(eventually([&] {
        for (std::string &line : drain_queue(receiver))
            lines.push_back(line);
        return lines.size() >= 5;
    }));
    connection->disconnect(true);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(511, 'A'), std::string(511, 'A'), std::string(478, 'A'),
                                               binary, "AB"}));
}

TEST_F(ConnectionTest, ReceivedLinesCarryTheirRawBytesAndFirstByteTime)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    PLAYED_INSTRUMENT instrument(pty);
    instrument.answer = false;
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    drain_queue(receiver);
    int64_t before_us = system_time_us();
    // The line arrives in two pieces 40 ms apart, the first holding a zero byte and an escape
    // sequence.
    pty.send(std::string("AB\0\33[1m", 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    pty.send("\xFE  \r\nnext\n");
    std::vector<std::pair<std::string, LINE_ORIGIN>> lines;
    ASSERT_TRUE(eventually([&] {
        char line[LINE_QUEUE::LINE_SIZE];
        LINE_ORIGIN origin;
        while (receiver.pop(line, sizeof line, &origin))
            lines.emplace_back(line, origin);
        return lines.size() >= 2;
    }));
    int64_t after_us = system_time_us();
    connection->disconnect(true);
    EXPECT_EQ(lines[0].first, "AB");
    // The raw bytes keep everything up to and including the line feed: 7 of the first piece and 5
    // of the second, 12 in all, while the text stops at the zero byte.
    EXPECT_EQ(lines[0].second.raw, std::string("AB\0\33[1m\xFE  \r\n", 12));
    EXPECT_EQ(lines[1].second.raw, "next\n");
    for (const auto &[text, origin] : lines) {
        // Each line's first-byte time must fall within the window measured around the sends.
        EXPECT_GE(origin.first_byte_us, before_us) << text;
        EXPECT_LE(origin.first_byte_us, after_us) << text;
    }
}

TEST_F(ConnectionTest, FirmwareOperationSkipsDisconnectStrings)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    TEST_CATALOG catalog{{"KVX-100", {}, {"bye"}}};
    make(&catalog);
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    PLAYED_INSTRUMENT instrument(pty);
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    // With a firmware operation counted, disconnect sends none of the disconnect strings, so only
    // *IDN? reaches the instrument.
    connection->firmware_operations = 1;
    connection->disconnect(true);
    capture.take();
    EXPECT_EQ(instrument.received(), std::vector<std::string>{"*IDN?"});
}

TEST_F(ConnectionTest, VanishingPortRaisesAlertAndDisconnectRequest)
{
    // The pair lives on the heap so its master end can be closed while the connection still uses
    // the other end.
    auto pty = std::make_unique<PTY_PAIR>();
    ASSERT_TRUE(pty->ok());
    make(&KVX_CATALOG);
    PORT_RECORD *record = add_port(pty->path());
    ASSERT_NE(record, nullptr);
    STDOUT_CAPTURE capture;
    {
        // The instrument is scoped so it stops playing before the master end is closed.
        PLAYED_INSTRUMENT instrument(*pty);
        ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    }
    // Closing the master end makes the thread's reads fail with an input/output error; the thread
    // then asks for a disconnect and ends.
    pty->close_master();
    EXPECT_TRUE(eventually([&] { return connection->disconnect_request.load(); }));
    EXPECT_TRUE(eventually([&] { return connection->thread_state() == CONNECTION::ENDED; }));
    connection->show_pending_alert();  // the main thread shows the thread's alert
    EXPECT_EQ(core.status_line().alert_text(), "Input/output error");
    uint32_t start = milliseconds_now();
    connection->disconnect(false);
    // The thread has already ended, so disconnect returns in well under two seconds.
    EXPECT_LT(static_cast<int32_t>(milliseconds_now() - start), 2000);
    capture.take();
    EXPECT_FALSE(connection->has_thread());
    EXPECT_EQ(connection->connected_key(), 0);
}

TEST_F(ConnectionTest, StopThreadInterruptsAThreadStuckInARead)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    make(&KVX_CATALOG);
    // Disconnect waits at most 500 ms for the thread before terminating it.
    connection->stop_timeout_ms = 500;
    PORT_RECORD *record = add_port(pty.path());
    ASSERT_NE(record, nullptr);
    PLAYED_INSTRUMENT instrument(pty);
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(record->key)) << connection->connection_message();
    // A byte every 30 ms and never a line feed: one read of a line lasts 15 s.
    instrument.trickle = true;
    // The pause lets the thread get inside a trickling read before disconnect is asked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint32_t start = milliseconds_now();
    connection->disconnect(true);
    int32_t elapsed = static_cast<int32_t>(milliseconds_now() - start);
    std::string printed = capture.take();
    EXPECT_NE(printed.find("Wait timed out, terminating serial thread\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("detached"), std::string::npos) << printed;
    // Elapsed time must cover the 500 ms wait but stay far below the 15 s read.
    EXPECT_GE(elapsed, 500);
    EXPECT_LT(elapsed, 3000);
    EXPECT_FALSE(connection->has_thread());
    EXPECT_FALSE(connection->port().is_open());
}

TEST_F(ConnectionTest, IpModeServesOneRecordAndReportsPeerCloseAsDisconnected)
{
    ASSERT_TRUE(sim.start({"--tcp", "0"})) << sim.last_error();
    std::snprintf(options.IP, sizeof options.IP, "127.0.0.1:%d", sim.port());
    // The connection is made with the TCP port in place of a serial one, using the address and
    // port of the simulator.
    make(&KVX_CATALOG, std::make_unique<IP_COMPORT>(options.IP));
    // Refreshing three times still gives one record: its name is the port number, its key the port
    // itself, with an empty description.
    for (int i = 0; i < 3; ++i)
        connection->refresh_ports();
    ASSERT_EQ(connection->record_count(), 1);
    int index = -1;
    PORT_RECORD *record = connection->first_record(index);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->name), std::to_string(sim.port()));
    EXPECT_EQ(record->key, sim.port());
    EXPECT_STREQ(record->description, "");
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection->connect(sim.port())) << connection->connection_message();
    EXPECT_EQ(core.status_line().status_text(), "Connected to port " + std::to_string(sim.port()));
    // The simulator over TCP sends no prompt, so the identification line has no leading blank.
    EXPECT_STREQ(connection->identification_line(), "QUENDRIS,KVX-100,SN000123,1.00");
    EXPECT_TRUE(connection->port().is_open());  // the main thread's view
    connection->send("*OPC?");
    ASSERT_TRUE(eventually([&] { return receiver.queued() > 0; }));
    EXPECT_EQ(drain_queue(receiver), std::vector<std::string>{"1"});
    // Stopping the simulator closes the peer, which the port reports as "Disconnected".
    sim.stop();
    EXPECT_TRUE(eventually([&] { return connection->disconnect_request.load(); }));
    connection->show_pending_alert();  // the main thread shows the thread's alert
    EXPECT_EQ(core.status_line().alert_text(), "Disconnected");
    connection->disconnect(false);
    capture.take();
    EXPECT_EQ(core.status_line().status_text(), "Disconnected from port " + std::to_string(sim.port()));
    EXPECT_FALSE(connection->port().is_open());
}

TEST_F(ConnectionTest, TcpResetWhileServingEndsInACleanDisconnect)
{
    LOOPBACK_SERVER server;
    std::snprintf(options.IP, sizeof options.IP, "%s", server.address().c_str());
    make(&KVX_CATALOG, std::make_unique<IP_COMPORT>(options.IP));
    connection->refresh_ports();
    // This thread plays the instrument: it waits up to 30 reads of 100 ms for *IDN? and then
    // answers it once.
    std::thread instrument([&] {
        if (!server.accept_client())
            return;
        std::string received;
        for (int i = 0; i < 30 && received.find("*IDN?") == std::string::npos; ++i)
            received += server.receive(100);
        server.send("QUENDRIS,KVX-100,SN9,1.00\r\n");
    });
    STDOUT_CAPTURE capture;
    bool connected = connection->connect(server.port());
    // The join comes after connect, because connect needs the answer sent by this thread.
    instrument.join();
    ASSERT_TRUE(connected) << connection->connection_message();
    // A reset instead of a close gives the system text "Connection reset by peer" as the alert.
    server.reset_client();
    EXPECT_TRUE(eventually([&] { return connection->disconnect_request.load(); }));
    connection->show_pending_alert();  // the main thread shows the thread's alert
    EXPECT_EQ(core.status_line().alert_text(), "Connection reset by peer");
    uint32_t start = milliseconds_now();
    connection->disconnect(false);
    EXPECT_LT(static_cast<int32_t>(milliseconds_now() - start), 2000);
    EXPECT_FALSE(connection->has_thread());
}

TEST_F(ConnectionTest, IpOptionWithoutPortEndsTheProgram)
{
    std::snprintf(options.IP, sizeof options.IP, "192.168.1.20");
    // EXPECT_EXIT runs the block in a child process; an address with no port makes refreshing the
    // ports end it with code 1.
    EXPECT_EXIT(
        {
            CONNECTION lonely(std::make_unique<IP_COMPORT>(options.IP), nullptr, options, settings);
            lonely.refresh_ports();
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
