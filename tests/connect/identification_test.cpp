// The text rules of identification and of the connect strings, as tables.
#include <gtest/gtest.h>

#include <string>

#include "connect/identification.h"

namespace {

TEST(Identification, PrintableRenderingKeepsOnlyTheListedCharacters)
{
    // Printable rendering keeps letters, digits, blanks and the listed punctuation, drops commas,
    // tabs, semicolons, slashes and line ends, skips leading blanks and high bytes, turns a high
    // byte inside the text into a blank, and cuts 400 characters to 259.
    struct CASE {
        std::string answer;
        std::string shown;
    } cases[] = {
        {"QUENDRIS,KVX-100,SN7,2.10", "QUENDRISKVX-100SN72.10"},
        {"   \x80\xff lead", "lead"},
        {"a \"b\" $c &d 'e' (f) g-h.i:j\\k_l~m", "a \"b\" $c &d 'e' (f) g-h.i:j\\k_l~m"},
        {"tab\there;semi,comma/slash\r\n", "tabheresemicommaslash"},
        {"x\x80y", "x y"},
        {std::string(400, 'z'), std::string(259, 'z')},
    };
    for (const CASE &c : cases) {
        char shown[identification::SHOWN_LENGTH + 1];
        identification::printable(c.answer.c_str(), shown, sizeof shown);
        EXPECT_EQ(shown, c.shown) << c.answer;
    }
}

TEST(Identification, DeviceMatchIgnoresCaseAndDashVersusUnderscore)
{
    // Case is ignored and dash equals underscore, but a blank does not; "ABC-1" lacks the last
    // digit of "abc_12", and an empty name never matches.
    struct CASE {
        const char *answer;
        const char *name_contains;
        bool matches;
    } cases[] = {
        {"QUENDRIS,ABC-12,SN1", "abc_12", true},
        {"quendris,abc_12,sn1", "ABC-12", true},
        {"QUENDRIS,ABC 12", "abc_12", false},
        {"QUENDRIS,ABC-1", "abc_12", false},
        {"anything", "", false},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(identification::matches_device(c.answer, c.name_contains), c.matches) << c.answer << " / " << c.name_contains;
}

TEST(Identification, IdnShapeIsFourFieldsWithAModel)
{
    // An answer counts as *IDN? when it has exactly four comma fields and a non-blank second one;
    // the others may be empty or blank.
    struct CASE {
        const char *answer;
        bool idn;
    } cases[] = {
        {"ACME,XYZ-9,SN1,1.0", true},
        {"Keysight Technologies,34461A,MY5,A.02.14", true},
        {"ACME, M ,,", true},          // only the model must be there
        {"ACME,,SN1,1.0", false},
        {"ACME, ,SN1,1.0", false},
        {"ACME,XYZ,SN1", false},        // three fields
        {"ACME,XYZ,SN1,1.0,extra", false},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", false},
        {"", false},
        {",,,", false},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(identification::looks_like_idn(c.answer), c.idn) << c.answer;
}

TEST(Identification, VisibleAnswerKeepsPunctuationAndMarksControlBytes)
{
    // Visible rendering keeps all printable characters, commas included, and puts a dot for every
    // tab, control or high byte; it is cut to 259 characters or to the buffer.
    struct CASE {
        std::string answer;
        std::string shown;
    } cases[] = {
        {"ACME,XYZ-9,SN1,1.0", "ACME,XYZ-9,SN1,1.0"},
        {"a\tb\x01" "c\x80\xff", "a.b.c.."},
        {"trailing  \r", "trailing  ."},
        {std::string(400, 'z'), std::string(259, 'z')},
    };
    for (const CASE &c : cases) {
        char shown[identification::SHOWN_LENGTH + 1];
        identification::visible(c.answer.c_str(), shown, sizeof shown);
        EXPECT_EQ(shown, c.shown) << c.answer;
    }
    char small[4];
    identification::visible("ABCDEF", small, sizeof small);
    // A 4-byte buffer holds three characters and the terminator.
    EXPECT_STREQ(small, "ABC");
}

TEST(Identification, PromptRemovalAndTimeOfDay)
{
    // Every "scpi >" is removed in any case, leaving the blank after it: "SCPI >SCPI > x scpi >"
    // loses three prompts and becomes " x "; "scpi>" without the blank is kept.
    struct PROMPT_CASE {
        std::string text;
        std::string left;
    } prompts[] = {
        {"scpi > QUENDRIS", " QUENDRIS"},
        {"SCPI >SCPI > x scpi >", " x "},
        {"scpi>no space", "scpi>no space"},
    };
    for (const PROMPT_CASE &c : prompts) {
        std::string text = c.text;
        identification::remove_prompt(text.data());
        EXPECT_EQ(std::string(text.c_str()), c.left) << c.text;
    }
    // $TOD in any case becomes the given seconds, and the text after it is dropped.
    struct TOD_CASE {
        const char *text;
        const char *sent;
    } times[] = {
        {"syst:time $TOD", "syst:time 1700000000"},
        {"syst:time $tod and the rest", "syst:time 1700000000"},
        {"no time here", "no time here"},
    };
    for (const TOD_CASE &c : times) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        identification::substitute_time_of_day(text, sizeof text, 1700000000u);
        EXPECT_STREQ(text, c.sent) << c.text;
    }
}

}  // namespace
