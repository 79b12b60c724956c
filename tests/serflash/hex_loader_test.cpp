// The Intel HEX loader on small files: banks, sections, bad records, long records and records
// that cross a window's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "serflash/call_context.h"
#include "serflash/hex_image.h"
#include "serflash/image_loading.h"
#include "tests/serflash/serflash_capture.h"

using namespace serflash;

namespace {

// Expected state of one bank after finish(false). When present is false the test skips the other
// two fields. Otherwise low is checked against both the bank's low_address and its region start,
// and blocks against both block counts.
struct BANK_EXPECTATION {
    bool present = false;
    uint32_t low = 0;
    uint16_t blocks = 0;
};

// One table row. section is passed to read_file as given. error is a printf format whose %s
// receives the full data path. When error is set, bank and bytes are never checked, because the
// test returns after comparing the message.
struct LOADER_CASE {
    const char *name;
    const char *file;
    const char *section; // null: none
    const char *error;   // null: loads
    BANK_EXPECTATION bank[2];
    // Bytes that must read back: address and value.
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
};

// Deterministic byte for the data files, truncated to 8 bits: pattern(31, 1) = 31 * 7 + 1 = 218
// (0xDA), and pattern(255, 2) = 1787, which becomes 251 (0xFB).
uint8_t pattern(uint32_t index, uint32_t seed) { return static_cast<uint8_t>(index * 7 + seed); }

// A 0xFF in bytes marks an address no record wrote. The rows expect low rounded down to a 256-byte
// boundary, with blocks counted from there to the last written byte. For example, data at
// 0x08000010 and 0x08000301 gives low 0x08000000 and 4 blocks, and data at 0x080FFFF8 gives low
// 0x080FFF00.
const std::vector<LOADER_CASE> LOADER_CASES = {
    {"small_bank0", "bank0_small.hex", nullptr, nullptr, {{true, 0x08000000, 4}, {}},
     {{0x08000010, 1}, {0x08000013, 4}, {0x08000300, 5}, {0x08000301, 6}, {0x08000014, 0xFF}, {0x0800000F, 0xFF}}},
    {"both_banks", "two_banks.hex", nullptr, nullptr, {{true, 0x08000000, 1}, {true, 0x08100000, 1}},
     {{0x08000000, pattern(0, 1)}, {0x0800001F, pattern(31, 1)}, {0x08100000, pattern(0, 2)},
      {0x081000FF, pattern(255, 2)}}},
    {"bank1_only", "bank1_only.hex", nullptr, nullptr, {{}, {true, 0x08100000, 1}}, {{0x08100080, pattern(128, 3)}}},
    {"section_by_name_in_any_case", "sections.hex", "beta", nullptr, {{true, 0x08001000, 1}, {}},
     {{0x08001000, pattern(0, 5)}, {0x0800102F, pattern(47, 5)}, {0x08000000, 0xFF}}},
    {"first_section", "sections.hex", "Alpha", nullptr, {{true, 0x08000000, 1}, {}}, {{0x0800003F, pattern(63, 4)}}},
    {"marker_without_section", "sections.hex", nullptr,
     "Specified file '%s' has section marker 'ALPHA', but no section was specified\n", {}, {}},
    {"absent_section", "sections.hex", "GAMMA",
     "No active banks defined in %s, or specified section is not present\r\n", {}, {}},
    {"bad_checksum", "bad_checksum.hex", nullptr, "HEX file parity error\r\n", {}, {}},
    {"no_extended_address", "no_extended_address.hex", nullptr, "Data found without destination address\r\n", {}, {}},
    {"data_after_end_of_file", "data_after_end_of_file.hex", nullptr, "Data found without destination address\r\n",
     {}, {}},
    {"above_flash", "out_of_range_high.hex", nullptr, "Destination adrress is out of range\r\n", {}, {}},
    {"below_flash", "out_of_range_low.hex", nullptr, "Destination adrress is out of range\r\n", {}, {}},
    {"records_longer_than_16_bytes", "long_records.hex", nullptr, nullptr, {{true, 0x08000000, 2}, {}},
     {{0x08000020, pattern(32, 6)}, {0x0800003F, pattern(63, 6)}, {0x08000100, pattern(0, 7)},
      {0x080001FE, pattern(254, 7)}, {0x080001FF, 0xFF}}},
    {"record_split_at_bank_end", "crossing_bank_end.hex", nullptr, nullptr,
     {{true, 0x080FFF00, 1}, {true, 0x08100000, 1}},
     {{0x080FFFF8, pattern(0, 8)}, {0x080FFFFF, pattern(7, 8)}, {0x08100000, pattern(8, 8)},
      {0x08100007, pattern(15, 8)}}},
    {"record_past_flash_end", "crossing_flash_end.hex", nullptr, "Destination adrress is out of range\r\n", {}, {}},
    {"other_record_types_ignored", "ignored_types.hex", nullptr, nullptr, {{true, 0x08000000, 1}, {}},
     {{0x08000020, 9}, {0x08000000, 0xFF}}},
    {"crlf_line_ends", "crlf_lines.hex", nullptr, nullptr, {{true, 0x08000000, 1}, {}},
     {{0x0800000F, pattern(15, 10)}}},
    {"missing_file", "no_such_file.hex", nullptr, "Specified file '%s' could not be opened\n", {}, {}},
};

// Receives every message reported through the call context while a row loads.
struct CAPTURED {
    std::vector<SERFLASH_MESSAGE> messages;
};

// Message callback handed to call_context().begin. user must point to a CAPTURED. It copies each
// level and text and returns 1.
int capture(void *user, int level, const char *text)
{
    static_cast<CAPTURED *>(user)->messages.push_back({level, text});
    return 1;
}

class LOADER : public testing::TestWithParam<LOADER_CASE> {};

TEST_P(LOADER, loads_the_banks_or_names_the_fault)
{
    const LOADER_CASE &row = GetParam();
    CAPTURED captured;
    // The context must be begun before read_file, or the loader's error would not reach captured.
    call_context().begin(&captured, capture, nullptr, nullptr);
    const std::string path = serflash_data(row.file);
    HEX_IMAGE image;
    ASSERT_TRUE(image.allocate());
    const OUTCOME outcome = image.read_file(path.c_str(), row.section);
    // A failing row must abort with exactly one error message: the row's format with the path
    // filled in.
    if (row.error != nullptr) {
        EXPECT_EQ(outcome, OUTCOME::ABORTED);
        char expected[1024];
        std::snprintf(expected, sizeof expected, row.error, path.c_str());
        EXPECT_EQ(captured.messages, (std::vector<SERFLASH_MESSAGE>{{SERFLASH_MSG_ERROR, expected}}));
        return;
    }
    // A loading row must report nothing. The banks are only compared after finish(false) has set
    // them and their regions.
    ASSERT_EQ(outcome, OUTCOME::FINISHED);
    EXPECT_TRUE(captured.messages.empty());
    image.finish(false);
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(image.bank[index].present, row.bank[index].present);
        if (!row.bank[index].present)
            continue;
        EXPECT_EQ(image.bank[index].low_address, row.bank[index].low);
        EXPECT_EQ(image.bank[index].block_count, row.bank[index].blocks);
        EXPECT_EQ(image.region[index].start, row.bank[index].low);
        EXPECT_EQ(image.region[index].block_count, row.bank[index].blocks);
    }
    for (const auto &[address, value] : row.bytes) {
        // Bank 1 starts at 0x08100000, and each bank is indexed by the low 20 bits. For example,
        // 0x081000FF reads bank[1].data[0xFF], and 0x08000300 reads bank[0].data[0x300].
        const int index = address >= 0x08100000 ? 1 : 0;
        EXPECT_EQ(image.bank[index].data[address & 0xFFFFF], value) << std::hex << address;
    }
}

// Each row's name becomes its test name, so names must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(table, LOADER, testing::ValuesIn(LOADER_CASES),
                         [](const testing::TestParamInfo<LOADER_CASE> &info) { return info.param.name; });

// finish(true) leaves the bank's own count of 4 alone. It widens both regions to whole windows of
// 4096 blocks at 0x08000000 and 0x08100000, including region 1, although this file puts no data in
// bank 1.
TEST(LOADER_REGIONS, whole_windows_with_mass_erase)
{
    call_context().begin(nullptr, [](void *, int, const char *) { return 1; }, nullptr, nullptr);
    HEX_IMAGE image;
    ASSERT_TRUE(image.allocate());
    ASSERT_EQ(image.read_file(serflash_data("bank0_small.hex").c_str(), nullptr), OUTCOME::FINISHED);
    image.finish(true);
    EXPECT_EQ(image.bank[0].block_count, 4);
    EXPECT_EQ(image.region[0].start, 0x08000000u);
    EXPECT_EQ(image.region[0].block_count, 4096);
    EXPECT_EQ(image.region[1].start, 0x08100000u);
    EXPECT_EQ(image.region[1].block_count, 4096);
}

// A comma after the last folder separator starts a section; one inside a folder name does not.
TEST(LOADER_FILE_ARGUMENT, splits_the_section_after_the_last_separator)
{
    // Only a comma after the last '/' separates the section. A trailing comma yields an empty
    // section, not a null one.
    const struct {
        const char *argument;
        const char *path;
        const char *section;
    } rows[] = {
        {"image.hex", "image.hex", nullptr},
        {"image.hex,beta", "image.hex", "beta"},
        {"/fw,old/image.hex", "/fw,old/image.hex", nullptr},
        {"/fw,old/image.hex,ALPHA", "/fw,old/image.hex", "ALPHA"},
        {"image.hex,", "image.hex", ""},
    };
    for (const auto &row : rows) {
        // split_file_argument writes the path part into this caller's buffer of FILE_PATH_SIZE
        // bytes.
        char path[FILE_PATH_SIZE];
        const char *section = nullptr;
        ASSERT_TRUE(split_file_argument(row.argument, path, section));
        EXPECT_STREQ(path, row.path);
        if (row.section == nullptr)
            EXPECT_EQ(section, nullptr) << row.argument;
        else
            EXPECT_STREQ(section, row.section);
    }
}

// Records are only decoded inside the selected section, so a broken record elsewhere is never seen.
TEST(LOADER_SECTIONS, records_outside_the_section_are_not_decoded)
{
    const std::string path = testing::TempDir() + "serflash_outside_section.hex";
    {
        std::ofstream out(path);
        // ALPHA holds the broken data record. BETA sets its extended address to 0x0800 before its
        // one-byte record, so a BETA read loads and only the ALPHA read aborts.
        out << "ALPHA\n:0400000001020304FF\n:00000001FF\nBETA\n:020000040800F2\n:0100000001FE\n:00000001FF\n";
    }
    call_context().begin(nullptr, [](void *, int, const char *) { return 1; }, nullptr, nullptr);
    HEX_IMAGE image;
    ASSERT_TRUE(image.allocate());
    // The same allocated image serves both reads.
    EXPECT_EQ(image.read_file(path.c_str(), "BETA"), OUTCOME::FINISHED);
    EXPECT_EQ(image.read_file(path.c_str(), "ALPHA"), OUTCOME::ABORTED);
    std::remove(path.c_str());
}

} // namespace
