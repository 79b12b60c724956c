// The TCP port against a loopback server played by the test.
#include <gtest/gtest.h>

#include "tests/connect/stdout_capture.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netdb.h>
#include <thread>

#include "connect/ipconn.h"
#include "tests/connect/loopback_server.h"
#include "util/timeutil.h"

namespace {

// The unsigned difference is cast to signed, so a wrap of the millisecond counter still gives a
// small elapsed time.
int32_t since(uint32_t start)
{
    return static_cast<int32_t>(milliseconds_now() - start);
}

struct ADDRESS_CASE {
    const char *text;
    bool resolves;
    const char *address;
    int port;
};

TEST(IpconnResolve, LastColonGivesThePortAndFirstColonEndsTheHost)
{
    const ADDRESS_CASE cases[] = {
        {"127.0.0.1:5025", true, "127.0.0.1", 5025},
        {"127.0.0.1:extra:5025", true, "127.0.0.1", 5025},
        {"localhost:5025", true, "127.0.0.1", 5025},
        {"10.0.0.5", true, "10.0.0.5", 23},
        {"10.0.0.5:", false, "", 0},
        {"10.0.0.5:70000", false, "", 0},
        {"korvex-no-such-host.invalid:5025", false, "", 0},
    };
    for (const ADDRESS_CASE &c : cases) {
        sockaddr_in address{};
        int code = 0;
        EXPECT_EQ(IPCONN::resolve_address(c.text, 23, address, code), c.resolves) << c.text;
        if (!c.resolves) {
            EXPECT_NE(code, 0) << c.text;
            continue;
        }
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted);
        EXPECT_STREQ(dotted, c.address) << c.text;
        EXPECT_EQ(ntohs(address.sin_port), c.port) << c.text;
    }
}

class IpComportTest : public ::testing::Test {
protected:
    // The server's port number is passed as the port name; open returns 0 on success, after which
    // the server accepts the connection.
    void connect_port(const std::string &address)
    {
        port = std::make_unique<IP_COMPORT>(address);
        ASSERT_EQ(port->open(std::to_string(server.port()).c_str(), 115200, false, true, 8), 0) << port->error_text();
        ASSERT_TRUE(server.accept_client());
    }

    LOOPBACK_SERVER server;
    std::unique_ptr<IP_COMPORT> port;
};

TEST_F(IpComportTest, ConnectsWithTwoColonsAndExchangesLines)
{
    STDOUT_CAPTURE capture;
    connect_port("127.0.0.1:extra:" + std::to_string(server.port()));
    std::string printed = capture.take();
    std::string where = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_NE(printed.find("Attempting to connect to server " + where + " . . ."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Connected to server " + where), std::string::npos) << printed;
    EXPECT_TRUE(port->is_open());
    EXPECT_STREQ(port->name(), std::to_string(server.port()).c_str());

    EXPECT_EQ(port->write_string("*IDN?\r\n"), 0);
    EXPECT_EQ(server.receive(200), "*IDN?\r\n");
    server.send("QUENDRIS,KVX-100\r\nnext");
    // read_text returns up to and including the line feed; "next" stays unread.
    EXPECT_STREQ(port->read_text(1000, 100, '\n', 16384), "QUENDRIS,KVX-100\r\n");
}

TEST_F(IpComportTest, UnresolvableHostFailsWithItsMessage)
{
    IP_COMPORT bad("korvex-no-such-host.invalid:5025");
    STDOUT_CAPTURE capture;
    // open returns 1 on failure and leaves a message that is not "Disconnected".
    EXPECT_EQ(bad.open("5025", 115200, false, true, 8), 1);
    std::string printed = capture.take();
    EXPECT_NE(printed.find("Host 'korvex-no-such-host.invalid:5025' not found (code "), std::string::npos) << printed;
    EXPECT_FALSE(bad.is_open());
    EXPECT_STRNE(bad.error_text(), "");
    EXPECT_STRNE(bad.error_text(), "Disconnected");
}

TEST_F(IpComportTest, RefusedConnectionReportsSystemText)
{
    int closed_port = 0;
    {
        // A server made and destroyed at once leaves a port with nothing listening; name and rate
        // given to open are ignored, the address decides.
        LOOPBACK_SERVER gone;
        closed_port = gone.port();
    }
    IP_COMPORT refused("127.0.0.1:" + std::to_string(closed_port));
    STDOUT_CAPTURE capture;
    EXPECT_EQ(refused.open("x", 0, false, true, 8), 1);
    std::string printed = capture.take();
    EXPECT_NE(printed.find("Connection failed: Connection refused"), std::string::npos) << printed;
    EXPECT_STREQ(refused.error_text(), "Connection refused");
}

TEST_F(IpComportTest, LineWithoutLineFeedComesWhenTheGapEndsAndZeroBytesStayInTheLine)
{
    connect_port(server.address());
    server.send("no line feed");
    uint8_t buffer[512];
    int length = 511;
    // length goes in as the most to read and comes back as what was read; without a line feed the
    // read ends when no byte comes for 100 ms, and zero bytes stay in the line.
    EXPECT_EQ(port->read_until(buffer, length, 1000, 100, '\n'), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(length)), "no line feed");
    server.send(std::string("A\0B\n", 4));
    length = 511;
    EXPECT_EQ(port->read_until(buffer, length, 1000, 100, '\n'), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(length)), std::string("A\0B\n", 4));
    server.send("next\n");
    length = 511;
    EXPECT_EQ(port->read_until(buffer, length, 1000, 100, '\n'), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(length)), "next\n");
}

TEST_F(IpComportTest, LongLineComesInPiecesOfCapacityLessOne)
{
    connect_port(server.address());
    server.send(std::string(25, 'a') + "\n");
    uint8_t buffer[16];
    std::string pieces;
    for (int i = 0; i < 3; ++i) {
        // With length 11 each piece holds 10 bytes plus a terminator, so 25 letters and a line
        // feed come as 10, 10 and 6.
        int length = 11;
        EXPECT_EQ(port->read_until(buffer, length, 1000, 100, '\n'), 0);
        EXPECT_EQ(length, i < 2 ? 10 : 6);
        EXPECT_EQ(buffer[length], 0);
        pieces += std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(length));
    }
    EXPECT_EQ(pieces, std::string(25, 'a') + "\n");
}

TEST_F(IpComportTest, PeerCloseReadsAsDisconnected)
{
    connect_port(server.address());
    server.close_client();
    uint8_t buffer[64];
    int length = 63;
    // A closed peer makes the read return 1, close the port and leave "Disconnected", which a
    // later write reports too.
    EXPECT_EQ(port->read_until(buffer, length, 500, 100, '\n'), 1);
    EXPECT_FALSE(port->is_open());
    EXPECT_STREQ(port->error_text(), "Disconnected");
    EXPECT_EQ(port->write_string("x"), 1);
    EXPECT_STREQ(port->error_text(), "Disconnected");
}

TEST_F(IpComportTest, PeerResetGivesSystemText)
{
    connect_port(server.address());
    server.reset_client();
    // The pause lets the reset arrive before the read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint8_t buffer[64];
    int length = 63;
    EXPECT_EQ(port->read_until(buffer, length, 500, 100, '\n'), 1);
    EXPECT_FALSE(port->is_open());
    EXPECT_STREQ(port->error_text(), "Connection reset by peer");
}

TEST_F(IpComportTest, DrainReturnsAfterFullPassOnStreamAndZeroWhenQuiet)
{
    connect_port(server.address());
    uint32_t start = milliseconds_now();
    // With nothing arriving, drain waits the full 500 ms and returns 0.
    EXPECT_EQ(port->drain(500), 0);
    EXPECT_GE(since(start), 450);
    EXPECT_LT(since(start), 1200);

    std::atomic<bool> stop{false};
    // The streamer sends 256 bytes every millisecond until stopped or a send fails.
    std::thread streamer([&] {
        std::string chunk(256, 's');
        while (!stop && server.send(chunk))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    start = milliseconds_now();
    int drained = port->drain(500);
    int32_t elapsed = since(start);
    stop = true;
    streamer.join();
    // At least 512 bytes are drained, yet drain ends long before its limit.
    EXPECT_GE(drained, 512);
    EXPECT_LT(elapsed, 450);  // the first full pass ends it, long before the 500 ms
}

TEST_F(IpComportTest, OtherThreadNeverReleasesTheConnection)
{
    // One thread opens and reads; the main thread only looks at is_open.
    std::unique_ptr<IP_COMPORT> shared = std::make_unique<IP_COMPORT>(server.address());
    std::atomic<int> step{0};
    std::atomic<bool> owner_saw_open{false};
    std::thread owner([&] {
        owner_saw_open = shared->open("x", 0, false, true, 8) == 0;
        step = 1;
        while (step != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        uint8_t buffer[16];
        int length = 15;
        shared->read_until(buffer, length, 500, 100, '\n');
        step = 3;
    });
    while (step != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(owner_saw_open);
    ASSERT_TRUE(server.accept_client());
    server.close_client();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The peer has closed, yet the port stays open until the owner's own read finds out.
    EXPECT_TRUE(shared->is_open());  // only the owner may find out and release
    step = 2;
    owner.join();
    EXPECT_FALSE(shared->is_open());
    EXPECT_STREQ(shared->error_text(), "Disconnected");
}

// connect_to is given 8192 as its buffer size; send_block gets 5 retries.
TEST(Ipconn, SendRetriesExhaustedDropsConnection)
{
    LOOPBACK_SERVER server;
    IPCONN connection;
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection.connect_to(server.address().c_str(), 23, 8192));
    ASSERT_TRUE(server.accept_client());
    // The server never reads: the socket buffers fill and every send would block.
    std::string block(1 << 20, 'b');
    int sent = 0;
    // The server never reads, so sending 1 MiB runs out of retries; send_block returns false,
    // reports what went out and drops the connection.
    bool all = connection.send_block(block.data(), static_cast<int>(block.size()), &sent, 5, 10, true);
    std::string printed = capture.take();
    EXPECT_FALSE(all);
    EXPECT_LT(sent, static_cast<int>(block.size()));
    EXPECT_FALSE(connection.is_connected());
    EXPECT_NE(printed.find("send() failed with WSAEWOULDBLOCK, 5 retries exhausted"), std::string::npos) << printed;
}

// With a 16-byte ring, twenty 11-byte pieces (220 bytes) wrap it many times; letters run on from
// piece to piece, so any reordering changes the joined text.
TEST(Ipconn, RingWrapsAndKeepsOrder)
{
    LOOPBACK_SERVER server;
    IPCONN connection;
    STDOUT_CAPTURE capture;
    ASSERT_TRUE(connection.connect_to(server.address().c_str(), 23, 16));
    capture.take();
    ASSERT_TRUE(server.accept_client());
    std::string sent;
    std::string received;
    for (int round = 0; round < 20; ++round) {
        std::string piece;
        for (int i = 0; i < 11; ++i)
            piece += static_cast<char>('a' + (round * 11 + i) % 26);
        sent += piece;
        server.send(piece);
        uint8_t buffer[32] = {};
        int length = static_cast<int>(piece.size());
        ASSERT_TRUE(connection.read_timed(buffer, length, 1000, 500, -1));
        received.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(length));
    }
    EXPECT_EQ(received, sent);
}

}  // namespace
