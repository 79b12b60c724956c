// The serial port against real pseudo-terminals: the test writes as the instrument on the
// master side.
#include <gtest/gtest.h>

#include "tests/connect/stdout_capture.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <termios.h>
#include <thread>

#include "connect/comport.h"
#include "tests/connect/pty_pair.h"
#include "util/timeutil.h"

namespace {

// Subtracts in unsigned arithmetic and then casts to signed, so a millisecond counter that wraps
// between the two readings still gives the small true gap: a start of 0xFFFFFFF0 and a now of 0x10
// give 32.
int32_t since(uint32_t start)
{
    return static_cast<int32_t>(milliseconds_now() - start);
}

// Each test gets a fresh pseudo-terminal pair, with the port opened on its slave path at 115200.
// SetUp aborts the test if either step fails, and prints the port's error text.
class ComportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        ASSERT_EQ(port.open(pty.path().c_str(), 115200, false, true, 8), 0) << port.error_text(0);
    }

    PTY_PAIR pty;
    COMPORT port;
};

TEST_F(ComportTest, SilentLineEndsReadAfterTotalTime)
{
    uint8_t buffer[64];
    int length = sizeof buffer;
    uint32_t start = milliseconds_now();
    // With nothing sent, the read ends without error once the total of 1000 ms has passed. It
    // reports zero bytes, and the upper bound of 1600 ms only allows for scheduling slack.
    EXPECT_EQ(port.read_until(buffer, length, 1000, 100, '\n'), 0);
    int32_t elapsed = since(start);
    EXPECT_EQ(length, 0);
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 1600);
}

TEST_F(ComportTest, ReadStopsAtTerminatorOrQuietGapHoweverLongTheTransfer)
{
    // A transfer that takes longer than total_ms still completes: total_ms only bounds the wait
    // for the first byte.
    std::thread writer([&] {
        // Six "ab" pieces 40 ms apart make a transfer of about 240 ms, longer than total_ms of
        // 100. Each gap stays under the interchar_ms of 200, though, so the read keeps going until
        // the '\n'.
        for (int i = 0; i < 6; ++i) {
            pty.send("ab");
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        pty.send("\nrest");
    });
    uint8_t buffer[64] = {};
    int length = sizeof buffer;
    EXPECT_EQ(port.read_until(buffer, length, 100, 200, '\n'), 0);
    writer.join();
    // The "rest" sent after the newline must not appear here; the read stops at the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(length)), "abababababab\n");

    // Without a terminator the read ends once the line has been quiet for interchar_ms.
    length = sizeof buffer;
    uint32_t start = milliseconds_now();
    // This read picks up "rest", sent with no terminator, and ends after 100 ms of quiet rather
    // than after the total of 1000 ms.
    EXPECT_EQ(port.read_until(buffer, length, 1000, 100, COMPORT::NO_TERMINATOR), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(length)), "rest");
    EXPECT_LT(since(start), 600);
}

TEST_F(ComportTest, NegativeTotalLimitsWholeRead)
{
    std::atomic<bool> stop{false};
    // Sends "x" every 5 ms, so the line is never quiet for 100 ms and no terminator arrives. The
    // flag is checked before and after each send so the writer stops promptly, and a failed send
    // ends it too.
    std::thread writer([&] {
        while (!stop)
            if (!pty.send("x") || stop)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // The buffer is far larger than 300 ms of input, so neither the length nor a terminator nor a
    // quiet gap can end this read; only the negative total can.
    uint8_t buffer[100000];
    int length = sizeof buffer;
    uint32_t start = milliseconds_now();
    // A negative total_ms bounds the whole read, here to 300 ms, instead of only the wait for the
    // first byte.
    EXPECT_EQ(port.read_until(buffer, length, -300, 100, COMPORT::NO_TERMINATOR), 0);
    int32_t elapsed = since(start);
    stop = true;
    writer.join();
    EXPECT_GT(length, 0);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 800);
}

TEST_F(ComportTest, ReadStopsAtRequestedLength)
{
    pty.send("0123456789");
    uint8_t buffer[4];
    int length = 4;
    // Ten bytes are waiting and four are asked for, so the read returns as soon as the buffer is
    // full.
    EXPECT_EQ(port.read_until(buffer, length, 500, 100, COMPORT::NO_TERMINATOR), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), "0123");
    // The read-ahead keeps the rest for the next read.
    EXPECT_STREQ(port.read_text(500, 100, COMPORT::NO_TERMINATOR, 100), "456789");
}

// Lines that arrive together are read together: the thread that reads a fast stream wakes
// once per burst, not once per piece of a line. The bytes behind the first line wait in the
// read-ahead, whole, for the reads that follow.
TEST_F(ComportTest, ABurstOfLinesIsReadInOnePieceAndTakenLineByLine)
{
    // The burst is 127 + 1 + 300 + 1 + 2 = 431 bytes, which fits the 512-byte buffer. The whole
    // burst could therefore be taken in one read, yet each read_until must still hand back only
    // one line.
    std::string first(127, 'a');
    std::string second(300, 'b');
    std::string burst = first + "\n" + second + "\nc\n";
    ASSERT_TRUE(pty.send(burst.c_str()));
    // Everything has reached the driver before the first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint8_t buffer[512];
    int length = sizeof buffer;
    EXPECT_EQ(port.read_until(buffer, length, 500, 100, '\n'), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(length)), first + "\n");
    // After the first line, the other two lines are held by the port itself rather than left in
    // the driver.
    EXPECT_TRUE(port.bytes_read_ahead());
    for (const std::string &expected : {second + "\n", std::string("c\n")}) {
        length = sizeof buffer;
        EXPECT_EQ(port.read_until(buffer, length, 500, 100, '\n'), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(length)), expected);
    }
    EXPECT_FALSE(port.bytes_read_ahead());
}

TEST_F(ComportTest, DrainOnStreamingLineStopsAfterItsTime)
{
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Writes 64 bytes every 2 ms, about 32 bytes per millisecond. Over 500 ms that is
        // thousands of bytes, well above the 1000 the test expects.
        std::string chunk(64, 'z');
        while (!stop) {
            pty.send(chunk);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    uint32_t start = milliseconds_now();
    // drain discards input and returns the count. On a line that never goes quiet it must still
    // stop after its 500 ms.
    int discarded = port.drain(500);
    int32_t elapsed = since(start);
    stop = true;
    writer.join();
    EXPECT_GT(discarded, 1000);
    EXPECT_GE(elapsed, 500);
    EXPECT_LT(elapsed, 1200);
}

TEST_F(ComportTest, DrainOnQuietLineReportsNothing)
{
    uint32_t start = milliseconds_now();
    // On a silent line drain returns 0 well before 700 ms.
    EXPECT_EQ(port.drain(200), 0);
    EXPECT_LT(since(start), 700);
    pty.send("abc");
    // The pause lets the three bytes reach the driver, so the second drain counts exactly 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(port.drain(200), 3);
}

TEST_F(ComportTest, ReadTextIsBoundedAndTerminated)
{
    // Sends 1000 bytes more than BUFFER_SIZE with no newline, so read_text can only stop at its
    // buffer limit.
    std::thread writer([&] { pty.send(std::string(COMPORT::BUFFER_SIZE + 1000, 'q')); });
    const char *text = port.read_text(1000, 200, '\n', 100000);
    size_t text_length = std::strlen(text);
    // Closing takes the rest of the burst off the line, so the writer can never wait on it.
    port.close();
    writer.join();
    // One byte of BUFFER_SIZE is kept for the terminating null, so the text is BUFFER_SIZE - 1
    // characters long.
    EXPECT_EQ(text_length, static_cast<size_t>(COMPORT::BUFFER_SIZE - 1));
    // Once closed, read_text gives an empty string rather than null, and read_any gives nullptr.
    EXPECT_STREQ(port.read_text(10, 10, '\n', 100), "");
    int length = 10;
    EXPECT_EQ(port.read_any(length, 10, 10), nullptr);
}

TEST_F(ComportTest, WriteReachesDeviceAndEchoIsBoundedToLength)
{
    const char data[] = "*IDN?\r\nNOT-SENT";
    STDOUT_CAPTURE capture;
    int written = 0;
    // Only the first 7 bytes, "*IDN?\r\n", are written. The echo to stdout adds "--> " in front
    // and a newline after, and never shows "NOT-SENT".
    EXPECT_EQ(port.write(data, 7, &written), 0);
    std::string echo = capture.take();
    EXPECT_EQ(written, 7);
    EXPECT_EQ(echo, "--> *IDN?\r\n\n");
    EXPECT_EQ(pty.receive(200), "*IDN?\r\n");
    // write_format formats like printf before writing, so "%s %d\r\n" with "VOLT" and 5 reaches
    // the device as "VOLT 5\r\n".
    EXPECT_EQ(port.write_format("%s %d\r\n", "VOLT", 5), 0);
    EXPECT_EQ(pty.receive(200), "VOLT 5\r\n");
}

TEST_F(ComportTest, VanishingDeviceClosesPortOnNextRead)
{
    // With the master closed, the next read on the slave fails. read_until returns that errno,
    // closes the port and keeps the code for last_error and error_text(0).
    pty.close_master();
    uint8_t buffer[16];
    int length = sizeof buffer;
    int code = port.read_until(buffer, length, 200, 100, '\n');
    EXPECT_NE(code, 0);
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.last_error(), code);
    EXPECT_STREQ(port.error_text(0), strerror(code));
    // A second close on a port already closed by the failed read is expected to do no harm.
    port.close();
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.write_string("x"), 0);  // a closed port writes nothing and reports no error
}

TEST(Comport, BusyPortFailsAfterOneRetry)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    COMPORT first;
    ASSERT_EQ(first.open(pty.path().c_str(), 115200, false, true, 8), 0);
    COMPORT second;
    uint32_t start = milliseconds_now();
    // The slave is still held by the first port, so this open fails with EBUSY. The timing bounds
    // expect one retry after about a second before it gives up.
    int code = second.open(pty.path().c_str(), 115200, false, true, 8);
    int32_t elapsed = static_cast<int32_t>(milliseconds_now() - start);
    EXPECT_EQ(code, EBUSY);
    EXPECT_FALSE(second.is_open());
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 2500);
    EXPECT_STREQ(second.error_text(0), strerror(EBUSY));
    first.close();
    // After the first port closes, the same object opens the path without error.
    EXPECT_EQ(second.open(pty.path().c_str(), 115200, false, true, 8), 0);
}

TEST(Comport, CloseAndReopenRestoreSavedSettings)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    // Reads the slave's termios through a separate descriptor, so the test sees the settings left
    // on the terminal itself.
    auto slave_settings = [&] {
        int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY);
        termios settings{};
        ::tcgetattr(fd, &settings);
        ::close(fd);
        return settings;
    };
    termios before = slave_settings();
    ASSERT_NE(before.c_lflag & ICANON, 0u);  // a fresh terminal is canonical, the port is raw
    COMPORT port;
    ASSERT_EQ(port.open(pty.path().c_str(), 57600, false, true, 8), 0);
    // Opening an open port closes it first. The settings saved at the first open must survive the
    // second open, so that close puts back the terminal's own state rather than the port's raw
    // one.
    ASSERT_EQ(port.open(pty.path().c_str(), 921600, false, true, 8), 0);  // closes, then opens again
    port.close();
    termios after = slave_settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST(Comport, OpenFailuresReportTheirCause)
{
    COMPORT port;
    // A missing device reports ENOENT, and error_text(0) gives the matching strerror text.
    EXPECT_EQ(port.open("/dev/korvex-no-such-port", 115200, false, true, 8), ENOENT);
    EXPECT_FALSE(port.is_open());
    EXPECT_STREQ(port.error_text(0), strerror(ENOENT));
    // Access denied names the group whose members may use the device.
    std::string text = port.error_text(EACCES);
    EXPECT_NE(text.find("Permission denied: /dev/korvex-no-such-port"), std::string::npos) << text;
    EXPECT_NE(text.find("group"), std::string::npos) << text;
    // A file that is no terminal cannot be claimed as a port.
    EXPECT_EQ(port.open("/dev/null", 115200, false, true, 8), ENOTTY);
    EXPECT_FALSE(port.is_open());
}

TEST(Comport, AccessDeniedNamesAGroupOnlyWhenItMayReadAndWrite)
{
    char pattern[] = "/tmp/korvex-access-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string path = std::string(pattern) + "/ttyFAKE0";
    // Creates a plain one-byte file, which gives the access message a real owner, group and mode
    // to inspect.
    std::ofstream(path).put('x');
    COMPORT port;
    // Even though the open fails, the port keeps the path, so error_text(EACCES) can describe this
    // file.
    EXPECT_EQ(port.open(path.c_str(), 115200, false, true, 8), ENOTTY);  // names the port all the same
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    std::string group_name = ::getgrgid(status.st_gid)->gr_name;
    std::string owner_name = ::getpwuid(status.st_uid)->pw_name;
    struct CASE {
        mode_t mode;
        bool names_group;
    } cases[] = {{0660, true}, {0666, true}, {0000, false}, {0640, false}, {0620, false}, {0606, false}};
    for (const CASE &c : cases) {
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        std::string text = port.error_text(EACCES);
        char mode_text[8];
        // "%03o" prints the mode as three octal digits, so 0640 becomes "640", as the
        // owner-and-mode message writes it.
        std::snprintf(mode_text, sizeof mode_text, "%03o", static_cast<unsigned>(c.mode));
        if (c.names_group) {
            EXPECT_NE(text.find("belongs to group '" + group_name + "'; add your user to that group (usermod -aG " +
                                group_name),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(text.find("usermod"), std::string::npos) << text;
            EXPECT_NE(text.find(path + " is owned by '" + owner_name + "' with mode " + mode_text), std::string::npos)
                << text;
        }
    }
    // Removes the temporary directory and the fake device inside it.
    std::filesystem::remove_all(pattern);
}

// The modem-line requests ports make, seen through the termios layer's observer.
struct MODEM_REQUEST {
    MODEM_LINE line;
    bool on;
    // The defaulted equality lets a whole recorded sequence be compared with an expected vector.
    bool operator==(const MODEM_REQUEST &) const = default;
};
// Guards the recorded requests between the observer callback and the test reading them.
std::mutex modem_requests_lock;
std::vector<MODEM_REQUEST> modem_requests;

void record_modem_request(int, MODEM_LINE line, bool on)
{
    std::lock_guard guard(modem_requests_lock);
    modem_requests.push_back({line, on});
}

std::vector<MODEM_REQUEST> take_modem_requests()
{
    std::lock_guard guard(modem_requests_lock);
    // Returns everything recorded so far and leaves the list empty, so each check sees only the
    // requests made since the last one.
    return std::exchange(modem_requests, {});
}

TEST(Comport, DtrGoesLowRightAfterOpenAndStaysLowWithDtrControlOff)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    COMPORT port;
    // The observer is installed before the open, and any leftovers are cleared, so only this
    // port's requests are counted.
    tty_observe_modem_lines(record_modem_request);
    take_modem_requests();
    ASSERT_EQ(port.open(pty.path().c_str(), 115200, false, true, 8), 0);
    // RTS control "enable" raises RTS; DTR control off lowers DTR, which opening had raised.
    EXPECT_EQ(take_modem_requests(),
              (std::vector<MODEM_REQUEST>{{MODEM_LINE::RTS, true}, {MODEM_LINE::DTR, false}}));
    STDOUT_CAPTURE capture;
    // With DTR control off, neither this request nor the baud change, write, drain and close that
    // follow may raise DTR.
    port.set_dtr(true);
    EXPECT_EQ(port.set_baud(57600), 0);
    EXPECT_EQ(port.write_string("*IDN?\r\n"), 0);
    port.drain(50);
    port.close();
    for (const MODEM_REQUEST &request : take_modem_requests())
        EXPECT_FALSE(request.line == MODEM_LINE::DTR && request.on);
    // With DTR control on, the state asked for is what the line gets.
    ASSERT_EQ(port.open(pty.path().c_str(), 115200, true, true, 8), 0);
    EXPECT_EQ(take_modem_requests(), (std::vector<MODEM_REQUEST>{{MODEM_LINE::RTS, true}, {MODEM_LINE::DTR, true}}));
    port.close();
    // Removes the observer so later tests do not record into the shared list.
    tty_observe_modem_lines(nullptr);
}

TEST_F(ComportTest, WriteThatMakesNoProgressFailsWithTimeOut)
{
    // A write that makes no progress for 300 ms fails, instead of blocking for good.
    port.write_stall_ms = 300;
    std::string block(4096, 'x');
    STDOUT_CAPTURE capture;
    int code = 0;
    // Nobody reads the master side: the terminal's buffers fill and the writes stall.
    for (int i = 0; i < 4096 && code == 0; ++i)
        code = port.write_string(block.c_str());
    capture.take();
    EXPECT_EQ(code, ETIMEDOUT);
    // The timed-out write also closes the port, and ETIMEDOUT is kept for error_text(0).
    EXPECT_FALSE(port.is_open());
    EXPECT_STREQ(port.error_text(0), strerror(ETIMEDOUT));
}

TEST(Comport, InterruptEndsStuckReadAndClosesPort)
{
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    COMPORT port;
    ASSERT_EQ(port.open(pty.path().c_str(), 115200, false, true, 8), 0);
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Called from another thread while the main thread sits in read_until.
        port.interrupt_io();
    });
    uint8_t buffer[16];
    int length = sizeof buffer;
    uint32_t start = milliseconds_now();
    // Both limits are at their largest, so only the interrupt can end this read within the test's
    // two seconds.
    int code = port.read_until(buffer, length, 0x7FFFFFFF, 0x7FFFFFFF, '\n');
    interrupter.join();
    EXPECT_EQ(code, EINTR);
    EXPECT_LT(static_cast<int32_t>(milliseconds_now() - start), 2000);
    EXPECT_FALSE(port.is_open());
    // clear_interrupt is called before reopening, and the reopen then succeeds.
    port.clear_interrupt();
    EXPECT_EQ(port.open(pty.path().c_str(), 115200, false, true, 8), 0);
}

}  // namespace
