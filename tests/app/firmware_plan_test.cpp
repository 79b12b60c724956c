// How the strings of a program or verify action become library runs and directives.
#include <gtest/gtest.h>

#include "app/firmware/firmware_plan.h"

namespace {

using ARGS = std::vector<std::string>;

FIRMWARE_CONTEXT context(const std::string &path = "/fw/unit.hex")
{
    FIRMWARE_CONTEXT c;
    c.hex_path = path;
    c.port = "ttyUSB5";
    c.baud = 115200;
    return c;
}

std::vector<DEVICE_STRING> unfiltered(const ARGS &values)
{
    std::vector<DEVICE_STRING> strings;
    for (const std::string &value : values)
        strings.push_back({value, ""});
    return strings;
}

struct FILTER_CASE {
    const char *filter;
    const char *file_name;
    bool matched_before;
    bool applies;
    bool matched_after;
};

class StringFilter : public testing::TestWithParam<FILTER_CASE> {};

TEST_P(StringFilter, AppliesByTheRulesOfPlainOnlyAndCommaFilters)
{
    const FILTER_CASE &c = GetParam();
    bool matched = c.matched_before;
    EXPECT_EQ(string_applies(c.filter, c.file_name, matched), c.applies);
    EXPECT_EQ(matched, c.matched_after);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StringFilter,
    testing::Values(FILTER_CASE{"", "a.hex", false, true, false}, FILTER_CASE{"", "a.hex", true, false, true},
                    FILTER_CASE{"alpha", "alpha_beta.hex", false, true, true},
                    FILTER_CASE{"alpha", "beta.hex", false, false, false},
                    FILTER_CASE{"alpha", "ALPHA.HEX", true, true, true},
                    FILTER_CASE{"beta only", "alpha_beta.hex", true, false, true},
                    FILTER_CASE{"beta only", "beta.hex", false, true, false},
                    FILTER_CASE{"beta ONLY", "gamma.hex", false, false, false},
                    FILTER_CASE{"rev-b,main", "MAIN_REV_B.HEX", false, true, true},
                    FILTER_CASE{"rev-b,main", "MAIN_REV_C.HEX", false, false, false}));

TEST(FirmwarePlan, SpecExampleBuildsOneRunWithRewrittenArguments)
{
    FIRMWARE_PLAN plan = plan_firmware(unfiltered({"$port", "$BAUD", "WRITE", "$filename", "0x08000000"}), context());
    ASSERT_TRUE(plan.error.empty());
    EXPECT_TRUE(plan.something_done);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].kind, FIRMWARE_STEP_KIND::RUN);
    EXPECT_EQ(plan.steps[0].arguments, (ARGS{"korvex.exe", "ttyUSB5", "115200", "WRITE", "/fw/unit.hex", "0x08000000"}));
    EXPECT_EQ(plan.steps[0].postdelay_s, 5);
    EXPECT_FALSE(plan.steps[0].force_serflash);
}

TEST(FirmwarePlan, FilenameSectionAndSecsAndCheck)
{
    FIRMWARE_CONTEXT c = context();
    c.check = true;
    FIRMWARE_PLAN plan = plan_firmware(unfiltered({"$FileName,bank1", "secs 12", "$filename,a,b"}), c);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].arguments, (ARGS{"korvex.exe", "-check", "/fw/unit.hex,bank1", "/fw/unit.hex,b"}));
    EXPECT_EQ(plan.steps[0].postdelay_s, 12);
}

TEST(FirmwarePlan, DirectivesSplitRunsAndKeepTheirOrder)
{
    FIRMWARE_PLAN plan = plan_firmware(
        unfiltered({"a1", "a2", ">XMIT-stm32 SYST:ISP", ">mswait 250", "secs 0", "b1", ">red Keep power on", ">xmit *IDN?",
                    "c1", ">other"}),
        context());
    ASSERT_EQ(plan.steps.size(), 7u);
    EXPECT_EQ(plan.steps[0].arguments, (ARGS{"korvex.exe", "a1", "a2"}));
    EXPECT_FALSE(plan.steps[0].force_serflash);
    EXPECT_EQ(plan.steps[1].kind, FIRMWARE_STEP_KIND::XMIT);
    EXPECT_EQ(plan.steps[1].text, "SYST:ISP");
    EXPECT_EQ(plan.steps[2].kind, FIRMWARE_STEP_KIND::MSWAIT);
    EXPECT_EQ(plan.steps[2].milliseconds, 250);
    EXPECT_EQ(plan.steps[3].arguments, (ARGS{"korvex.exe", "b1"}));
    EXPECT_TRUE(plan.steps[3].force_serflash);
    EXPECT_EQ(plan.steps[3].postdelay_s, 0);
    EXPECT_EQ(plan.steps[4].kind, FIRMWARE_STEP_KIND::RED);
    EXPECT_EQ(plan.steps[4].text, "Keep power on");
    EXPECT_EQ(plan.steps[5].text, "*IDN?");
    // An unknown directive is an argument, '>' included; plain ">xmit" clears the force.
    EXPECT_EQ(plan.steps[6].arguments, (ARGS{"korvex.exe", "c1", ">other"}));
    EXPECT_FALSE(plan.steps[6].force_serflash);
}

TEST(FirmwarePlan, FiltersChooseTheStringsForTheFile)
{
    std::vector<DEVICE_STRING> strings = {{"common", ""}, {"alpha-arg", "alpha"}, {"beta-arg", "beta only"}, {"late", ""}};
    EXPECT_EQ(plan_firmware(strings, context("/fw/alpha_beta.hex")).steps[0].arguments,
              (ARGS{"korvex.exe", "common", "alpha-arg"}));
    EXPECT_EQ(plan_firmware(strings, context("/fw/beta.hex")).steps[0].arguments,
              (ARGS{"korvex.exe", "common", "beta-arg", "late"}));

    FIRMWARE_PLAN none = plan_firmware({{"x", "alpha"}}, context("/fw/gamma.hex"));
    EXPECT_FALSE(none.something_done);
    EXPECT_TRUE(none.steps.empty());
}

TEST(FirmwarePlan, MoreThanSixteenArgumentsRefuseTheWholeRun)
{
    ARGS fifteen(15, "x");
    EXPECT_TRUE(plan_firmware(unfiltered(fifteen), context()).error.empty());
    ARGS sixteen(16, "x");
    FIRMWARE_PLAN refused = plan_firmware(unfiltered(sixteen), context());
    EXPECT_EQ(refused.error, "Too many arguments for one bootloader library run (at most 16)");
    EXPECT_TRUE(refused.steps.empty());
    // A directive empties the vector, so long actions are fine when split.
    ARGS split(15, "x");
    split.push_back(">mswait 0");
    split.insert(split.end(), 15, "y");
    EXPECT_EQ(plan_firmware(unfiltered(split), context()).steps.size(), 3u);
}

TEST(FirmwarePlan, ArgumentsAreCutTo259Bytes)
{
    FIRMWARE_PLAN plan = plan_firmware(unfiltered({std::string(400, 'a')}), context());
    EXPECT_EQ(plan.steps[0].arguments[1].size(), 259u);
    FIRMWARE_PLAN section = plan_firmware(unfiltered({"$filename," + std::string(40, 's')}), context());
    EXPECT_EQ(section.steps[0].arguments[1], "/fw/unit.hex," + std::string(31, 's'));
}

TEST(FirmwarePlan, CompatibilityAndFileName)
{
    EXPECT_EQ(hex_file_name("/home/u/fw/KVX_100_2.10.hex"), "KVX_100_2.10.hex");
    EXPECT_EQ(hex_file_name("plain.hex"), "plain.hex");
    EXPECT_TRUE(file_name_compatible("kvx-100", "KVX_100_2.10.hex"));
    EXPECT_FALSE(file_name_compatible("kvx-100", "kvx200.hex"));
    EXPECT_TRUE(file_name_compatible("", "anything.hex"));
}

} // namespace
