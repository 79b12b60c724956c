// DUMP: the device's memory read into an Intel HEX file or a raw binary.
#include <fstream>
#include <iterator>

#include "tests/serflash/session_fixture.h"

namespace {

// Start of flash: the loaded pattern, the expected dumps and the narrated read addresses all count
// from here.
constexpr uint32_t FLASH = 0x08000000;

// Reads the whole file as raw bytes, so binary dumps compare byte for byte and HEX dumps compare
// as text, line endings included.
std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DUMP : public SERFLASH_SESSION {
protected:
    // F0 0x440 (64 KiB) holding a pattern over its whole flash.
    void start_with_pattern()
    {
        const std::string loaded = simulator.temp_path("loaded.hex");
        // The same size and seed go to image_pattern in the tests, which is how they rebuild the
        // expected flash contents.
        write_hex_file(loaded, FLASH, image_pattern(0x10000, 11));
        start_bootloader({"--pid", "0x440", "--load", loaded});
    }
};

TEST_F(DUMP, without_a_range_reads_the_whole_flash_into_a_binary)
{
    start_with_pattern();
    const std::string out = simulator.temp_path("flash.BIN");
    // No range after the file name: the length comes from the 0x440 layout, 65536 bytes, and the
    // upper-case .BIN name still gives a raw binary.
    const SERFLASH_CALL call = run("DUMP", {out});
    EXPECT_EQ(call.result, 0);
    EXPECT_TRUE(call.exit_codes.empty());
    const std::vector<uint8_t> expected = image_pattern(0x10000, 11);
    EXPECT_EQ(file_text(out), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(call.narration(), identified("0x440") + lines({info_line("Reading 65536 bytes at 0x08000000...\r\n"),
                                                             info_line("\nSaved 65536 bytes from 0x08000000 in " + out +
                                                                       "\r\n")}));
    // 65536 bytes in 256 progress steps of two lines each means blocks of 256 bytes.
    EXPECT_EQ(call.progress().size(), 2u * 256u) << "two percentage lines a block, as READ";
}

TEST_F(DUMP, a_range_goes_into_an_intel_hex_file_and_the_last_block_may_be_short)
{
    start_with_pattern();
    const std::string out = simulator.temp_path("part.hex");
    const SERFLASH_CALL call = run("dump", {out + ",0x0800FF80,1a0"});
    // 0x1A0 bytes from 0x0800FF80 run past the 64 KiB flash: the bootloader refuses the read.
    EXPECT_EQ(call.result, 1);

    // Start given without a 0x prefix; 0xFE10 + 0x1F0 = 0x10000 ends exactly at the end of flash,
    // and 0x1F0 = 496 bytes is one full 256-byte block plus a short one of 240.
    const SERFLASH_CALL inside = run("dump", {out + ",0800FE10,1f0"});
    EXPECT_EQ(inside.result, 0);
    const std::vector<uint8_t> pattern = image_pattern(0x10000, 11);
    const std::string expected_file = simulator.temp_path("expected.hex");
    // The expected HEX file comes from the same writer and the same tail of the pattern, so its
    // records and line endings must match the dump as text.
    write_hex_file(expected_file, FLASH + 0xFE10, std::vector<uint8_t>(pattern.begin() + 0xFE10, pattern.end()));
    EXPECT_EQ(file_text(out), file_text(expected_file));
    // Two blocks give 50% then 100%, each as a padded line followed by an unpadded one.
    EXPECT_EQ(inside.progress(), (std::vector<std::string>{"50% complete     \r", "50% complete\r",
                                                            "100% complete     \r", "100% complete\r"}));
}

TEST_F(DUMP, an_unknown_part_needs_a_range)
{
    start_bootloader({"--pid", "0x999"});
    const std::string out = simulator.temp_path("flash.hex");
    const SERFLASH_CALL call = run("DUMP", {out});
    // Only the last line is checked, because the identification lines come before it.
    EXPECT_EQ(call.narration().back(),
              error_line("No flash layout for device ID 0x999: DUMP needs <file>,<start hex>,<length hex>\r\n"));
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.exit_codes.empty());
    // An explicit range needs no layout: 0x100 bytes from the flash base.
    EXPECT_EQ(run("DUMP", {out + ",08000000,100"}).result, 0);
    // 256 bytes in 16-byte data records of 43 characters plus one newline; the extended-address
    // record is 15 plus one and the end record 11 plus one: 16 + 704 + 12 = 732.
    EXPECT_EQ(file_text(out).size(), 16u + 16u * 44u + 12u); // address record, 16 data records, end
}

TEST_F(DUMP, a_file_that_cannot_be_written_takes_the_exit_path)
{
    start_with_pattern();
    // The directory 'missing' is never created, so the output file cannot be opened.
    const SERFLASH_CALL call = run("DUMP", {simulator.temp_path("missing") + "/flash.bin,08000000,100"});
    // rfind at position 0 tests that the last line starts with this text.
    EXPECT_EQ(call.narration().back().text.rfind("Cannot write '", 0), 0u);
    // Unlike a refused read, a failed file write calls the exit path, once with code 1.
    EXPECT_EQ(call.exit_codes, std::vector<int>{1});
    EXPECT_EQ(call.result, 1);
}

} // namespace
