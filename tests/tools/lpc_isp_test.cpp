// The simulator's LPC2000 ISP boot loader, driven line by line through a real pseudo-terminal:
// the handshake and echo, the prepare/erase/copy rules and their return codes, NOR flash, the
// checksummed data lines, the valid-user-code check at Go and the SCPI command that enters it.
// (The pacing at ten bits a byte is measured by the bootprog benchmark, not timed here.)
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/line_client.h"
#include "tests/support/simulator_process.h"

namespace {

constexpr uint32_t RAM = 0x40000200;

std::string uu_line(const std::vector<uint8_t> &bytes)
{
    std::string line(1, static_cast<char>(0x20 + bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += 3) {
        uint32_t bits = 0;
        for (size_t i = 0; i < 3; ++i)
            bits = bits << 8 | (at + i < bytes.size() ? bytes[at + i] : 0);
        for (int shift = 18; shift >= 0; shift -= 6) {
            const uint32_t six = bits >> shift & 0x3F;
            line += six == 0 ? '`' : static_cast<char>(0x20 + six);
        }
    }
    return line;
}

uint32_t sum_of(const std::vector<uint8_t> &bytes)
{
    uint32_t sum = 0;
    for (uint8_t byte : bytes)
        sum += byte;
    return sum;
}

class LPC_ISP_TEST : public testing::Test {
protected:
    SIMULATOR_PROCESS sim;
    LINE_CLIENT port;

    void start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"--pty", sim.temp_path("lpc"), "--lpc", "LPC2103", "--mode", "boot"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.start(arguments)) << sim.last_error();
        ASSERT_TRUE(port.open_pty(sim.path(), 115200));
    }

    // '?' until the part answers (it may still be starting), then the handshake.
    void synchronize()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::optional<std::string> answer;
        while (answer != "Synchronized" && std::chrono::steady_clock::now() < deadline) {
            ASSERT_TRUE(port.write("?", 1));
            answer = port.read_line(200);
        }
        ASSERT_EQ(answer, "Synchronized");
        ASSERT_TRUE(port.write_line("Synchronized"));
        ASSERT_EQ(port.read_line(), "Synchronized"); // the echo
        ASSERT_EQ(port.read_line(), "OK");
        ASSERT_TRUE(port.write_line("12000"));
        ASSERT_EQ(port.read_line(), "12000");
        ASSERT_EQ(port.read_line(), "OK");
        ASSERT_TRUE(port.write_line("A 0"));
        ASSERT_EQ(port.read_line(), "A 0");
        ASSERT_EQ(port.read_line(), "0");
    }

    // The return code of a command line (the echo is off).
    std::string command(const std::string &text)
    {
        EXPECT_TRUE(port.write_line(text));
        return port.read_line().value_or("(nothing)");
    }

    // W of the bytes to the RAM buffer; the part's answer to the checksum line.
    std::string write_ram(const std::vector<uint8_t> &bytes, uint32_t checksum)
    {
        EXPECT_EQ(command("W " + std::to_string(RAM) + " " + std::to_string(bytes.size())), "0");
        EXPECT_TRUE(port.write_line(uu_line(bytes)));
        EXPECT_TRUE(port.write_line(std::to_string(checksum)));
        return port.read_line().value_or("(nothing)");
    }

    std::vector<uint8_t> read(uint32_t address, uint32_t count)
    {
        EXPECT_EQ(command("R " + std::to_string(address) + " " + std::to_string(count)), "0");
        const std::string line = port.read_line().value_or("");
        EXPECT_TRUE(port.read_line().has_value()); // the checksum
        EXPECT_TRUE(port.write_line("OK"));
        std::vector<uint8_t> bytes;
        for (size_t at = 1; at + 3 < line.size(); at += 4) {
            uint32_t bits = 0;
            for (size_t i = 0; i < 4; ++i)
                bits = bits << 6 | ((line[at + i] - 0x20) & 0x3F);
            for (int shift = 16; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<uint8_t>(bits >> shift));
        }
        bytes.resize(count);
        return bytes;
    }
};

TEST_F(LPC_ISP_TEST, identifies_and_refuses_what_the_manual_refuses)
{
    start();
    synchronize();
    EXPECT_EQ(command("J"), "0");
    EXPECT_EQ(port.read_line(), "327441"); // 0x0004FF11, the LPC2103
    struct ROW {
        const char *line;
        const char *code;
    };
    const ROW rows[] = {
        {"X 1", "1"},                            // INVALID_COMMAND
        {"E 0 0", "15"},                         // CMD_LOCKED before the unlock code
        {"U 1234", "16"},                        // INVALID_CODE
        {"U 23130", "0"},
        {"P 0 8", "7"},                          // INVALID_SECTOR: the LPC2103 has sectors 0 to 7
        {"P 3 2", "7"},
        {"E 0 0", "9"},                          // SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION
        {"C 0 1073742336 4096", "9"},
        {"P 0 0", "0"},
        {"C 128 1073742336 256", "3"},           // DST_ADDR_ERROR: not on a 256-byte boundary
        {"C 0 1073742337 256", "2"},             // SRC_ADDR_ERROR
        {"C 0 1073742336 300", "6"},             // COUNT_ERROR
        {"C 0 4 256", "4"},                      // SRC_ADDR_NOT_MAPPED: the source is not RAM
        {"C 65536 1073742336 256", "5"},         // DST_ADDR_NOT_MAPPED: past the 32 KiB
        {"W 1073742337 4", "13"},                // ADDR_ERROR
        {"W 1073742336 5", "6"},
        {"W 1073741824 4", "14"},                // the boot loader's own RAM
        {"A 2", "12"},                           // PARAM_ERROR
    };
    for (const ROW &row : rows)
        EXPECT_EQ(command(row.line), row.code) << row.line;
}

TEST_F(LPC_ISP_TEST, flash_programs_like_nor_and_every_erase_or_copy_locks_the_sectors_again)
{
    start();
    synchronize();
    ASSERT_EQ(command("U 23130"), "0");
    const std::vector<uint8_t> first = {0xF0, 0x0F, 0xFF, 0x00};
    std::vector<uint8_t> padded(256, 0xFF);
    std::copy(first.begin(), first.end(), padded.begin());
    // 256 bytes in six lines: five of 45 and one of 31, one checksum at the end.
    EXPECT_EQ(command("W " + std::to_string(RAM) + " 256"), "0");
    for (size_t at = 0; at < padded.size(); at += 45)
        ASSERT_TRUE(port.write_line(uu_line({padded.begin() + static_cast<long>(at),
                                             padded.begin() + static_cast<long>(std::min<size_t>(at + 45, 256))})));
    ASSERT_TRUE(port.write_line(std::to_string(sum_of(padded))));
    ASSERT_EQ(port.read_line(), "OK");
    ASSERT_EQ(command("P 0 0"), "0");
    ASSERT_EQ(command("C 0 " + std::to_string(RAM) + " 256"), "0");
    EXPECT_EQ(command("C 0 " + std::to_string(RAM) + " 256"), "9") << "the copy locked the sector";
    // Writing over programmed cells only clears bits.
    std::vector<uint8_t> second(256, 0xFF);
    second[0] = 0x3C;
    second[1] = 0xFF;
    EXPECT_EQ(command("W " + std::to_string(RAM) + " 256"), "0");
    for (size_t at = 0; at < second.size(); at += 45)
        ASSERT_TRUE(port.write_line(uu_line({second.begin() + static_cast<long>(at),
                                             second.begin() + static_cast<long>(std::min<size_t>(at + 45, 256))})));
    ASSERT_TRUE(port.write_line(std::to_string(sum_of(second))));
    ASSERT_EQ(port.read_line(), "OK");
    ASSERT_EQ(command("P 0 0"), "0");
    ASSERT_EQ(command("C 0 " + std::to_string(RAM) + " 256"), "0");
    EXPECT_EQ(read(0, 4), (std::vector<uint8_t>{0x30, 0x0F, 0xFF, 0x00}));
    EXPECT_EQ(command("M 0 " + std::to_string(RAM) + " 4"), "10");
    EXPECT_EQ(port.read_line(), "0");
    EXPECT_EQ(command("I 0 0"), "8"); // SECTOR_NOT_BLANK, with the offset and the word
    EXPECT_TRUE(port.read_line().has_value());
    EXPECT_TRUE(port.read_line().has_value());
    ASSERT_EQ(command("P 0 0"), "0");
    ASSERT_EQ(command("E 0 0"), "0");
    EXPECT_EQ(command("E 0 0"), "9") << "the erase locked the sector";
    EXPECT_EQ(read(0, 4), (std::vector<uint8_t>(4, 0xFF)));
}

TEST_F(LPC_ISP_TEST, a_wrong_checksum_is_answered_resend_and_the_data_is_dropped)
{
    start();
    synchronize();
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    EXPECT_EQ(write_ram(bytes, sum_of(bytes) + 1), "RESEND");
    // The part waits for the group again.
    ASSERT_TRUE(port.write_line(uu_line(bytes)));
    ASSERT_TRUE(port.write_line(std::to_string(sum_of(bytes))));
    EXPECT_EQ(port.read_line(), "OK");
    EXPECT_EQ(read(RAM, 4), bytes);
}

TEST_F(LPC_ISP_TEST, go_starts_the_instrument_only_when_the_vectors_sum_to_zero)
{
    start({"--idn", "QUENDRIS,KVX-200,SN1,{version}"});
    synchronize();
    ASSERT_EQ(command("U 23130"), "0");
    EXPECT_EQ(command("G 0 A"), "0");
    // Erased flash holds no valid code: the part is back in its boot loader, unsynchronised.
    synchronize();
    ASSERT_EQ(command("U 23130"), "0");
    // Vectors whose words sum to zero: 1, 2, 3, 4, 5, -(1+...+7+8), 7, 8.
    std::vector<uint8_t> vectors;
    for (uint32_t word : {1u, 2u, 3u, 4u, 5u, 0u - 30u, 7u, 8u})
        for (int shift = 0; shift < 32; shift += 8)
            vectors.push_back(static_cast<uint8_t>(word >> shift));
    std::vector<uint8_t> page(256, 0xFF);
    std::copy(vectors.begin(), vectors.end(), page.begin());
    EXPECT_EQ(command("W " + std::to_string(RAM) + " 256"), "0");
    for (size_t at = 0; at < page.size(); at += 45)
        ASSERT_TRUE(port.write_line(uu_line({page.begin() + static_cast<long>(at),
                                             page.begin() + static_cast<long>(std::min<size_t>(at + 45, 256))})));
    ASSERT_TRUE(port.write_line(std::to_string(sum_of(page))));
    ASSERT_EQ(port.read_line(), "OK");
    ASSERT_EQ(command("P 0 0"), "0");
    ASSERT_EQ(command("C 0 " + std::to_string(RAM) + " 256"), "0");
    EXPECT_EQ(command("G 0 A"), "0");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<std::string> answer;
    while (std::chrono::steady_clock::now() < deadline && answer != "QUENDRIS,KVX-200,SN1,1.00")
        answer = port.query("*IDN?", 500);
    EXPECT_EQ(answer, "QUENDRIS,KVX-200,SN1,1.00");
    // SYST:ISP:LPC brings the boot loader back.
    ASSERT_TRUE(port.write_line("SYST:ISP:LPC"));
    synchronize();
}

TEST_F(LPC_ISP_TEST, an_error_code_and_silence_are_injected_by_command_count)
{
    start({"--lpc-error-at", "2", "--lpc-error-code", "8", "--silent-at", "4"});
    synchronize(); // "A 0" is command 1
    EXPECT_EQ(command("J"), "8");
    EXPECT_EQ(command("J"), "0");
    EXPECT_TRUE(port.read_line().has_value());
    EXPECT_TRUE(port.write_line("K"));
    EXPECT_FALSE(port.read_line(500).has_value());
}

TEST(LPC_ISP_COMMAND, is_unknown_to_an_instrument_without_an_lpc2000_part)
{
    SIMULATOR_PROCESS sim;
    LINE_CLIENT port;
    ASSERT_TRUE(sim.start({"--pty", sim.temp_path("stm32")})) << sim.last_error();
    ASSERT_TRUE(port.open_pty(sim.path(), 115200));
    ASSERT_TRUE(port.write_line("SYST:ISP:LPC"));
    const std::optional<std::string> error = port.query("SYST:ERR?");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("-113"), std::string::npos) << *error;
}

} // namespace
