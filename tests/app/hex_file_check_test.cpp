// The HEX files of a plan are loaded with serflash's loader before anything is sent, and
// refused with the loader's own message.
#include <gtest/gtest.h>

#include "app/firmware/hex_file_check.h"

namespace {

// Folder of the serflash sample files. KORVEX_TEST_DATA is a string literal, so it can be pasted
// onto other literals as in the "not Intel HEX" case.
const std::string HEX = KORVEX_TEST_DATA "/serflash/";

// One file check. what names the case when gtest prints it, stm32 selects the platform, and an
// empty message means the plan must be accepted.
struct CHECK_CASE {
    const char *what;
    std::string file;
    std::vector<std::string> values;
    bool stm32;
    std::string message; // empty: accepted
};

// gtest picks this overload up to print a parameter by its name instead of by its bytes.
void PrintTo(const CHECK_CASE &c, std::ostream *out)
{
    *out << c.what;
}

std::vector<DEVICE_STRING> unfiltered(const std::vector<std::string> &values)
{
    std::vector<DEVICE_STRING> strings;
    for (const std::string &value : values)
        strings.push_back({value, ""});
    return strings;
}

class HexFileCheck : public testing::TestWithParam<CHECK_CASE> {};

TEST_P(HexFileCheck, LoadsTheFilesOfSerflashRunsWithTheirSections)
{
    const CHECK_CASE &c = GetParam();
    FIRMWARE_CONTEXT context;
    context.hex_path = c.file;
    context.port = "ttyUSB0";
    context.baud = 115200;
    FIRMWARE_PLAN plan = plan_firmware(unfiltered(c.values), context);
    // The message is preset, so a refusal that never writes it fails the comparison below.
    std::string message = "left over";
    EXPECT_EQ(check_hex_files(plan, context, c.stm32, message), c.message.empty());
    if (!c.message.empty()) {
        EXPECT_EQ(message, c.message);
    }
}

// The leading directive becomes an XMIT step, leaving one serflash run whose $filename the check
// must load.
const std::vector<std::string> WRITE = {">xmit SYST:ISP", "$port", "$baud", "WRITE", "$filename", "0x08000000"};

// The "not Intel HEX" case expects the loader to take the XML file's first line as a section
// marker. With stm32 false, runs go to bootprog and are not checked unless a "-stm32" directive
// forces serflash.
INSTANTIATE_TEST_SUITE_P(
    Files, HexFileCheck,
    testing::Values(
        CHECK_CASE{"plain image", HEX + "bank0_small.hex", WRITE, true, ""},
        CHECK_CASE{"named section", HEX + "sections.hex", {"$port", "READ", "$FILENAME,beta"}, true, ""},
        CHECK_CASE{"absent section", HEX + "sections.hex", {"$filename,alpha", "$filename,GAMMA"}, true,
                   "No active banks defined in " + HEX + "sections.hex, or specified section is not present"},
        CHECK_CASE{"sections but none asked", HEX + "sections.hex", WRITE, true,
                   "Specified file '" + HEX + "sections.hex' has section marker 'ALPHA', but no section was specified"},
        CHECK_CASE{"not Intel HEX", KORVEX_TEST_DATA "/app/malformed.xml", WRITE, true,
                   "Specified file '" KORVEX_TEST_DATA "/app/malformed.xml' has section marker '<device "
                   "name-contains=\"KVX-100\" platform=\"stm32\">', but no section was specified"},
        CHECK_CASE{"bad record", HEX + "bad_checksum.hex", WRITE, true, "HEX file parity error"},
        CHECK_CASE{"missing file", HEX + "no_such.hex", WRITE, true,
                   "Specified file '" + HEX + "no_such.hex' could not be opened"},
        // bootprog reads its own files; a run forced onto serflash is checked.
        CHECK_CASE{"bootprog run", HEX + "bad_checksum.hex", WRITE, false, ""},
        CHECK_CASE{"forced serflash run", HEX + "bad_checksum.hex",
                   {"$port", ">xmit-stm32 SYST:ISP", "$port", "WRITE", "$filename"}, false, "HEX file parity error"}));

} // namespace
