// WRITE, WRITEREAD and ERASE on the flash layouts of the STM32 families, against the bootloader
// simulator modelling each part's flash: only the units the image touches are erased, only the
// image is read back, and the erase command follows the bootloader.
#include "tests/serflash/session_fixture.h"

namespace {

constexpr uint32_t FLASH = 0x08000000;

class FAMILY_SESSION : public SERFLASH_SESSION {
protected:
    // A part whose whole flash holds a known pattern, so that what an erase took shows.
    void start_filled(const std::string &product_id, uint32_t flash_size)
    {
        const std::string filled = simulator.temp_path("filled.hex");
        write_hex_file(filled, FLASH, std::vector<uint8_t>(flash_size, 0x5A));
        start_bootloader({"--pid", product_id, "--load", filled});
    }

    std::string image(uint32_t address, size_t size, unsigned seed)
    {
        const std::string path = simulator.temp_path("image.hex");
        write_hex_file(path, address, image_pattern(size, seed));
        return path;
    }

    static std::vector<SERFLASH_MESSAGE> erase_lines(const SERFLASH_CALL &call)
    {
        std::vector<SERFLASH_MESSAGE> found;
        for (const SERFLASH_MESSAGE &message : call.narration())
            if (message.text.rfind("Erasing", 0) == 0 || message.text.find("erase") != std::string::npos)
                found.push_back(message);
        return found;
    }
};

TEST_F(FAMILY_SESSION, page_family_erases_only_the_pages_the_image_touches)
{
    // F0 0x440: 64 KiB of 1 KiB pages. 3 KiB from 0x08000600 touch pages 1 to 4.
    start_filled("0x440", 0x10000);
    const std::string file = image(FLASH + 0x600, 0xC00, 3);
    const SERFLASH_CALL call = run("WRITEREAD", {file});
    EXPECT_EQ(erase_lines(call), lines({info_line("Erasing 4 sector(s) of 1 KB...\n")}));
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.progress().size(), 12u + 2u * 12u) << "the read-back covers the image only";
    const std::vector<uint8_t> flash = final_flash();
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x3FF, 1), std::vector<uint8_t>{0x5A}) << "page 0 kept";
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x400, 1), std::vector<uint8_t>{0xFF}) << "page 1 erased";
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x600, 0xC00), image_pattern(0xC00, 3));
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x13FF, 1), std::vector<uint8_t>{0xFF}) << "page 4 erased";
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x1400, 1), std::vector<uint8_t>{0x5A}) << "page 5 kept";
}

TEST_F(FAMILY_SESSION, mixed_sector_family_erases_the_sectors_under_the_image)
{
    // F4 0x413: 80 KiB from the start cover the four 16 KiB sectors and the 64 KiB one.
    start_filled("0x413", 0x100000);
    const std::string file = image(FLASH, 0x14000, 5);
    const SERFLASH_CALL call = run("WRITE", {file});
    EXPECT_EQ(erase_lines(call), lines({info_line("Erasing 5 sector(s), 128 KB in all...\n")}));
    EXPECT_EQ(call.result, 0);
    const std::vector<uint8_t> flash = final_flash();
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH, 0x14000), image_pattern(0x14000, 5));
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x1FFFF, 1), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x20000, 1), std::vector<uint8_t>{0x5A});
}

TEST_F(FAMILY_SESSION, masserase_on_a_known_part_verifies_only_its_flash)
{
    // F4 0x423 has 256 KiB: the whole-window read-back stops at its end.
    start_bootloader({"--pid", "0x423"});
    const SERFLASH_CALL call = run("WRITEREAD,MASSERASE", {serflash_data("bank0_small.hex")});
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.progress().size(), 4u + 2u * 1024u);
    EXPECT_EQ(call.narration().back(), info_line("Bank 0 data successfully verified\r\n"));
}

TEST_F(FAMILY_SESSION, an_image_past_the_end_of_flash_is_refused_before_erasing)
{
    start_bootloader({"--pid", "0x423"});
    const std::string file = image(FLASH + 0x3FF00, 0x200, 1);
    const SERFLASH_CALL call = run("WRITE", {file});
    EXPECT_EQ(call.narration().back(),
              error_line("Image ends at 0x08040100, past the end of flash at 0x08040000 of device ID 0x423, "
                         "terminating...\r\n"));
    EXPECT_TRUE(erase_lines(call).empty());
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.exit_codes.empty());
}

TEST_F(FAMILY_SESSION, legacy_erase_part_erases_with_the_erase_command_its_get_lists)
{
    // F1 medium density 0x410: a 2.2 bootloader without Extended Erase.
    start_filled("0x410", 0x20000);
    const std::string file = image(FLASH + 0x800, 0x800, 9);
    const SERFLASH_CALL call = run("WRITEREAD", {file});
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    EXPECT_NE(std::find(narration.begin(), narration.end(), info_line("STM32 UART bootloader version = 2.2\r\n")),
              narration.end());
    EXPECT_EQ(erase_lines(call), lines({info_line("Erasing 2 sector(s) of 1 KB...\n")}));
    EXPECT_EQ(call.result, 0);
    const SERFLASH_CALL erase = run("ERASE");
    EXPECT_EQ(erase.narration().back(), info_line("Full flash memory erase successfully completed\r\n"));
    EXPECT_EQ(erase.result, 0);
    const std::vector<uint8_t> flash = final_flash();
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH, 1), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x1FFFF, 1), std::vector<uint8_t>{0xFF});
}

// L0 0x417 refuses the global erase: MASSERASE and ERASE name all 512 pages of 128 bytes, in
// requests of at most 128 pages.
TEST_F(FAMILY_SESSION, part_without_mass_erase_gets_every_page_named)
{
    start_filled("0x417", 0x10000);
    const SERFLASH_CALL write = run("WRITE,MASSERASE", {serflash_data("bank0_small.hex")});
    EXPECT_EQ(erase_lines(write), lines({info_line("Erasing 512 page(s) of 128 bytes...\n")}));
    EXPECT_EQ(write.result, 0);
    const std::vector<uint8_t> written = final_flash();
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(written, FLASH + 0xFFFF, 1), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(written, FLASH + 0x10, 4), (std::vector<uint8_t>{1, 2, 3, 4}));

    start_filled("0x417", 0x10000);
    const SERFLASH_CALL erase = run("ERASE");
    EXPECT_EQ(erase.narration().back(), info_line("Full flash memory erase successfully completed\r\n"));
    EXPECT_EQ(erase.result, 0);
    const std::vector<uint8_t> erased = final_flash();
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(erased, FLASH, 1), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(erased, FLASH + 0xFFFF, 1), std::vector<uint8_t>{0xFF});
}

TEST_F(FAMILY_SESSION, a_verification_failure_names_the_first_difference)
{
    // The stuck cell stays erased; the image wants (0x102 * 7 + 1) & 0xFF = 0x0F there.
    start_bootloader({"--pid", "0x413", "--stuck-byte", "08000102"});
    const SERFLASH_CALL call = run("WRITEREAD", {image(FLASH, 0x400, 1)});
    const std::vector<SERFLASH_MESSAGE> narration = call.narration();
    ASSERT_GE(narration.size(), 2u);
    EXPECT_EQ(narration[narration.size() - 2], error_line("First difference at 0x08000102: read 0xFF, expected 0x0F\r\n"));
    EXPECT_EQ(narration.back(), error_line("Verification for bank 0 failed, terminating...\r\n"));
    EXPECT_EQ(call.exit_codes, std::vector<int>{1});
    EXPECT_EQ(call.result, 1);
}

} // namespace
