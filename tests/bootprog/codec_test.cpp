// The UU line codec and the HEX loader on their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "bootprog/lpc_image.h"
#include "bootprog/lpc_part_table.h"
#include "bootprog/uu_codec.h"

namespace {

using bootprog::LPC_IMAGE;
using bootprog::LPC_PART_TABLE;
using bootprog::UU_CODEC;

TEST(UU_CODEC, lines_of_every_length_decode_to_what_was_encoded)
{
    // Covers an empty line, counts that are not multiples of three, and 44 and 45.
    for (size_t count : {0, 1, 2, 3, 4, 44, 45}) {
        std::vector<uint8_t> bytes(count);
        for (size_t index = 0; index < count; ++index)
            bytes[index] = static_cast<uint8_t>(index * 37 + 11);
        std::string line = UU_CODEC::encode_line(bytes.data(), count);
        // Every encoded line ends in CRLF, which is cut off before decoding.
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        EXPECT_EQ(line.find(' '), std::string::npos) << "zero is sent as '`'";
        line.resize(line.size() - 2);
        std::vector<uint8_t> decoded;
        EXPECT_TRUE(UU_CODEC::decode_line(line, decoded));
        EXPECT_EQ(decoded, bytes) << count;
    }
}

TEST(UU_CODEC, short_or_foreign_lines_are_refused)
{
    std::vector<uint8_t> out;
    // Each of these lines must be refused.
    for (const char *line : {"", "$`0!", "M", "#abcd", "!\x7f\x7f"})
        EXPECT_FALSE(UU_CODEC::decode_line(line, out)) << line;
    // A space reads as zero, as many encoders send it.
    out.clear();
    // '#' is the uuencode length character for 3, and the four spaces decode as three zero bytes.
    EXPECT_TRUE(UU_CODEC::decode_line("#    ", out));
    EXPECT_EQ(out, std::vector<uint8_t>(3, 0));
}

TEST(LPC_PART_TABLE, sector_layouts_follow_the_manuals)
{
    struct ROW {
        uint32_t part_id;
        int sectors;
        uint32_t last_start;
        uint32_t last_size;
    };
    // Each row gives, for one part ID, the expected user sector count and the start and size of
    // the last user sector.
    const ROW rows[] = {
        {0x0004FF11, 8, 0x7000, 4096},     // LPC2103
        {0x0002FF11, 9, 0x8000, 32768},    // LPC2132
        {0x0002FF25, 27, 0x7C000, 4096},   // LPC2138: the boot block above 500 KiB is not user flash
        {0x1600F925, 28, 0x7D000, 4096},   // LPC2368
        {0xFFF0FF12, 15, 0x1C000, 8192},   // LPC2104
    };
    for (const ROW &row : rows) {
        const bootprog::LPC_PART *part = LPC_PART_TABLE::find(row.part_id);
        ASSERT_NE(part, nullptr) << std::hex << row.part_id;
        const int count = LPC_PART_TABLE::sector_count(*part);
        EXPECT_EQ(count, row.sectors) << part->name;
        EXPECT_EQ(LPC_PART_TABLE::sector_start(*part, count - 1), row.last_start) << part->name;
        EXPECT_EQ(LPC_PART_TABLE::sector_size(*part, count - 1), row.last_size) << part->name;
        // An address 5 bytes into the last sector must map back to that sector's index.
        EXPECT_EQ(LPC_PART_TABLE::sector_of(*part, row.last_start + 5), count - 1) << part->name;
    }
    // An ID absent from the table gives nullptr.
    EXPECT_EQ(LPC_PART_TABLE::find(0x12345678), nullptr);
}

class LPC_IMAGE_LOADING : public testing::Test {
protected:
    std::string path = testing::TempDir() + "bootprog_image.hex";
    LPC_IMAGE image;

    serflash::OUTCOME load(const std::string &text)
    {
        // The temporary ofstream is flushed and closed at the end of this statement, before
        // read_file opens the path.
        std::ofstream(path) << text;
        EXPECT_TRUE(image.allocate());
        return image.read_file(path.c_str(), nullptr);
    }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(LPC_IMAGE_LOADING, records_without_an_extended_address_lie_at_zero_and_segments_count)
{
    // The first record puts 4 bytes at 0x10. The type-02 record sets the segment base 0x1000,
    // which times 16 is 0x10000, where the one-byte record lands. end_address is one past that
    // byte.
    ASSERT_EQ(load(":0400100001020304E2\n:020000021000EC\n:0100000055AA\n:00000001FF\n"), serflash::OUTCOME::FINISHED);
    EXPECT_EQ(image.data()[0x10], 1);
    EXPECT_EQ(image.data()[0x10000], 0x55);
    EXPECT_EQ(image.end_address(), 0x10001u);
    EXPECT_TRUE(image.page_present(0));
    EXPECT_FALSE(image.page_present(1));
    EXPECT_EQ(image.present_bytes(), 512u);
}

TEST_F(LPC_IMAGE_LOADING, bad_records_and_addresses_beyond_the_family_are_refused)
{
    // These are, in order, a checksum one off from the valid record above, a non-hex digit in the
    // address, and a type-04 base of 0x0008 that puts the data at 0x80000.
    for (const char *text : {":0400100001020304E3\n", ":04001G0001020304E2\n", ":020000040008F2\n:0100000055AA\n"})
        EXPECT_EQ(load(text), serflash::OUTCOME::ABORTED) << text;
}

TEST_F(LPC_IMAGE_LOADING, the_checksum_word_makes_the_vector_words_sum_to_zero)
{
    // Eight little-endian words at 0 to 0x1F: 1, 2, 3, 4, 5, then 0xFFFFFFFF in the checksum slot,
    // then 7 and 8.
    ASSERT_EQ(load(":1000000001000000020000000300000004000000E6\n"
                   ":1000100005000000FFFFFFFF0700000008000000D0\n"),
              serflash::OUTCOME::FINISHED);
    uint32_t checksum = 0;
    ASSERT_TRUE(image.patch_vector_checksum(checksum));
    // The other seven words sum to 30, so the patched word is 0 - 30, and the eight words wrap to
    // zero.
    EXPECT_EQ(checksum, 0u - (1 + 2 + 3 + 4 + 5 + 7 + 8));
    uint32_t sum = 0;
    for (int word = 0; word < 8; ++word)
        sum += static_cast<uint32_t>(image.data()[word * 4]) | image.data()[word * 4 + 1] << 8 |
               image.data()[word * 4 + 2] << 16 | static_cast<uint32_t>(image.data()[word * 4 + 3]) << 24;
    EXPECT_EQ(sum, 0u);
}

} // namespace
