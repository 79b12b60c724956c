/*
 * Tests the text form of the kinds of value a KVAL entry holds: reading booleans, doubles and
 * colours from text, formatting each kind, and the link between an entry and the variable bound to
 * it through a KVSTORE. Table tests feed strings to the free read functions; store tests add bound
 * variables, then update entries from text or capture the variables back into text. One test
 * switches the process to a locale with a decimal comma to check that number text does not follow
 * the locale, and the string tests check that a bound char array is never written past its
 * capacity.
 */
#include "util/kval.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "util/apphelp.h"

#include "util/kvstore.h"

namespace {

TEST(ReadBoolText, ReadsTheFirstCharacterAfterWhiteSpace)
{
    // Only the first non-blank character decides: F, f or 0 give false, and anything else,
    // including no, the empty string and null, gives true.
    struct CASE {
        const char *text;
        bool expected;
    } cases[] = {
        {"", true},      {"   ", true},     {"True", true},   {"1", true},     {"yes", true},
        {"no", true},    {"False", false},  {"false", false}, {"0", false},    {"  F", false},
        {"\tfalse", false}, {"0x10", false}, {"f", false},    {nullptr, true},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(read_bool_text(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(ReadDoubleText, ReadsNumbersFractionsAndProducts)
{
    // Cases show the rules: a quotient or product of two numbers is read, a zero or tiny divisor
    // such as 1e-31 gives 0, a missing left operand gives 0, a missing divisor leaves the left
    // number, blanks between digits are skipped so 1 000 is 1000, and trailing letters end the
    // number so 0.5x is 0.5.
    struct CASE {
        const char *text;
        double expected;
    } cases[] = {
        {"20", 20.0},       {"-2.5", -2.5},    {"1/3", 1.0 / 3.0}, {"3 / 4", 0.75},
        {"1/0", 0.0},       {"1/1e-31", 0.0},  {"/4", 0.0},        {"6/", 6.0},
        {"2*1e-3", 0.002},  {"2 * 3", 6.0},    {"*3", 0.0},        {"abc", 0.0},
        {"", 0.0},          {"1e3", 1000.0},   {"1 000", 1000.0},  {"0.5x", 0.5},
    };
    for (const CASE &c : cases)
        EXPECT_DOUBLE_EQ(read_double_text(c.text), c.expected) << c.text;
}

TEST(ReadColorText, ReadsRgbAndArgbAndDropsAlpha)
{
    // Results are 0xAARRGGBB with alpha forced to FF: unreadable text gives FFFFFF00, each
    // component keeps its low eight bits (256 is 00, 257 is 01, -1 is FF), missing components take
    // the FFFF00 values so RGB(10) gives FF0AFF00, and the lowercase argb form is not recognised.
    struct CASE {
        const char *text;
        uint32_t expected;
    } cases[] = {
        {"RGB(1,2,3)", 0xFF010203},       {"ARGB(0,1,2,3)", 0xFF010203},
        {"argb(0,1,2,3)", 0xFFFFFF00},    {"RGB(256,257,-1)", 0xFF0001FF},
        {"nonsense", 0xFFFFFF00},         {"", 0xFFFFFF00},
        {"RGB(10)", 0xFF0AFF00},          {"RGB(255,255,255)", 0xFFFFFFFF},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(read_color_text(c.text), c.expected) << c.text;
}

// Each kind's text round trip through a bound variable.
TEST(KvalKinds, FormatAndReadBackThroughTheVariable)
{
    KVSTORE<KVAL> store;
    int32_t number = -42;
    uint32_t hex = 0x1F;
    double value = 0.1;
    int64_t big = INT64_MIN;
    bool flag = true;
    uint32_t color = 0, color_default = 0x80102030;
    // Each add call formats the bound variable's current value as the entry's first text: hex in
    // upper case after 0x, a bool as True, and INT64_MIN with all 19 digits and its sign.
    EXPECT_STREQ(store.addnum("n", &number)->text(), "-42");
    EXPECT_STREQ(store.addhex("h", &hex)->text(), "0x1F");
    EXPECT_STREQ(store.adddbl("d", &value)->text(), "0.1");
    EXPECT_STREQ(store.addint64("i", &big)->text(), "-9223372036854775808");
    EXPECT_STREQ(store.addbool("b", &flag)->text(), "True");
    KVAL *c = store.addcolor("c", &color, &color_default, "Label");
    // The colour entry starts from the default 0x80102030: the text drops alpha 80, and the
    // variable receives the colour with alpha set to FF.
    EXPECT_STREQ(c->text(), "RGB(16,32,48)");  // a written colour never carries alpha
    EXPECT_EQ(color, 0xFF102030u);
    EXPECT_STREQ(c->description(), "Label");

    store.update(store.find("h"), "1F");
    // Text without the 0x prefix reads as 0 for a hex entry, not as 0x1F.
    EXPECT_EQ(hex, 0u);  // hexadecimal must begin with 0x
    store.update(store.find("h"), "0xff");
    EXPECT_EQ(hex, 0xFFu);
    // Integer text is read up to the first non-digit, so 12abc sets 12 and x sets 0.
    store.update(store.find("n"), "12abc");
    EXPECT_EQ(number, 12);
    store.update(store.find("n"), "x");
    EXPECT_EQ(number, 0);
    store.update(store.find("i"), "123456789012");
    EXPECT_EQ(big, 123456789012);
    store.update(store.find("b"), "false");
    EXPECT_FALSE(flag);
    store.update(store.find("d"), "1/4");
    // 1/4 is exactly representable, so plain equality is used.
    EXPECT_EQ(value, 0.25);
}

TEST(KvalKinds, SettersFormatEachKind)
{
    KVAL entry;
    // Large doubles are written with an upper-case exponent, 1E+300, and whole ones without a
    // fraction, 20.
    entry.set_double(1e300);
    EXPECT_STREQ(entry.text(), "1E+300");
    entry.set_double(20);
    EXPECT_STREQ(entry.text(), "20");
    entry.set_hex(0xABCDEF01);
    EXPECT_STREQ(entry.text(), "0xABCDEF01");
    entry.set_bool(false);
    EXPECT_STREQ(entry.text(), "False");
    // The top byte 00 is dropped from the text; only R, G and B are written, in decimal.
    entry.set_color(0x00FF8001);
    EXPECT_STREQ(entry.text(), "RGB(255,128,1)");
    entry.set_int64(7);
    EXPECT_STREQ(entry.text(), "7");
    entry.set_num(INT32_MIN);
    EXPECT_STREQ(entry.text(), "-2147483648");
    // A null text is stored as the empty string.
    entry.set_text(nullptr);
    EXPECT_STREQ(entry.text(), "");
}

// Switches the process to a German locale (decimal comma), compiling it into a temporary
// folder when the system has none installed; false when that is impossible here.
bool use_decimal_comma_locale(const std::string &folder)
{
    // When the locale is missing, localedef compiles it into the folder and LOCPATH points the C
    // library there before the retry; capturing stdout keeps the tool's output out of the test
    // log.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        testing::internal::CaptureStdout();
        start_process({"localedef", "-i", "de_DE", "-f", "UTF-8", folder + "/de_DE.UTF-8"},
                      PROCESS_WAIT::UNTIL_EXIT);
        testing::internal::GetCapturedStdout();
        setenv("LOCPATH", folder.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            return false;
    }
    // Success requires the active locale to really use a comma, since that is what the test needs.
    return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

TEST(KvalKinds, NumbersIgnoreTheUsersDecimalComma)
{
    // The process id in the folder name keeps parallel runs apart.
    std::string folder = std::filesystem::temp_directory_path() /
                         ("kval_locale_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The locale name is copied into a string before switching, because the pointer setlocale
    // returns may be overwritten by the next call.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    bool switched = use_decimal_comma_locale(folder);
    KVSTORE<KVAL> store;
    double value = 0.5;
    KVAL *entry = store.adddbl("d", &value);
    std::string written = entry->text();
    store.update(entry, "2.25");
    double read = value;
    // Locale and LOCPATH are restored before any check or skip, so a failure cannot leave later
    // tests in the comma locale.
    std::setlocale(LC_ALL, previous.c_str());
    unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
    // The skip comes only after cleanup; in a locale with a decimal point the checks below would
    // prove nothing.
    if (!switched)
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    EXPECT_EQ(written, "0.5");
    EXPECT_EQ(read, 2.25);
}

TEST(KvalString, IsCutToTheVariablesCapacity)
{
    KVSTORE<KVAL> store;
    char small[6] = "xxxxx";
    char guard[4] = "ok";
    // The 6-byte buffer receives the first five characters and a terminator, abcde, while the
    // entry's text keeps all ten; guard must still read ok afterwards.
    KVAL *entry = store.addstr("s", small, "abcdefghij");
    EXPECT_STREQ(entry->text(), "abcdefghij");  // the text keeps everything
    EXPECT_STREQ(small, "abcde");
    EXPECT_STREQ(guard, "ok");
    store.update(entry, "xy");
    EXPECT_STREQ(small, "xy");
    std::strcpy(small, "12345");
    // capture reads the variable back into the text, so a direct write to the buffer shows up only
    // after it.
    store.capture();
    EXPECT_STREQ(entry->text(), "12345");
    // capacity reports the whole array, 6 bytes, terminator included.
    EXPECT_EQ(entry->capacity(), sizeof small);
}

TEST(KvalString, FirstTextComesFromTheDefaultElseTheVariable)
{
    KVSTORE<KVAL> store;
    char with_value[16] = "initial";
    char other[16] = "initial";
    // With a null default the first text is what the variable holds; a default is written into the
    // variable.
    EXPECT_STREQ(store.addstr("a", with_value, nullptr)->text(), "initial");
    EXPECT_STREQ(store.addstr("b", other, "default")->text(), "default");
    EXPECT_STREQ(other, "default");
    // An entry with neither variable nor default starts with empty text.
    EXPECT_STREQ(store.addstr("c", nullptr, 0, nullptr)->text(), "");
}

}  // namespace
