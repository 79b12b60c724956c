// The simulator's STM32 bootloader, driven byte by byte through a real pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/line_client.h"
#include "tests/support/simulator_process.h"

namespace {

using BYTES = std::vector<uint8_t>;
// The single bytes the bootloader answers after each frame; the tests compare whole answers
// against BYTES{ACK} or BYTES{NACK}.
constexpr uint8_t ACK = 0x79;
constexpr uint8_t NACK = 0x1F;
// Base of flash; the helpers and dump_bytes all take absolute addresses from here upward.
constexpr uint32_t FLASH = 0x08000000;

// Builds the five-byte address frame sent after Read or Write Memory: the address big-endian, then
// the XOR of its four bytes. For 0x08000100 that is 08 00 01 00 with checksum 0x09.
BYTES address_frame(uint32_t address) {
    BYTES frame = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                   static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    frame.push_back(frame[0] ^ frame[1] ^ frame[2] ^ frame[3]);
    return frame;
}

// Appends the XOR of all bytes as a trailing checksum, as write data and erase parameter frames
// need; {0x01, 0x00, 0x02} gets 0x03 appended.
BYTES with_xor(BYTES bytes) {
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum ^= byte;
    bytes.push_back(sum);
    return bytes;
}

// Each test gets its own simulator child and a client on its pseudo-terminal; the helpers speak
// the protocol one frame at a time and give up at the first answer that is not ACK.
class BOOT_LOADER_TEST : public ::testing::Test {
protected:
    SIMULATOR_PROCESS sim;
    LINE_CLIENT port;

    // Boot mode with a --dump file so dump() can read the flash back after stopping; extra
    // arguments follow the defaults. An ASSERT here returns only from this helper, so a test that
    // goes on after a failed start just sees time-outs.
    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--pty", sim.temp_path("boot"), "--mode", "boot",
                                              "--dump", sim.temp_path("flash.bin")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.start(arguments)) << sim.last_error();
        ASSERT_TRUE(port.open_pty(sim.path(), 115200, true));
    }

    // Sends bytes and returns the answer of the expected length (shorter on a time-out).
    BYTES exchange(const BYTES &out, size_t answer_length, int timeout_ms = 2000) {
        // EXPECT rather than ASSERT: a failed write is recorded, and the read still runs and comes
        // back short.
        EXPECT_TRUE(port.write(out));
        return port.read_bytes(answer_length, timeout_ms);
    }
    // Sends a code with its complement (0x31 gives 0xCE) and returns the one answer byte, or 0 on
    // silence, which matches neither ACK nor NACK.
    uint8_t command(uint8_t code) {
        BYTES answer = exchange({code, static_cast<uint8_t>(code ^ 0xFF)}, 1);
        return answer.empty() ? 0 : answer[0];
    }
    // The lone 0x7F is the sync byte; the loader answers nothing before it, so every test sends it
    // first.
    void sync() { ASSERT_EQ(exchange({0x7F}, 1), BYTES{ACK}); }

    // Three frames, each needing ACK: command, address, then the length byte (size - 1), the data
    // and their XOR. data must hold 1 to 256 bytes to fit that length byte.
    bool write_memory(uint32_t address, const BYTES &data) {
        if (command(0x31) != ACK || exchange(address_frame(address), 1) != BYTES{ACK})
            return false;
        BYTES frame = {static_cast<uint8_t>(data.size() - 1)};
        frame.insert(frame.end(), data.begin(), data.end());
        return exchange(with_xor(frame), 1) == BYTES{ACK};
    }
    // After the address comes N - 1 with its complement (length 4 gives 03 FC), and the answer is
    // ACK followed by the data, so length + 1 bytes are awaited. length must be 1 to 256; an
    // answer cut short after its ACK yields fewer bytes.
    BYTES read_memory(uint32_t address, size_t length) {
        if (command(0x11) != ACK || exchange(address_frame(address), 1) != BYTES{ACK})
            return {};
        uint8_t n = static_cast<uint8_t>(length - 1);
        BYTES answer = exchange({n, static_cast<uint8_t>(n ^ 0xFF)}, length + 1);
        if (answer.empty() || answer[0] != ACK)
            return {};
        return BYTES(answer.begin() + 1, answer.end());
    }
    // The parameters carry their own layout, either 0xFF 0xFF or count - 1 followed by big-endian
    // 16-bit sector numbers; only the XOR is added here. Returns the answer byte, or 0 on silence
    // or when the command itself is refused.
    uint8_t erase(const BYTES &parameters) {
        if (command(0x44) != ACK)
            return 0;
        BYTES answer = exchange(with_xor(parameters), 1);
        return answer.empty() ? 0 : answer[0];
    }
    // The dump file is complete only once stop() has returned, so the order matters; no exchange
    // works with this simulator afterwards.
    BYTES dump() {
        sim.stop();
        return SIMULATOR_PROCESS::read_dump(sim.temp_path("flash.bin"));
    }
};

TEST_F(BOOT_LOADER_TEST, IgnoresEverythingBeforeTheSyncByte) {
    start();
    // The short 200 ms wait keeps the test fast, since silence is the expected outcome.
    EXPECT_TRUE(exchange({0x00, 0xFF, 0x55}, 1, 200).empty());
    sync();
}

TEST_F(BOOT_LOADER_TEST, AnswersGetGetVersionAndGetIdWithTheConfiguredProduct) {
    start({"--pid", "483"});
    sync();
    // Get answers ACK, the count, the version, the codes and a closing ACK, 15 bytes here; only
    // the first seven codes are checked.
    BYTES get = exchange({0x00, 0xFF}, 15);
    ASSERT_EQ(get.size(), 15u);
    EXPECT_EQ(get.front(), ACK);
    EXPECT_EQ(get[1], 11);   // eleven command codes follow the version
    EXPECT_EQ(get[2], 0x31); // version 3.1
    EXPECT_EQ(BYTES(get.begin() + 3, get.begin() + 10), (BYTES{0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x44}));
    EXPECT_EQ(get.back(), ACK);
    EXPECT_EQ(exchange({0x01, 0xFE}, 5), (BYTES{ACK, 0x31, 0x00, 0x00, ACK}));
    // Get ID answers ACK, a count byte and the product id as two big-endian bytes: --pid 483 comes
    // back as 0x04 0x83, so the option is read as hex digits.
    EXPECT_EQ(exchange({0x02, 0xFD}, 5), (BYTES{ACK, 0x01, 0x04, 0x83, ACK}));
}

TEST_F(BOOT_LOADER_TEST, RejectsBadComplementsAndChecksumsAndStaysUsable) {
    start();
    sync();
    // 0xFC instead of 0xFD, the true complement of 0x02.
    EXPECT_EQ(exchange({0x02, 0xFC}, 1), BYTES{NACK}) << "wrong command complement";
    EXPECT_EQ(command(0x55), NACK) << "unknown command";
    EXPECT_EQ(command(0x63), NACK) << "write protect is listed but refused";

    // A rejected frame ends its command, so every sub-case opens a fresh command before its bad
    // frame.
    ASSERT_EQ(command(0x11), ACK);
    BYTES bad_address = address_frame(FLASH);
    // Flipping the checksum's low bit leaves the address valid, so only the checksum can cause the
    // NACK.
    bad_address.back() ^= 1;
    EXPECT_EQ(exchange(bad_address, 1), BYTES{NACK}) << "address checksum";

    ASSERT_EQ(command(0x11), ACK);
    ASSERT_EQ(exchange(address_frame(FLASH), 1), BYTES{ACK});
    // The complement of 0x0F would be 0xF0.
    EXPECT_EQ(exchange({0x0F, 0x0F}, 1), BYTES{NACK}) << "read length complement";

    ASSERT_EQ(command(0x31), ACK);
    ASSERT_EQ(exchange(address_frame(FLASH), 1), BYTES{ACK});
    // A four-byte block (length byte 3) whose checksum has its top bit flipped; the read at the
    // end shows it was not programmed.
    BYTES block = with_xor({3, 0x00, 0x00, 0x00, 0x00});
    block.back() ^= 0x80;
    EXPECT_EQ(exchange(block, 1), BYTES{NACK}) << "write data checksum";

    ASSERT_EQ(command(0x44), ACK);
    // 0xFF 0xFF needs checksum 0x00, so 0x01 is wrong.
    EXPECT_EQ(exchange({0xFF, 0xFF, 0x01}, 1), BYTES{NACK}) << "mass erase checksum";

    // Nothing of the rejected write reached the flash, and the loader still answers.
    EXPECT_EQ(read_memory(FLASH, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(BOOT_LOADER_TEST, RejectsAddressesOutsideFlashAndRam) {
    start();
    sync();
    // None of these addresses gets past the address frame; std::hex makes a failure name the
    // address readably.
    for (uint32_t address : {0x07FFFFFFu, 0x08200000u, 0x1FFF0000u, 0x20020000u, 0xFFFFFFFFu}) {
        ASSERT_EQ(command(0x11), ACK);
        EXPECT_EQ(exchange(address_frame(address), 1), BYTES{NACK}) << std::hex << address;
    }
    // A read that would run past the end of flash is refused at the length.
    ASSERT_EQ(command(0x11), ACK);
    // 0x081FFF80 is 128 bytes below the end of the 2 MiB flash at 0x08200000, so the address
    // itself is accepted.
    ASSERT_EQ(exchange(address_frame(0x081FFF80), 1), BYTES{ACK});
    // 0xFF asks for 256 bytes, 128 past the end, so the length frame is refused.
    EXPECT_EQ(exchange({0xFF, 0x00}, 1), BYTES{NACK});
}

TEST_F(BOOT_LOADER_TEST, ProgrammingOnlyClearsBitsUntilAnErase) {
    start();
    sync();
    // Programming ANDs new bytes into old ones: 0x0F & 0xF0 = 0x00, 0x3C & 0xFF = 0x3C, 0xFF &
    // 0x5A = 0x5A, 0x00 & 0xFF = 0x00.
    ASSERT_TRUE(write_memory(FLASH + 0x100, {0x0F, 0x3C, 0xFF, 0x00}));
    ASSERT_TRUE(write_memory(FLASH + 0x100, {0xF0, 0xFF, 0x5A, 0xFF}));
    EXPECT_EQ(read_memory(FLASH + 0x100, 4), (BYTES{0x00, 0x3C, 0x5A, 0x00}));

    // RAM takes the bytes as written.
    ASSERT_TRUE(write_memory(0x20000000, {0x12, 0x34, 0x56, 0x78}));
    // In RAM the second write replaces the first outright, so all 0xFF reads back, which flash
    // would not allow.
    ASSERT_TRUE(write_memory(0x20000000, {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read_memory(0x20000000, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));

    // Sector 0 erased (one sector, count - 1 = 0): the bytes read 0xFF again.
    EXPECT_EQ(erase({0x00, 0x00, 0x00, 0x00}), ACK);
    EXPECT_EQ(read_memory(FLASH + 0x100, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(BOOT_LOADER_TEST, SectorEraseUsesTheClientsSectorMapAcrossBothBanks) {
    start({"--pid", "450"});
    sync();
    // Writes sit on both sides of each sector boundary (end of sector 0, start of sector 1, sector
    // 8, the sector after it), so an erase that spills over an edge would show.
    const uint32_t sector_1 = FLASH + 0x20000;
    const uint32_t sector_8 = FLASH + 0x100000; // first sector of bank 1
    for (uint32_t address : {FLASH, sector_1 - 4, sector_1, sector_8, sector_8 + 0x20000})
        ASSERT_TRUE(write_memory(address, {0, 0, 0, 0})) << std::hex << address;

    // count - 1 = 1, then sector numbers 0x0001 and 0x0008: one sector in each bank.
    EXPECT_EQ(erase({0x00, 0x01, 0x00, 0x01, 0x00, 0x08}), ACK); // sectors 1 and 8
    EXPECT_EQ(read_memory(FLASH, 4), (BYTES{0, 0, 0, 0}));
    EXPECT_EQ(read_memory(sector_1 - 4, 4), (BYTES{0, 0, 0, 0}));
    EXPECT_EQ(read_memory(sector_1, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read_memory(sector_8, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read_memory(sector_8 + 0x20000, 4), (BYTES{0, 0, 0, 0}));

    // count - 1 = 0 and sector 0x0010.
    EXPECT_EQ(erase({0x00, 0x00, 0x00, 0x10}), NACK) << "sector 16 does not exist";
    EXPECT_EQ(erase({0x00, 0x01, 0x00, 0x00, 0x00, 0x10}), NACK) << "one bad sector, none erased";
    // Sector 0 was never named, so it keeps its zeros after both refusals.
    EXPECT_EQ(read_memory(FLASH, 4), (BYTES{0, 0, 0, 0}));

    // 0xFF 0xFF with checksum 0x00 clears both banks at once, sector 9 included.
    EXPECT_EQ(erase({0xFF, 0xFF}), ACK); // global mass erase
    EXPECT_EQ(read_memory(FLASH, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read_memory(sector_8 + 0x20000, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(BOOT_LOADER_TEST, MixedSectorLayoutFor0x413) {
    start({"--pid", "413"});
    sync();
    ASSERT_TRUE(write_memory(FLASH + 0x4000, {0, 0, 0, 0}));  // sector 1 (16 KiB each)
    ASSERT_TRUE(write_memory(FLASH + 0x10000, {0, 0, 0, 0})); // sector 4 (64 KiB)
    // Only sector 4 is named; the reads then show sector 1 kept and sector 4 cleared.
    EXPECT_EQ(erase({0x00, 0x00, 0x00, 0x04}), ACK);
    EXPECT_EQ(read_memory(FLASH + 0x4000, 4), (BYTES{0, 0, 0, 0}));
    EXPECT_EQ(read_memory(FLASH + 0x10000, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
    // Sector numbers count from 0, so 0x0C is one past the last.
    EXPECT_EQ(erase({0x00, 0x00, 0x00, 0x0C}), NACK) << "12 sectors in all";
}

TEST_F(BOOT_LOADER_TEST, AddressesPastThePartsFlashAreRefused) {
    start({"--pid", "423"}); // STM32F401xB/C: 256 KiB
    sync();
    // Fills the last 256 bytes of the part, 0x3FF00 to 0x3FFFF, so the very end is writable.
    ASSERT_TRUE(write_memory(FLASH + 0x3FF00, BYTES(256, 0x11)));
    EXPECT_EQ(read_memory(FLASH + 0x3FFFC, 4), (BYTES{0x11, 0x11, 0x11, 0x11}));
    ASSERT_EQ(command(0x11), ACK);
    EXPECT_EQ(exchange(address_frame(FLASH + 0x40000), 1), BYTES{NACK}) << "read past the end";
    ASSERT_EQ(command(0x31), ACK);
    EXPECT_EQ(exchange(address_frame(FLASH + 0x40000), 1), BYTES{NACK}) << "write past the end";
    // 0x3FF80 + 256 ends 128 bytes past 0x40000, so the length frame is refused and read_memory
    // returns empty.
    EXPECT_TRUE(read_memory(FLASH + 0x3FF80, 256).empty()) << "a read running over the end";
    EXPECT_EQ(erase({0x00, 0x00, 0x00, 0x06}), NACK) << "sectors 0 to 5 only";
    EXPECT_EQ(erase({0x00, 0x00, 0x00, 0x05}), ACK) << "the 128 KiB sector at 0x08020000";
    // The last bytes of flash lie in sector 5, so they read 0xFF after its erase.
    EXPECT_EQ(read_memory(FLASH + 0x3FFFC, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
}

// F1 bootloaders (2.2) list and take only the legacy Erase: one-byte page numbers, 0xFF 0x00
// for the whole flash.
TEST_F(BOOT_LOADER_TEST, F1PartsEraseWithTheLegacyCommandOnly) {
    start({"--pid", "410"});
    sync();
    // Same 15-byte Get layout, but version 0x22 and 0x43 where the other parts list 0x44.
    BYTES get = exchange({0x00, 0xFF}, 15);
    ASSERT_EQ(get.size(), 15u);
    EXPECT_EQ(get[2], 0x22);
    EXPECT_EQ(BYTES(get.begin() + 3, get.begin() + 10), (BYTES{0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x43}));
    EXPECT_EQ(command(0x44), NACK) << "no Extended Erase";
    // Pages here are 0x400 bytes, so the writes land in pages 0, 1 and 2.
    for (uint32_t page : {0u, 1u, 2u})
        ASSERT_TRUE(write_memory(FLASH + page * 0x400, {0, 0, 0, 0}));
    ASSERT_EQ(command(0x43), ACK);
    // count - 1 = 1, then one-byte page numbers 0 and 2, with XOR 0x03 appended; page 1 between
    // them must survive.
    EXPECT_EQ(exchange(with_xor({0x01, 0x00, 0x02}), 1), BYTES{ACK}) << "pages 0 and 2";
    EXPECT_EQ(read_memory(FLASH, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read_memory(FLASH + 0x400, 4), (BYTES{0, 0, 0, 0}));
    EXPECT_EQ(read_memory(FLASH + 0x800, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(command(0x43), ACK);
    // At 0x400 bytes a page, page 0x80 would start at 128 KiB.
    EXPECT_EQ(exchange(with_xor({0x00, 0x80}), 1), BYTES{NACK}) << "page 128 is past 128 KiB";
    ASSERT_EQ(command(0x43), ACK);
    // The global erase is the fixed pair 0xFF 0x00 rather than a page list, so no checksum is
    // appended.
    EXPECT_EQ(exchange({0xFF, 0x00}, 1), BYTES{ACK}) << "global erase";
    EXPECT_EQ(read_memory(FLASH + 0x400, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(BOOT_LOADER_TEST, FamilyPicksItsFirstProductId) {
    start({"--family", "g4"});
    sync();
    // With --family and no --pid, Get ID reports 0x0468.
    EXPECT_EQ(exchange({0x02, 0xFD}, 5), (BYTES{ACK, 0x01, 0x04, 0x68, ACK}));
}

TEST_F(BOOT_LOADER_TEST, L0AndL1PartsRefuseTheGlobalErase) {
    struct CASE {
        const char *product;
        uint32_t page_1; // L0 pages hold 128 bytes, L1 pages 256
    };
    // Each product needs its own simulator, so each iteration starts one and reopens the fixture's
    // port on it, while the fixture's sim is never started; one is destroyed, and so stopped, at
    // the end of each iteration.
    for (CASE c : {CASE{"417", FLASH + 0x80}, CASE{"416", FLASH + 0x100}}) {
        SCOPED_TRACE(c.product);
        SIMULATOR_PROCESS one;
        ASSERT_TRUE(one.start({"--pty", one.temp_path("boot"), "--mode", "boot", "--pid", c.product}));
        ASSERT_TRUE(port.open_pty(one.path(), 115200, true));
        sync();
        // Both sides of the page 0/1 boundary are written, so an erase of the wrong size would
        // show.
        ASSERT_TRUE(write_memory(c.page_1, {0, 0, 0, 0}));
        ASSERT_TRUE(write_memory(c.page_1 - 4, {0, 0, 0, 0}));
        EXPECT_EQ(erase({0xFF, 0xFF}), NACK) << "global";
        EXPECT_EQ(erase({0xFF, 0xFE}), NACK) << "bank 1";
        EXPECT_EQ(erase({0x00, 0x00, 0x00, 0x01}), ACK) << "page 1";
        EXPECT_EQ(read_memory(c.page_1, 4), (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(read_memory(c.page_1 - 4, 4), (BYTES{0, 0, 0, 0})) << "page 0 kept";
    }
}

TEST_F(BOOT_LOADER_TEST, DumpAndLoadKeepTheFlashBetweenRuns) {
    start();
    sync();
    ASSERT_TRUE(write_memory(FLASH + 0x10, {1, 2, 3, 4}));
    ASSERT_TRUE(write_memory(FLASH + 0x100000, {5, 6, 7, 8}));
    // dump() stops sim, so from here on only the second process is talked to.
    BYTES flash = dump();
    // The dump always covers both banks, however little was written.
    ASSERT_EQ(flash.size(), 2u * 1024 * 1024);
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x10, 4), (BYTES{1, 2, 3, 4}));
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x100000, 4), (BYTES{5, 6, 7, 8}));
    // Never written, so it holds the erased value in the dump.
    EXPECT_EQ(SIMULATOR_PROCESS::dump_bytes(flash, FLASH + 0x14, 1), BYTES{0xFF});

    SIMULATOR_PROCESS second;
    // The first run's dump is still there because the temporary folder lives as long as sim, not
    // as long as its process.
    ASSERT_TRUE(second.start({"--pty", second.temp_path("boot"), "--mode", "boot", "--load",
                              sim.temp_path("flash.bin")}))
        << second.last_error();
    ASSERT_TRUE(port.open_pty(second.path(), 115200, true));
    sync();
    EXPECT_EQ(read_memory(FLASH + 0x100000, 4), (BYTES{5, 6, 7, 8}));
}

TEST_F(BOOT_LOADER_TEST, NackAtCountsEveryAnsweredFrame) {
    // Frames: 1 sync, 2 Write Memory command, 3 address, 4 data.
    struct CASE {
        int frame;
        int nacked_step;
    };
    // frame counts answered frames from 1 while nacked_step indexes steps from 0; every step
    // before the NACK must be ACKed, and the loop stops at it because the later frames belong to
    // the refused command.
    for (CASE c : {CASE{1, 0}, CASE{2, 1}, CASE{3, 2}, CASE{4, 3}}) {
        SCOPED_TRACE(c.frame);
        SIMULATOR_PROCESS one;
        ASSERT_TRUE(one.start({"--pty", one.temp_path("boot"), "--mode", "boot", "--nack-at",
                               std::to_string(c.frame)}));
        ASSERT_TRUE(port.open_pty(one.path(), 115200, true));
        // Sync, Write Memory with complement 0xCE, the address, and a one-byte block (length byte
        // 0, data 0x42) with its XOR.
        std::vector<BYTES> steps = {{0x7F}, {0x31, 0xCE}, address_frame(FLASH), with_xor({0, 0x42})};
        for (int step = 0; step < 4; ++step) {
            BYTES answer = exchange(steps[static_cast<size_t>(step)], 1);
            EXPECT_EQ(answer, BYTES{step == c.nacked_step ? NACK : ACK}) << "step " << step;
            if (step == c.nacked_step)
                break;
        }
    }
}

TEST_F(BOOT_LOADER_TEST, SilentAtStopsAnsweringForGood) {
    start({"--silent-at", "3"});
    sync();
    // The sync and this Get ID are answered, with 0x0450 as the product when no --pid is given;
    // from the third frame on nothing is answered, not even a new sync.
    EXPECT_EQ(exchange({0x02, 0xFD}, 5), (BYTES{ACK, 0x01, 0x04, 0x50, ACK}));
    EXPECT_TRUE(exchange({0x02, 0xFD}, 1, 300).empty());
    EXPECT_TRUE(exchange({0x7F}, 1, 300).empty());
}

TEST_F(BOOT_LOADER_TEST, IgnoreSyncsLeavesTheFirstAttemptsUnanswered) {
    start({"--ignore-syncs", "1"});
    // The first sync goes unanswered; sync() then sends a second one and needs an ACK.
    EXPECT_TRUE(exchange({0x7F}, 1, 300).empty());
    sync();
}

TEST_F(BOOT_LOADER_TEST, AStuckByteKeepsItsValue) {
    // The argument is an address in hex digits whose byte never changes on writes: the third byte
    // of the block at 0x08000100 stays 0xFF.
    start({"--stuck-byte", "08000102"});
    sync();
    ASSERT_TRUE(write_memory(FLASH + 0x100, {0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(read_memory(FLASH + 0x100, 4), (BYTES{0x00, 0x00, 0xFF, 0x00}));
}

TEST_F(BOOT_LOADER_TEST, ShortReadAnswersTwoHundredBytes) {
    start({"--short-read"});
    sync();
    ASSERT_EQ(command(0x11), ACK);
    ASSERT_EQ(exchange(address_frame(FLASH), 1), BYTES{ACK});
    // 0xFF 0x00 asks for 256 bytes, 257 with the ACK; --short-read stops at 200, and the 500 ms
    // limit ends the wait.
    BYTES answer = exchange({0xFF, 0x00}, 257, 500);
    ASSERT_EQ(answer.size(), 200u);
    EXPECT_EQ(answer[0], ACK);
}

TEST_F(BOOT_LOADER_TEST, ResyncIsAcknowledgedUnlessStrict) {
    start();
    sync();
    // In the default mode a second 0x7F after a sync is acknowledged again.
    sync();
    // The fixture's sim keeps running; the port is closed so it can reopen on the strict
    // simulator.
    port.close();

    SIMULATOR_PROCESS strict;
    ASSERT_TRUE(strict.start({"--pty", strict.temp_path("boot"), "--mode", "boot", "--strict-sync"}));
    ASSERT_TRUE(port.open_pty(strict.path(), 115200, true));
    sync();
    // As on the chip: the second 0x7F is a command code, the third its wrong complement.
    EXPECT_TRUE(exchange({0x7F}, 1, 300).empty());
    EXPECT_EQ(exchange({0x7F}, 1), BYTES{NACK});
}

TEST_F(BOOT_LOADER_TEST, PacesBytesAtTheClientsBaudRateAndTakesTheFlashTimes) {
    start({"--mass-erase-ms", "300"});
    port.close();
    // Reopened at 9600 with no --baud given, so the answers should come at this slower rate.
    ASSERT_TRUE(port.open_pty(sim.path(), 9600, true));
    sync();
    ASSERT_EQ(command(0x11), ACK);
    ASSERT_EQ(exchange(address_frame(FLASH), 1), BYTES{ACK});
    auto started = std::chrono::steady_clock::now();
    BYTES answer = exchange({0xFF, 0x00}, 257, 3000);
    auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
    EXPECT_EQ(answer.size(), 257u);
    // 259 bytes at 11 bits each over 9600 baud take 297 ms on the wire.
    EXPECT_GE(elapsed_ms, 280);
    // The upper bound rejects pacing far slower than the wire time.
    EXPECT_LT(elapsed_ms, 2000);

    started = std::chrono::steady_clock::now();
    // --mass-erase-ms 300 holds the answer to a global erase for at least that long.
    EXPECT_EQ(erase({0xFF, 0xFF}), ACK);
    elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count();
    EXPECT_GE(elapsed_ms, 300);
}

TEST_F(BOOT_LOADER_TEST, FixedBaudOptionOverridesTheClientsRate) {
    // --baud 0 turns pacing off whatever rate the client sets.
    start({"--baud", "0"});
    port.close();
    ASSERT_TRUE(port.open_pty(sim.path(), 9600, true));
    sync();
    auto started = std::chrono::steady_clock::now();
    for (int block = 0; block < 4; ++block)
        EXPECT_EQ(read_memory(FLASH + 256 * block, 256).size(), 256u);
    auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
    // Paced at the client's 9600 baud these 1072 bytes would take 1228 ms.
    EXPECT_LT(elapsed_ms, 1000) << "no pacing with --baud 0";
}

} // namespace
