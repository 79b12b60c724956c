// How the strings of a program or verify action become library runs and directives.
#include <gtest/gtest.h>

#include "app/firmware/firmware_plan.h"

namespace {

using ARGS = std::vector<std::string>;

// Every plan test starts from this context: the path given, port "ttyUSB5" and baud 115200. The
// expected arguments below echo these values for $filename, $port and $baud.
FIRMWARE_CONTEXT context(const std::string &path = "/fw/unit.hex")
{
    FIRMWARE_CONTEXT c;
    c.hex_path = path;
    c.port = "ttyUSB5";
    c.baud = 115200;
    return c;
}

// Each value gets an empty filter. The first table case shows that an empty filter applies and
// leaves the matched flag false, so every string of the vector applies.
std::vector<DEVICE_STRING> unfiltered(const ARGS &values)
{
    std::vector<DEVICE_STRING> strings;
    for (const std::string &value : values)
        strings.push_back({value, ""});
    return strings;
}

// One row of the filter table. It holds the filter and file name passed to string_applies, the
// matched flag before the call, the expected return value, and the flag as the call must leave it.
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
    // matched is passed by reference and carries over from string to string, so both the return
    // value and the updated flag are checked.
    EXPECT_EQ(string_applies(c.filter, c.file_name, matched), c.applies);
    EXPECT_EQ(matched, c.matched_after);
}

// An empty filter applies only while nothing has matched. "alpha" matches regardless of case
// ("ALPHA.HEX") and sets the flag. "beta only" applies only when nothing matched before, and never
// sets the flag. In "rev-b,main" every comma part must appear, and the table expects "rev-b" to be
// found in "MAIN_REV_B.HEX".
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

// The argument vector of step index as the context gives it when that run is reached.
ARGS arguments(const FIRMWARE_PLAN &plan, size_t index, const FIRMWARE_CONTEXT &c = context())
{
    return resolve_arguments(plan.steps.at(index), c);
}

TEST(FirmwarePlan, SpecExampleBuildsOneRunWithRewrittenArguments)
{
    // $BAUD resolves regardless of case. Argument 0 is always "korvex.exe" ahead of the values. A
    // run without "secs" gets a 5 second post-delay and is not forced onto serflash.
    FIRMWARE_PLAN plan = plan_firmware(unfiltered({"$port", "$BAUD", "WRITE", "$filename", "0x08000000"}), context());
    ASSERT_TRUE(plan.error.empty());
    EXPECT_TRUE(plan.something_done);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].kind, FIRMWARE_STEP_KIND::RUN);
    EXPECT_EQ(arguments(plan, 0), (ARGS{"korvex.exe", "ttyUSB5", "115200", "WRITE", "/fw/unit.hex", "0x08000000"}));
    EXPECT_EQ(plan.steps[0].postdelay_s, 5);
    EXPECT_FALSE(plan.steps[0].force_serflash);
}

TEST(FirmwarePlan, FilenameSectionAndSecsAndCheck)
{
    FIRMWARE_CONTEXT c = context();
    c.check = true;
    // "secs 12" is no argument but the run's post-delay. "$FileName,bank1" keeps its section after
    // the path. Of "$filename,a,b" only the last comma part "b" survives. The check flag puts
    // "-check" right after the program name.
    FIRMWARE_PLAN plan = plan_firmware(unfiltered({"$FileName,bank1", "secs 12", "$filename,a,b"}), c);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(arguments(plan, 0, c), (ARGS{"korvex.exe", "-check", "/fw/unit.hex,bank1", "/fw/unit.hex,b"}));
    EXPECT_EQ(plan.steps[0].postdelay_s, 12);
}

TEST(FirmwarePlan, DirectivesSplitRunsAndKeepTheirOrder)
{
    // Ten strings give eight steps: run [a1 a2], XMIT, MSWAIT, run [b1], RED, XMIT, run [c1] and
    // run [>other]. "secs 0" sets the post-delay of b1's run even though it comes before b1. The
    // "-stm32" suffix forces serflash onto the run that follows.
    FIRMWARE_PLAN plan = plan_firmware(
        unfiltered({"a1", "a2", ">XMIT-stm32 SYST:ISP", ">mswait 250", "secs 0", "b1", ">red Keep power on", ">xmit *IDN?",
                    "c1", ">other"}),
        context());
    ASSERT_EQ(plan.steps.size(), 8u);
    EXPECT_EQ(arguments(plan, 0), (ARGS{"korvex.exe", "a1", "a2"}));
    EXPECT_FALSE(plan.steps[0].force_serflash);
    EXPECT_EQ(plan.steps[1].kind, FIRMWARE_STEP_KIND::XMIT);
    EXPECT_EQ(plan.steps[1].text, "SYST:ISP");
    EXPECT_EQ(plan.steps[2].kind, FIRMWARE_STEP_KIND::MSWAIT);
    EXPECT_EQ(plan.steps[2].milliseconds, 250);
    EXPECT_EQ(arguments(plan, 3), (ARGS{"korvex.exe", "b1"}));
    EXPECT_TRUE(plan.steps[3].force_serflash);
    EXPECT_EQ(plan.steps[3].postdelay_s, 0);
    EXPECT_EQ(plan.steps[4].kind, FIRMWARE_STEP_KIND::RED);
    EXPECT_EQ(plan.steps[4].text, "Keep power on");
    EXPECT_EQ(plan.steps[5].text, "*IDN?");
    // An unknown directive ends the run before it, then is an argument, '>' included; plain
    // ">xmit" clears the force.
    EXPECT_EQ(arguments(plan, 6), (ARGS{"korvex.exe", "c1"}));
    EXPECT_EQ(arguments(plan, 7), (ARGS{"korvex.exe", ">other"}));
    EXPECT_FALSE(plan.steps[6].force_serflash);
    EXPECT_FALSE(plan.steps[7].force_serflash);
}

TEST(FirmwarePlan, AnUnknownDirectiveEndsTheRunBeforeItAndStartsTheNext)
{
    FIRMWARE_PLAN plan =
        plan_firmware(unfiltered({"$port", "$baud", "READ", ">bogus", "$filename", ">xmit *RST", ">", "x"}), context());
    ASSERT_EQ(plan.steps.size(), 4u);
    EXPECT_EQ(arguments(plan, 0), (ARGS{"korvex.exe", "ttyUSB5", "115200", "READ"}));
    EXPECT_EQ(arguments(plan, 1), (ARGS{"korvex.exe", ">bogus", "/fw/unit.hex"}));
    EXPECT_EQ(plan.steps[2].kind, FIRMWARE_STEP_KIND::XMIT);
    EXPECT_EQ(arguments(plan, 3), (ARGS{"korvex.exe", ">", "x"}));
    // With nothing collected before it, an unknown directive splits nothing.
    FIRMWARE_PLAN first = plan_firmware(unfiltered({">bogus", "a"}), context());
    ASSERT_EQ(first.steps.size(), 1u);
    EXPECT_EQ(arguments(first, 0), (ARGS{"korvex.exe", ">bogus", "a"}));
}

TEST(FirmwarePlan, DollarValuesAreTakenWhenTheRunIsReached)
{
    FIRMWARE_PLAN plan = plan_firmware(
        unfiltered({"$port", "$baud", "WRITE", "$filename", ">xmit SYST:ISP", "$port", "$baud", "READ", "$filename"}),
        context());
    ASSERT_EQ(plan.steps.size(), 3u);
    EXPECT_EQ(plan.steps[0].values, (ARGS{"$port", "$baud", "WRITE", "$filename"}));
    // The instrument came back at another rate after the first run.
    FIRMWARE_CONTEXT later = context();
    later.baud = 57600;
    EXPECT_EQ(arguments(plan, 0), (ARGS{"korvex.exe", "ttyUSB5", "115200", "WRITE", "/fw/unit.hex"}));
    EXPECT_EQ(arguments(plan, 2, later), (ARGS{"korvex.exe", "ttyUSB5", "57600", "READ", "/fw/unit.hex"}));
}

TEST(FirmwarePlan, FiltersChooseTheStringsForTheFile)
{
    // For alpha_beta.hex, "alpha-arg" matches and sets the flag, which then shuts out "beta only"
    // and the empty-filtered "late". For beta.hex, "alpha" fails, "beta only" applies without
    // setting the flag, and "late" still applies.
    std::vector<DEVICE_STRING> strings = {{"common", ""}, {"alpha-arg", "alpha"}, {"beta-arg", "beta only"}, {"late", ""}};
    EXPECT_EQ(plan_firmware(strings, context("/fw/alpha_beta.hex")).steps[0].values, (ARGS{"common", "alpha-arg"}));
    EXPECT_EQ(plan_firmware(strings, context("/fw/beta.hex")).steps[0].values, (ARGS{"common", "beta-arg", "late"}));

    // When no string applies to the file, the plan has no steps and something_done stays false.
    FIRMWARE_PLAN none = plan_firmware({{"x", "alpha"}}, context("/fw/gamma.hex"));
    EXPECT_FALSE(none.something_done);
    EXPECT_TRUE(none.steps.empty());
}

TEST(FirmwarePlan, MoreThanSixteenArgumentsRefuseTheWholeRun)
{
    // Fifteen values plus "korvex.exe" make 16 arguments, the limit. Sixteen values make 17, and
    // then the whole plan is refused with no steps at all.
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
    // The 400-byte value comes back cut to 259 bytes.
    FIRMWARE_PLAN plan = plan_firmware(unfiltered({std::string(400, 'a')}), context());
    EXPECT_EQ(arguments(plan, 0)[1].size(), 259u);
    // Here the section alone is cut to 31 bytes: 13 bytes of "/fw/unit.hex," plus 31 "s" make 44,
    // far below 259.
    FIRMWARE_PLAN section = plan_firmware(unfiltered({"$filename," + std::string(40, 's')}), context());
    EXPECT_EQ(arguments(section, 0)[1], "/fw/unit.hex," + std::string(31, 's'));
    // A 301-byte path is cut to 259 bytes by resolve_argument as well.
    EXPECT_EQ(resolve_argument("$filename", context("/" + std::string(300, 'p'))).size(), 259u);
}

TEST(FirmwarePlan, CompatibilityAndFileName)
{
    // hex_file_name drops the folders. file_name_compatible ignores case and takes "-" and "_"
    // alike, but needs the separator, so "kvx200" fails. An empty device name accepts any file.
    EXPECT_EQ(hex_file_name("/home/u/fw/KVX_100_2.10.hex"), "KVX_100_2.10.hex");
    EXPECT_EQ(hex_file_name("plain.hex"), "plain.hex");
    EXPECT_TRUE(file_name_compatible("kvx-100", "KVX_100_2.10.hex"));
    EXPECT_FALSE(file_name_compatible("kvx-100", "kvx200.hex"));
    EXPECT_TRUE(file_name_compatible("", "anything.hex"));
}

} // namespace
