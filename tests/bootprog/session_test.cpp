// Whole runs against the simulated LPC2138: writing, reading back, erasing, sections, the
// valid-user-code checksum, Go and SEND.
#include "tests/bootprog/bootprog_session.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "bootprog/bootprog.h"

namespace {

// Byte offset of the checksum word, which is word 5 (the sixth) of the eight vector words.
constexpr uint32_t CHECKSUM_OFFSET = 0x14;
// 4 KiB: the size of the small images, and the lower bound of the range checked after MASSERASE.
constexpr uint32_t SECTOR = 4096;

// Sums the eight little-endian vector words at 0 to 0x1F with uint32_t wrap-around; a table
// carrying its checksum word gives 0.
uint32_t vector_sum(const std::vector<uint8_t> &flash)
{
    uint32_t sum = 0;
    for (size_t word = 0; word < 8; ++word)
        sum += word_at(flash, word * 4);
    return sum;
}

// True when every byte in [from, to) is 0xFF; an empty range gives true.
bool all_erased(const std::vector<uint8_t> &flash, size_t from, size_t to)
{
    return std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(from),
                       flash.begin() + static_cast<std::ptrdiff_t>(to), [](uint8_t byte) { return byte == 0xFF; });
}

class BOOTPROG : public BOOTPROG_SESSION {
protected:
    // SEND "*IDN?" until the firmware, which starts a moment after Go, answers with the version.
    bool identifies_as(const std::string &version)
    {
        // Keeps trying for up to 20 seconds, because the firmware starts a moment after Go; each
        // pass is a whole SEND call.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const BOOTPROG_CALL send = run("SEND", {"*IDN?"});
            EXPECT_EQ(send.result, 0) << send.transcript();
            // Matches the --idn text the part was started with, with the version filled in.
            if (send.said("Received: QUENDRIS,KVX-200,SN000200," + version))
                return true;
        }
        return false;
    }
};

TEST_F(BOOTPROG, write_programs_the_image_with_the_checksum_word_that_makes_the_vectors_sum_to_zero)
{
    start_part();
    const std::string hex = make_image("fw.hex", "3.10");
    const BOOTPROG_CALL call = run("WRITE", {hex});
    EXPECT_EQ(call.result, 0) << call.transcript();
    EXPECT_TRUE(call.exit_codes.empty());
    EXPECT_EQ(call.bytes, 8192);
    EXPECT_TRUE(call.said(BOOTPROG_MSG_INFO, "Programming bank 0 "));
    EXPECT_TRUE(call.said(BOOTPROG_MSG_INFO, "Part: LPC2138 (ID 0x0002FF25), 500 KiB flash, 32 KiB RAM"));
    // The poll callback is asked only while the part has not answered yet.
    EXPECT_EQ(call.polls_after_sync, 0);
    EXPECT_GE(call.polls, 1);

    // image_bytes defaults to 8192 bytes, the same size make_image used above.
    std::vector<uint8_t> expected = image_bytes("3.10");
    const std::vector<uint8_t> flash = final_flash();
    ASSERT_GE(flash.size(), expected.size());
    // The reference image holds 0 in the checksum slot, so that slot is taken from the flash below
    // before the images are compared.
    EXPECT_EQ(word_at(expected, CHECKSUM_OFFSET), 0u) << "the tool's image leaves the checksum word to the library";
    EXPECT_EQ(vector_sum(flash), 0u);
    const uint32_t checksum = word_at(flash, CHECKSUM_OFFSET);
    for (size_t index = 0; index < 4; ++index)
        expected[CHECKSUM_OFFSET + index] = static_cast<uint8_t>(checksum >> (8 * index));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin()));
    // Everything past the image must still be erased.
    EXPECT_TRUE(all_erased(flash, expected.size(), flash.size()));
    char checksum_text[64];
    // %.08X prints exactly eight uppercase digits, so 0x1234 prints as 0x00001234.
    std::snprintf(checksum_text, sizeof checksum_text, "Checksum: 0x%.08X at 0x00000014", checksum);
    EXPECT_TRUE(call.said(checksum_text)) << call.transcript();
}

TEST_F(BOOTPROG, read_accepts_the_written_image_and_refuses_another_through_the_exit_path)
{
    start_part();
    // 20000 bytes need five 4096-byte blocks (16384 < 20000 ≤ 20480), which is why READ reports 5
    // * 4096 bytes.
    const std::string written = make_image("fw.hex", "3.10", 20000);
    const std::string other = make_image("other.hex", "3.11", 20000);
    ASSERT_EQ(run("WRITE", {written}).result, 0);

    const BOOTPROG_CALL same = run("READ", {written});
    EXPECT_EQ(same.result, 0) << same.transcript();
    EXPECT_TRUE(same.said("Bank 0 data successfully verified"));
    EXPECT_EQ(same.bytes, 5 * 4096); // whole copy blocks, as they were written

    const BOOTPROG_CALL different = run("READ", {other});
    // A mismatch is reported through the exit callback with code 1, and the call also returns 1.
    EXPECT_EQ(different.result, 1);
    EXPECT_EQ(different.exit_codes, std::vector<int>{1});
    EXPECT_TRUE(different.said(BOOTPROG_MSG_ERROR, "Verification failed at 0x"));
}

TEST_F(BOOTPROG, writeread_with_an_address_verifies_and_starts_the_new_firmware)
{
    start_part({"--idn", "QUENDRIS,KVX-200,SN000200,{version}"});
    const std::string hex = make_image("fw.hex", "4.02", 70000);
    // The '0' after the file is the address to execute at, as the 'Executing at' line shows.
    const BOOTPROG_CALL call = run("WRITEREAD", {hex, "0"});
    EXPECT_EQ(call.result, 0) << call.transcript();
    EXPECT_TRUE(call.said("Bank 0 data successfully verified"));
    EXPECT_TRUE(call.said("Executing at 0x00000000...\n"));

    // Only the running firmware answers SEND, so this shows that Go started the new image.
    EXPECT_TRUE(identifies_as("4.02"));
}

TEST_F(BOOTPROG, erase_clears_every_user_sector)
{
    start_part();
    ASSERT_EQ(run("WRITE", {make_image("fw.hex", "3.10", 40000)}).result, 0);
    const BOOTPROG_CALL call = run("ERASE");
    EXPECT_EQ(call.result, 0) << call.transcript();
    // 27 is the LPC2138's user sector count in the part table, so all user sectors are erased, not
    // only the ones written.
    EXPECT_TRUE(call.said("Erasing 27 sector(s)...\n"));
    const std::vector<uint8_t> flash = final_flash();
    // The dump holds the 500 KiB of user flash only.
    EXPECT_EQ(flash.size(), 500u * 1024);
    EXPECT_TRUE(all_erased(flash, 0, flash.size()));
}

TEST_F(BOOTPROG, masserase_clears_what_the_smaller_image_does_not_cover_and_plain_write_keeps_it)
{
    // Each pass starts a fresh part, so the two modes do not affect each other.
    for (const bool masserase : {false, true}) {
        SCOPED_TRACE(masserase ? "MASSERASE" : "written sectors only");
        start_part();
        ASSERT_EQ(run("WRITE", {make_image("big.hex", "1.00", 64 * 1024)}).result, 0);
        const BOOTPROG_CALL call = run(masserase ? "WRITE,MASSERASE" : "WRITE", {make_image("small.hex", "2.00", SECTOR)});
        EXPECT_EQ(call.result, 0) << call.transcript();
        const std::vector<uint8_t> flash = final_flash();
        // After a 64 KiB write, a one-sector write leaves the range from 4 KiB to 64 KiB erased
        // only under MASSERASE.
        EXPECT_EQ(all_erased(flash, SECTOR, 64 * 1024), masserase);
        // Ends this pass's simulator before start_part launches the next one.
        simulator.stop();
    }
}

TEST_F(BOOTPROG, a_section_of_a_file_is_written_alone)
{
    start_part({"--idn", "QUENDRIS,KVX-200,SN000200,{version}"});
    const std::string first = make_image("first.hex", "5.01");
    const std::string second = make_image("second.hex", "5.02");
    // Joins the two HEX files into one file, each under a bracketed section marker.
    const std::string both = simulator.temp_path("both.hex");
    {
        std::ofstream out(both);
        out << "[first]\n" << std::ifstream(first).rdbuf() << "[second]\n" << std::ifstream(second).rdbuf();
    }
    // ',[second]' after the file name selects that section, and SEND must then report the second
    // image's version.
    const BOOTPROG_CALL call = run("WRITEREAD", {both + ",[second]", "0"});
    EXPECT_EQ(call.result, 0) << call.transcript();
    EXPECT_TRUE(call.said("Section: [second]\n"));
    EXPECT_TRUE(identifies_as("5.02"));

    // A file that contains section markers is refused when no section is named.
    const BOOTPROG_CALL unnamed = run("WRITE", {both});
    EXPECT_EQ(unnamed.result, 1);
    EXPECT_TRUE(unnamed.said("has section marker '[first]', but no section was specified"));
}

TEST_F(BOOTPROG, check_reports_the_plan_and_changes_nothing)
{
    start_part();
    const std::string hex = make_image("fw.hex", "3.10", 3 * SECTOR);
    // Called directly, because '-check' comes before the port, a position run cannot fill.
    const BOOTPROG_CALL call = BOOTPROG_SESSION::call({"-check", simulator.path(), "115200", "WRITE", hex});
    EXPECT_EQ(call.result, 0) << call.transcript();
    // 3 * 4096 = 12288 bytes fill sectors 0 to 2 exactly.
    EXPECT_TRUE(call.said("Check: would erase 3 sector(s), 0 to 2\n"));
    EXPECT_TRUE(call.said("Check: would write 12288 bytes in 3 block(s)\n"));
    // A check reports no blocks, and the flash stays blank.
    EXPECT_EQ(call.bytes, 0);
    const std::vector<uint8_t> flash = final_flash();
    EXPECT_TRUE(all_erased(flash, 0, flash.size()));
}

TEST_F(BOOTPROG, an_image_larger_than_the_part_fails_before_anything_is_erased)
{
    start_part();
    // 510 KiB exceeds the 500 KiB of user flash, and the size is refused before any erase.
    const BOOTPROG_CALL call = run("WRITE", {make_image("huge.hex", "3.10", 510 * 1024)});
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.said(BOOTPROG_MSG_ERROR, "beyond the 500 KiB of user flash of the LPC2138")) << call.transcript();
    EXPECT_FALSE(call.said("Erasing"));
}

TEST_F(BOOTPROG, a_part_still_synchronised_from_an_earlier_call_is_taken_as_it_is)
{
    start_part();
    ASSERT_EQ(run("WRITE", {make_image("fw.hex", "3.10")}).result, 0);
    // The second call finds the part still synchronised from the first call.
    const BOOTPROG_CALL again = run("READ", {make_image("fw2.hex", "3.10")});
    EXPECT_EQ(again.result, 0) << again.transcript();
    EXPECT_TRUE(again.said("The device was still synchronized\n"));
}

TEST_F(BOOTPROG, write_without_valid_vectors_leaves_the_part_in_its_boot_loader_after_go)
{
    start_part({"--idn", "QUENDRIS,KVX-200,SN000200,{version}"});
    // An image that starts past the vector table gets no checksum word: Go finds no valid code.
    const std::string hex = simulator.temp_path("late.hex");
    {
        std::ofstream out(hex);
        // A type-04 base of 0, then 4 bytes at 0x1000, past the vector table, so nothing is loaded
        // into the checksum slot.
        out << ":020000040000FA\n:04100000DEADBEEFB4\n:00000001FF\n";
    }
    // The '0' asks for Go at address 0 after the write.
    const BOOTPROG_CALL call = run("WRITE", {hex, "0"});
    EXPECT_EQ(call.result, 0) << call.transcript();
    EXPECT_FALSE(call.said("Checksum: "));
    // Still the boot loader: it synchronises afresh and answers the ISP, not *IDN?.
    const BOOTPROG_CALL again = run("READ", {hex});
    EXPECT_EQ(again.result, 0) << again.transcript();
    EXPECT_FALSE(again.said("still synchronized"));
}

TEST_F(BOOTPROG, a_port_another_program_holds_is_not_opened)
{
    start_part();
    // Opens the pty and takes an exclusive non-blocking flock on it, holding the port as another
    // program would.
    const int holder = open(simulator.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const BOOTPROG_CALL call = run("WRITE", {make_image("fw.hex", "1.00", 4096)});
    close(holder);
    EXPECT_EQ(call.result, 1);
    // A port that cannot be opened ends through the exit callback with code 1, and the call also
    // returns 1.
    EXPECT_EQ(call.exit_codes, std::vector<int>{1});
    EXPECT_TRUE(call.said(BOOTPROG_MSG_ERROR, "\nCould not open " + simulator.path() + "\n\n")) << call.transcript();
    // Released, the port serves the next call.
    EXPECT_EQ(run("WRITE", {make_image("fw.hex", "1.00", 4096)}).result, 0);
}

} // namespace
