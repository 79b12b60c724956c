/*
 * Tests the mathkit helpers between DSP_startup and DSP_shutdown. numbers_of asks
 * nth_numeric_substring for the first, second, third number, and so on, each time from the start
 * of the text, until one is refused. That gives the full list of numbers a text yields.
 * fix_minus_sign is run on buffers both large enough and too small, and dblrand is checked for
 * range and spread.
 */
#include "mathkit/mathkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Mathkit : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test when startup fails, and TearDown still runs.
    void SetUp() override { ASSERT_TRUE(DSP_startup()); }
    void TearDown() override { DSP_shutdown(); }
};

// All numbers of a text, read the way the connection panel reads its baud list.
std::vector<double> numbers_of(const char *text)
{
    std::vector<double> found;
    // The cursor is reset for each n, so the nth number is always counted from the text's start.
    for (int n = 1;; ++n) {
        const char *cursor = text;
        double value = -12345;
        // The first refusal ends the list, so the −12345 placeholder never reaches it.
        if (!nth_numeric_substring(&cursor, n, &value))
            break;
        found.push_back(value);
    }
    return found;
}

TEST_F(Mathkit, NthNumericSubstringFindsEachNumber)
{
    struct CASE {
        const char *text;
        std::vector<double> numbers;
    } cases[] = {
        {"115200,921600,57600", {115200, 921600, 57600}},
        {"", {}},
        {"none here", {}},
        {"9600", {9600}},
        {" 1.5e3 ; -2 , +.25", {1500, -2, 0.25}},
        {"a-5b", {-5}},
        {"1e", {1}},
        {"3.", {3}},
        {"- . 7", {7}},
        {"1,,2", {1, 2}},
        {"1e999", {HUGE_VAL}},
        {"-1e-999", {-0.0}},
        {"0x10", {0, 10}},
    };
    // The cases show signs, fractions and exponents being read. A trailing e or dot is ignored, a
    // lone minus or dot is skipped, and overflow gives HUGE_VAL. "0x10" gives 0 and then 10, so
    // hex is not read.
    for (const CASE &c : cases)
        EXPECT_EQ(numbers_of(c.text), c.numbers) << c.text;
}

TEST_F(Mathkit, NthNumericSubstringAdvancesAndRefusesBadArguments)
{
    const char *text = "10,20";
    const char *cursor = text;
    double value = 0;
    ASSERT_TRUE(nth_numeric_substring(&cursor, 2, &value));
    EXPECT_EQ(value, 20);
    // After the second number the cursor stands just past it, at the end of the five-character
    // text.
    EXPECT_EQ(cursor, text + 5);
    cursor = text;
    value = 7;
    EXPECT_FALSE(nth_numeric_substring(&cursor, 3, &value));
    // A refused call leaves value as it was.
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(nth_numeric_substring(&cursor, 0, &value));
    EXPECT_FALSE(nth_numeric_substring(nullptr, 1, &value));
    cursor = nullptr;
    // An n of 0, a null cursor pointer and a null cursor are all refused.
    EXPECT_FALSE(nth_numeric_substring(&cursor, 1, &value));
}

TEST_F(Mathkit, FixMinusSignReplacesLeadingAndSpacedMinusSigns)
{
    const std::string minus = "\xE2\x88\x92";
    struct CASE {
        const char *text;
        std::string expected;
    } cases[] = {
        {"-5", minus + "5"},
        {"Offset -0.3 V", "Offset " + minus + "0.3 V"},
        {"-.5 -x", minus + ".5 -x"},
        {"2-3", "2-3"},
        {"a-1", "a-1"},
        {"--5", "--5"},
        {"-", "-"},
        {"- 5", "- 5"},
        {"", ""},
        {"-1 -2\t-3", minus + "1 " + minus + "2\t" + minus + "3"},
    };
    // A minus is replaced only at the start or after whitespace, and only before a digit or a dot.
    // That is why "2-3", "--5" and "- 5" are left as they are.
    for (const CASE &c : cases) {
        char buffer[256];
        std::strcpy(buffer, c.text);
        EXPECT_EQ(std::string(fix_minus_sign(buffer, sizeof buffer, 0)), c.expected) << c.text;
    }
}

TEST_F(Mathkit, FixMinusSignNeverOverrunsTheBuffer)
{
    char buffer[8] = "-1 -2";  // room for one replacement only (5 + 2 + zero = 8)
    EXPECT_STREQ(fix_minus_sign(buffer, sizeof buffer, 0), "\xE2\x88\x92" "1 -2");
    char exact[4] = "-1";  // 2 + 2 + zero would need 5
    EXPECT_STREQ(fix_minus_sign(exact, sizeof exact, 0), "-1");
    char unterminated[3] = {'-', '1', '2'};
    // Without a terminator within the given size, the same pointer comes back and the bytes are
    // untouched.
    EXPECT_EQ(fix_minus_sign(unterminated, sizeof unterminated, 0), unterminated);
    EXPECT_EQ(std::memcmp(unterminated, "-12", 3), 0);
    EXPECT_EQ(fix_minus_sign(nullptr, 10, 0), nullptr);
}

TEST_F(Mathkit, DblrandIsSpreadOverMinusOneToOne)
{
    int negative = 0, low = 0;
    for (int i = 0; i < 10000; ++i) {
        // The values must lie strictly between −1 and 1.
        double value = dblrand();
        ASSERT_GT(value, -1.0);
        ASSERT_LT(value, 1.0);
        negative += value < 0 ? 1 : 0;
        // For values spread evenly, about half have a magnitude under 0.5, and about half are
        // negative.
        low += std::fabs(value) < 0.5 ? 1 : 0;
    }
    // Generous bounds: a broken source (constant, one-sided) fails, chance never does.
    EXPECT_GT(negative, 4000);
    EXPECT_LT(negative, 6000);
    EXPECT_GT(low, 4000);
    EXPECT_LT(low, 6000);
}

}  // namespace
