// The Intel HEX files DUMP writes: records never cross a 64 KiB boundary, and the loader reads
// every file back to the same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "serflash/hex_image.h"
#include "serflash/hex_writer.h"
#include "tests/serflash/serflash_capture.h"

namespace {

// Reads the whole file, newlines included. A file that cannot be opened yields an empty string.
std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string temporary_file(const char *name)
{
    return testing::TempDir() + name;
}

TEST(HEX_WRITER, a_run_across_a_64_kib_boundary_gets_a_new_address_record)
{
    const std::string path = temporary_file("across.hex");
    const uint8_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Of the 16 bytes at 0x0800FFF8, eight fit below 0x08010000. The writer emits extended address
    // 0x0800, an 8-byte record at 0xFFF8, then extended address 0x0801 with the other eight at
    // offset 0, and finally the end record, each line ending in a bare newline.
    ASSERT_EQ(serflash::HEX_WRITER::write(path.c_str(), 0x0800FFF8, bytes, sizeof bytes), 0);
    EXPECT_EQ(file_text(path), ":020000040800F2\n"
                               ":08FFF8000001020304050607E5\n"
                               ":020000040801F1\n"
                               ":0800000008090A0B0C0D0E0F9C\n"
                               ":00000001FF\n");
}

TEST(HEX_WRITER, the_loader_reads_a_written_file_back)
{
    const std::string path = temporary_file("round.hex");
    std::vector<uint8_t> bytes(0x1234);
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<uint8_t>(index * 13 + 5);
    // 0x1234 bytes from 0x0800FF00 cross several 64 KiB boundaries but stay below 0x08100000, so
    // the loader puts all of them in bank 0 from offset 0xFF00.
    ASSERT_EQ(serflash::HEX_WRITER::write(path.c_str(), 0x0800FF00, bytes.data(), bytes.size()), 0);
    serflash::HEX_IMAGE image;
    ASSERT_TRUE(image.allocate());
    ASSERT_EQ(image.read_file(path.c_str(), nullptr), serflash::OUTCOME::FINISHED);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.bank[0].data.get() + 0xFF00));
}

TEST(HEX_WRITER, a_file_that_cannot_be_created_reports_why)
{
    const uint8_t byte = 0;
    // Both writers return 0 on success and the errno value when the file cannot be created.
    EXPECT_EQ(serflash::HEX_WRITER::write("/nonexistent-folder/x.hex", 0x08000000, &byte, 1), ENOENT);
    EXPECT_EQ(serflash::HEX_WRITER::write_binary("/nonexistent-folder/x.bin", &byte, 1), ENOENT);
}

} // namespace
