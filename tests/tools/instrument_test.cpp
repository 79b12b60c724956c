// The simulator as an SCPI instrument, on pseudo-terminals and TCP, and its switch into the
// bootloader and back with a new firmware image.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/line_client.h"
#include "tests/support/simulator_process.h"

namespace {

using BYTES = std::vector<uint8_t>;
// The bootloader's answer to a sync, once the ISP command has switched modes.
constexpr uint8_t ACK = 0x79;

// The simulator in instrument mode, no --mode given, with the pty opened at 115200.
class INSTRUMENT_TEST : public ::testing::Test {
protected:
    SIMULATOR_PROCESS sim;
    LINE_CLIENT port;

    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--pty", sim.temp_path("scpi")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.start(arguments)) << sim.last_error();
        ASSERT_TRUE(port.open_pty(sim.path(), 115200));
    }
};

TEST_F(INSTRUMENT_TEST, AnswersTheCommonQueries) {
    start();
    struct CASE {
        const char *send;
        const char *answer;
    };
    // All cases share one connection, so state carries over: VOLT? reads what the VOLT before it
    // set, each SYST:ERR? reports the error of the line just before, and *RST brings VOLT back to
    // 0 and FREQ to 1000. Rows with nullptr send without reading, so a stray answer to one of them
    // shows up as the next expected answer or in the final quiet check.
    const CASE cases[] = {
        {"*IDN?", "QUENDRIS,KVX-100,SN000123,1.00"},
        {"*idn?", "QUENDRIS,KVX-100,SN000123,1.00"},
        {"*OPC?", "1"},
        {"SYST:ERR?", "0,\"No error\""},
        {"VOLT 1.5", nullptr},
        {"VOLT?", "1.5"},
        {"SOUR:VOLT?", nullptr},
        {"SYST:ERR?", "-113,\"Undefined header\""},
        {"voltage 2.25 V;VOLTAGE?", "2.25"},
        {"FREQ 2e3", nullptr},
        {"FREQ?", "2000"},
        {"VOLT 99", nullptr},
        {"SYSTem:ERRor?", "-222,\"Data out of range\""},
        {"VOLT abc", nullptr},
        {"SYST:ERR:NEXT?", "-104,\"Data type error\""},
        {"*RST", nullptr},
        {"VOLT?", "0"},
        {"FREQ?", "1000"},
    };
    for (const CASE &c : cases) {
        ASSERT_TRUE(port.write_line(c.send));
        if (c.answer) {
            EXPECT_EQ(port.read_line(), std::optional<std::string>(c.answer)) << c.send;
        }
    }
    EXPECT_EQ(port.read_until_quiet(100, 300), "") << "commands without '?' answer nothing";
}

TEST_F(INSTRUMENT_TEST, AcceptsBareLineFeedsAndLongLines) {
    start();
    // A bare line feed rather than write_line: five characters plus "\n" make the 6 bytes.
    ASSERT_TRUE(port.write("*OPC?\n", 6));
    EXPECT_EQ(port.read_line(), std::optional<std::string>("1"));
    // A 5000-byte line draws "Too much data"; the *OPC? after it shows the input recovered.
    std::string long_line(5000, 'A');
    ASSERT_TRUE(port.write_line(long_line));
    EXPECT_EQ(port.query("SYST:ERR?"), std::optional<std::string>("-223,\"Too much data\""));
    EXPECT_EQ(port.query("*OPC?"), std::optional<std::string>("1"));
}

TEST_F(INSTRUMENT_TEST, HelpListsTheCommandsAndTheIspCommand) {
    // --isp-command sets the text that starts the bootloader, and HELP? must list it next to the
    // fixed commands.
    start({"--isp-command", "syst:boot"});
    ASSERT_TRUE(port.write_line("HELP?"));
    std::string help = port.read_until_quiet();
    EXPECT_NE(help.find("*IDN?"), std::string::npos);
    EXPECT_NE(help.find("SYSTem:ERRor"), std::string::npos);
    EXPECT_NE(help.find("syst:boot"), std::string::npos);
}

TEST_F(INSTRUMENT_TEST, PromptPrefixesTheAnswers) {
    // {version} in --idn becomes the firmware version, 1.00 by default, and --prompt puts "scpi >
    // " before every answer.
    start({"--prompt", "--idn", "ACME,ABC-12,7,{version}"});
    EXPECT_EQ(port.query("*OPC?"), std::optional<std::string>("scpi > 1"));
    EXPECT_EQ(port.query("*IDN?"), std::optional<std::string>("scpi > ACME,ABC-12,7,1.00"));
}

TEST_F(INSTRUMENT_TEST, EchoSendsTheCommandBackFirstAndCanBeSwitched) {
    start({"--echo"});
    // With --echo the first line back is the command itself; the answer is the line after it.
    EXPECT_EQ(port.query("*OPC?"), std::optional<std::string>("*OPC?"));
    EXPECT_EQ(port.read_line(), std::optional<std::string>("1"));
    // "echo 0" is still echoed because echo is on until that command acts.
    EXPECT_EQ(port.query("echo 0"), std::optional<std::string>("echo 0"));
    EXPECT_EQ(port.query("*OPC?"), std::optional<std::string>("1"));
}

TEST_F(INSTRUMENT_TEST, SilentAnswersNothingGarbageAnswersNonsense) {
    // --isp-delay-ms 0 makes the switch immediate; the sleep gives the child time before the sync
    // byte.
    start({"--silent", "--isp-delay-ms", "0"});
    ASSERT_TRUE(port.write_line("*IDN?"));
    EXPECT_EQ(port.read_until_quiet(200, 500), "");
    ASSERT_TRUE(port.write_line("SYST:ISP")); // commands still act
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The ACK shows SYST:ISP acted although --silent suppressed every answer.
    ASSERT_TRUE(port.write("\x7F", 1));
    EXPECT_EQ(port.read_bytes(1), BYTES{ACK});

    SIMULATOR_PROCESS noisy;
    // A second simulator on the same client object: open_pty moves the port over while sim still
    // runs.
    ASSERT_TRUE(noisy.start({"--pty", noisy.temp_path("garbage"), "--garbage"}));
    ASSERT_TRUE(port.open_pty(noisy.path()));
    auto answer = port.query("*IDN?");
    ASSERT_TRUE(answer.has_value());
    EXPECT_GE(answer->size(), 8u);
    EXPECT_EQ(answer->find("QUENDRIS"), std::string::npos);
}

TEST_F(INSTRUMENT_TEST, StreamsNmeaSentencesWithValidChecksums) {
    start({"--stream", "20", "--stream-length", "80"});
    // The first line is discarded as it may be a partial sentence.
    port.read_line(1000); // the port may have been opened in the middle of a sentence
    for (int i = 0; i < 5; ++i) {
        auto line = port.read_line(1000);
        ASSERT_TRUE(line.has_value());
        ASSERT_EQ(line->size(), 80u) << *line;
        EXPECT_EQ(line->rfind("$GPGGA,", 0), 0u);
        size_t star = line->find('*');
        ASSERT_NE(star, std::string::npos);
        // The checksum is the XOR of every character between '$' and '*', compared with the hex
        // digits after '*'.
        uint8_t sum = 0;
        for (size_t k = 1; k < star; ++k)
            sum ^= static_cast<uint8_t>((*line)[k]);
        EXPECT_EQ(std::stoi(line->substr(star + 1), nullptr, 16), sum);
    }
    // The first read drains sentences already on the way; the second must then see silence.
    ASSERT_TRUE(port.write_line("RECE:NMEA:OUT OFF"));
    port.read_until_quiet(100, 1000);
    EXPECT_EQ(port.read_until_quiet(150, 300), "");
}

TEST_F(INSTRUMENT_TEST, StreamOffWaitsForTheSwitchAndKeepsThePeriod) {
    // --stream-off keeps the 20 ms period but holds the stream until it is switched on.
    start({"--stream", "20", "--stream-off"});
    auto answer = port.query("*IDN?");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->rfind("QUENDRIS,", 0), 0u) << *answer;
    EXPECT_EQ(port.read_until_quiet(150, 300), "");
    ASSERT_TRUE(port.write_line("RECEIVER:NMEA:OUTPUT ON"));
    // Sentences every 20 ms: several within a second, not one (the default period).
    std::string stream = port.read_until_quiet(1000, 1000);
    size_t sentences = 0;
    // Counts each "$GPGGA," start within one second of output.
    for (size_t at = stream.find("$GPGGA,"); at != std::string::npos; at = stream.find("$GPGGA,", at + 1))
        ++sentences;
    EXPECT_GE(sentences, 5u) << stream;
}

// A device without SCPI: *IDN? goes unanswered, and lines end as --line-end says both ways.
TEST_F(INSTRUMENT_TEST, WithoutIdnStreamsAndEchoesInTheChosenLineEnds) {
    start({"--no-idn", "--echo", "--line-end", "mixed", "--stream", "20"});
    // Raw writes, so each line ends exactly as the test types it.
    auto send = [&](const std::string &text) { return port.write(text.data(), text.size()); };
    ASSERT_TRUE(send("RECE:NMEA:OUT OFF\r"));
    // Drains sentences sent before OUT OFF took effect.
    port.read_until_quiet(150, 2000);
    ASSERT_TRUE(send("*IDN?\r"));
    std::string echo = port.read_until_quiet(150, 1000);
    EXPECT_EQ(echo.substr(0, echo.find_first_of("\r\n")), "*IDN?") << "only the echo comes back";
    // Past the five echo characters only line-end bytes may follow, so *IDN? got no answer of its
    // own.
    EXPECT_EQ(echo.find_first_not_of("\r\n", 5), std::string::npos) << echo;
    // A CR ends a line, and a CRLF split over two writes is one end, not an empty line.
    ASSERT_TRUE(send("ECHO 0\r"));
    // The CR already ended "ECHO 0", so this leading LF must be skipped rather than taken as an
    // empty command.
    ASSERT_TRUE(send("\nFREQ?\n"));
    std::string answers = port.read_until_quiet(150, 1000);
    ASSERT_TRUE(send("RECE:NMEA:OUT ON\r\n"));
    std::string stream = port.read_until_quiet(500, 1000);
    // The accepted pairs are two successive ends in the order LF, CRLF, CR, starting anywhere in
    // that cycle.
    EXPECT_TRUE(answers == "ECHO 0\n1000\r\n" || answers == "ECHO 0\r\n1000\r" || answers == "ECHO 0\r1000\n")
        << answers;
    std::set<std::string> ends;
    // Starting at 3 skips a first '$' at the very start; for each later '$' the run of CR and LF
    // just before it is the previous sentence's end, and all three kinds must occur.
    for (size_t at = stream.find('$', 3); at != std::string::npos; at = stream.find('$', at + 1)) {
        size_t end = stream.find_last_not_of("\r\n", at - 1) + 1;
        ends.insert(stream.substr(end, at - end));
    }
    EXPECT_EQ(ends, (std::set<std::string>{"\r", "\n", "\r\n"})) << stream;
}

TEST_F(INSTRUMENT_TEST, ServesTcpClientsOneAfterTheOther) {
    // --tcp 0 lets the system choose a free port, which port() reports from the ready line.
    ASSERT_TRUE(sim.start({"--tcp", "0", "--prompt"})) << sim.last_error();
    ASSERT_GT(sim.port(), 0);
    ASSERT_TRUE(port.open_tcp(sim.port()));
    EXPECT_EQ(port.query("*OPC?"), std::optional<std::string>("scpi > 1"));
    // 13 bytes: a full VOLT 3 line and an unterminated "*IDN"; the half line must be dropped on
    // close, not joined to the next client's input.
    ASSERT_TRUE(port.write("VOLT 3\r\n*IDN", 13)); // a half line is dropped with the client
    port.close();
    ASSERT_TRUE(port.open_tcp(sim.port()));
    EXPECT_EQ(port.query("*IDN?"), std::optional<std::string>("scpi > QUENDRIS,KVX-100,SN000123,1.00"));
    // The voltage set by the first client persists; only its half line was discarded.
    EXPECT_EQ(port.query("VOLT?"), std::optional<std::string>("scpi > 3"));
}

TEST_F(INSTRUMENT_TEST, PacesTcpAtTheGivenBaudRate) {
    ASSERT_TRUE(sim.start({"--tcp", "0", "--baud", "9600"})) << sim.last_error();
    ASSERT_TRUE(port.open_tcp(sim.port()));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(port.query("*IDN?"), std::optional<std::string>("QUENDRIS,KVX-100,SN000123,1.00"));
    auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
    // 7 bytes in and 32 out, 11 bits each at 9600 baud: 44.7 ms on the wire.
    EXPECT_GE(elapsed_ms, 44);
}

TEST_F(INSTRUMENT_TEST, MakeHexWritesAnImageWhoseVersionTheInstrumentReports) {
    std::string image = sim.temp_path("fw.hex");
    // Exit status 0 means the image was written.
    ASSERT_EQ(SIMULATOR_PROCESS::run_to_end({"--make-hex", image, "--fw-version", "3.45", "--size", "4096"}), 0);
    start({"--load", image});
    EXPECT_EQ(port.query("*IDN?"), std::optional<std::string>("QUENDRIS,KVX-100,SN000123,3.45"));
    // Without --fw-version the same command must fail.
    EXPECT_NE(SIMULATOR_PROCESS::run_to_end({"--make-hex", image}), 0) << "no --fw-version";
}

// The whole update path as a client performs it: the ISP command, the bootloader, a new image
// written over an erased sector, Go, and the instrument back with the new version.
TEST_F(INSTRUMENT_TEST, IspCommandEntersTheBootloaderAndGoRestartsWithTheNewImage) {
    // --baud 0 removes pacing so the bootloader exchange runs fast.
    start({"--baud", "0"});
    EXPECT_EQ(port.query("*IDN?"), std::optional<std::string>("QUENDRIS,KVX-100,SN000123,1.00"));
    ASSERT_TRUE(port.write_line("syst:isp"));
    // *OPC? sent after syst:isp is still answered in SCPI; the switch comes afterwards, and the
    // 300 ms sleep waits for it.
    EXPECT_EQ(port.query("*OPC?"), std::optional<std::string>("1")) << "answered before the switch";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    auto exchange = [&](BYTES out, size_t length) {
        EXPECT_TRUE(port.write(out));
        return port.read_bytes(length);
    };
    ASSERT_EQ(exchange({0x7F}, 1), BYTES{ACK});
    // Extended Erase with complement 0xBB, then count - 1 = 0, sector 0x0000 and checksum 0x00.
    ASSERT_EQ(exchange({0x44, 0xBB}, 1), BYTES{ACK});
    ASSERT_EQ(exchange({0x00, 0x00, 0x00, 0x00, 0x00}, 1), BYTES{ACK}); // sector 0
    std::string marker = "KVXFW:2.20";
    // The length byte is N - 1 for the marker plus its NUL: 10 + 1 = 11 bytes, so it equals
    // marker.size(), 10.
    BYTES block = {static_cast<uint8_t>(marker.size())}; // length - 1 with the NUL
    block.insert(block.end(), marker.begin(), marker.end());
    block.push_back(0);
    uint8_t sum = 0;
    for (uint8_t b : block)
        sum ^= b;
    block.push_back(sum);
    ASSERT_EQ(exchange({0x31, 0xCE}, 1), BYTES{ACK});
    // Address 0x08000200 with XOR checksum 0x0A.
    ASSERT_EQ(exchange({0x08, 0x00, 0x02, 0x00, 0x0A}, 1), BYTES{ACK});
    ASSERT_EQ(exchange(block, 1), BYTES{ACK});
    // Go (0x21, complement 0xDE) to 0x08000000 with checksum 0x08; the instrument then comes back
    // and *IDN? reports the 2.20 of the written marker.
    ASSERT_EQ(exchange({0x21, 0xDE}, 1), BYTES{ACK});
    ASSERT_EQ(exchange({0x08, 0x00, 0x00, 0x00, 0x08}, 1), BYTES{ACK});
    EXPECT_EQ(port.query("*IDN?"), std::optional<std::string>("QUENDRIS,KVX-100,SN000123,2.20"));
}

TEST_F(INSTRUMENT_TEST, TheStreamStopsWhenTheBootloaderTakesOver) {
    // A sentence every 2 ms, heavy output that must stop once the bootloader takes over.
    start({"--baud", "0", "--stream", "2"});
    ASSERT_TRUE(port.write_line("SYST:ISP"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Drains what was sent before the switch; 200 ms of quiet must follow.
    port.read_until_quiet(50, 1000);
    EXPECT_EQ(port.read_until_quiet(200, 400), "");
    ASSERT_TRUE(port.write("\x7F", 1));
    EXPECT_EQ(port.read_bytes(1), BYTES{ACK});
}

TEST_F(INSTRUMENT_TEST, InstrumentBaudIgnoresClientsAtOtherRates) {
    start({"--instrument-baud", "921600"});
    // A client at 115200 gets no answer within 300 ms; reopened at 921600 it does.
    EXPECT_EQ(port.query("*OPC?", 300), std::nullopt) << "client at 115200";
    ASSERT_TRUE(port.open_pty(sim.path(), 921600));
    EXPECT_EQ(port.query("*OPC?"), std::optional<std::string>("1"));
}

TEST_F(INSTRUMENT_TEST, ANewClientSeesNothingOfTheLastOne) {
    start();
    // The answer is produced after the close, and the new client must not receive it.
    ASSERT_TRUE(port.write_line("*IDN?")); // the answer comes after the port is closed
    port.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(port.open_pty(sim.path()));
    EXPECT_EQ(port.read_until_quiet(100, 300), "");
    EXPECT_EQ(port.query("*OPC?"), std::optional<std::string>("1"));
}

TEST_F(INSTRUMENT_TEST, AClosedClientsExclusiveUseIsReleased) {
    start();
    // TIOCEXCL marks the tty exclusive; once the client closes, the next open must find the flag
    // cleared, as TIOCGEXCL reporting 0 checks.
    ASSERT_EQ(ioctl(port.fd(), TIOCEXCL), 0);
    port.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(port.open_pty(sim.path())); // root may open an exclusive tty; others may not
    int exclusive = -1;
    ASSERT_EQ(ioctl(port.fd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

TEST_F(INSTRUMENT_TEST, NotSyncedWithoutTheIspCommand) {
    start();
    // Without the ISP command a sync byte gets no answer.
    ASSERT_TRUE(port.write("\x7F", 1));
    EXPECT_TRUE(port.read_bytes(1, 300).empty());
}

TEST_F(INSTRUMENT_TEST, StopsCleanlyAndRemovesItsLink) {
    start();
    std::string link = sim.path();
    EXPECT_TRUE(sim.stop());
    // After a clean stop the --pty link no longer exists.
    EXPECT_NE(access(link.c_str(), F_OK), 0);
}

} // namespace
