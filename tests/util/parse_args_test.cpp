/*
 * Tests parse_args and substitute_usage against a small option store whose messages go to a
 * MESSAGE_CAPTURE parent. Each case checks the returned flag, the exact message texts and their
 * levels. OPTIONS builds a fresh store for each case, and its parse helper puts the program name
 * in front as argv[0]. The cases show that named arguments start with '-' or '/', take '=' or ':'
 * before the value, and match names in any letter case. Positional arguments become entries named
 * "1", "2", and so on. Wildcard cases run inside a temporary folder that WildcardTest makes the
 * parent of the current directory.
 */
#include "util/parse_args.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/util/message_capture.h"

namespace fs = std::filesystem;

namespace {

// An option store like the program's: a boolean, strings and a number.
struct OPTIONS {
    // Declared before store, so it is built first and destroyed after the store that sends
    // messages to it.
    MESSAGE_CAPTURE capture;
    KVSTORE<KVAL> store;
    bool dev = false;
    // Fixed 64-byte buffers bound by addstr; the parsed text is written straight into them.
    char ip[64] = "";
    char baud[64] = "";
    int32_t latency_ms = 1;

    OPTIONS()
    {
        // Set before any add call, so KVAL errors raised later by the store, such as a duplicate
        // addstr, also land in capture.
        store.set_parent(&capture);
        store.addbool("dev", &dev);
        store.addstr("IP", ip, "");
        // This default text is what the usage substitution shows for a '$' that follows "-baud".
        store.addstr("baud", baud, "115200,921600,57600");
        store.addnum("latency_ms", &latency_ms);
    }
    // arguments is taken by value, so inserting the program name leaves the caller's list
    // untouched.
    bool parse(std::vector<const char *> arguments, const char *usage = nullptr,
               int max_positional = 0, int min_positional = 0,
               WILDCARDS wildcards = WILDCARDS::OFF)
    {
        // parse_args counts argv[0] in its argument count, as the settings test does when it
        // passes 4 for "korvex" plus three options.
        arguments.insert(arguments.begin(), "korvex");
        return store.parse_args(static_cast<int>(arguments.size()), arguments.data(), usage,
                                max_positional, min_positional, wildcards);
    }
    // Dereferences find's result directly, so it must only be called with a name the store holds.
    const char *text(const char *name) const { return store.find(name)->text(); }
};

struct CASE {
    std::vector<const char *> arguments;
    bool accepted;
    std::vector<std::string> messages;
};

// "-ip=a=b:c" is accepted, so only the first separator splits the name from the value. "-?" as the
// only argument fails with no text, because no usage is given. After another argument, "?" is
// reported as unrecognized. A duplicate is reported in the spelling of its second use. Every error
// text starts with a newline.
TEST(ParseArgs, AcceptsAndRejectsCommandLinesWithTheirMessages)
{
    const CASE cases[] = {
        {{}, true, {}},
        {{"-dev"}, true, {}},
        {{"-IP=10.0.0.5:5025"}, true, {}},
        {{"/IP:10.0.0.5:5025"}, true, {}},
        {{"-ip=a=b:c"}, true, {}},
        {{"-baud=57600", "/latency_ms:0", "-dev=0"}, true, {}},
        {{"COM3"}, false, {"\nUnrecognized argument (\"COM3\")"}},
        {{"-nope=1"}, false, {"\nUnrecognized argument (\"nope\")"}},
        {{"-baud=1", "-BAUD=1"}, false, {"\nDuplicate arguments (\"BAUD\")"}},
        {{"-latency_ms="}, false, {"\nValue must be supplied for argument \"latency_ms\""}},
        {{"-baud"}, false, {"\nValue must be supplied for argument \"baud\""}},
        {{"-?"}, false, {}},
        {{"-dev", "-?"}, false, {"\nUnrecognized argument (\"?\")"}},
        {{"-"}, false, {"\nUnrecognized argument (\"\")"}},
        {{""}, false, {"\nUnrecognized argument (\"\")"}},
    };
    for (const CASE &c : cases) {
        OPTIONS options;
        std::string line;
        for (const char *a : c.arguments)
            line += std::string(a) + " ";
        // line joins the arguments so a failing case can be recognised in the test output.
        EXPECT_EQ(options.parse(c.arguments), c.accepted) << line;
        EXPECT_EQ(options.capture.texts(), c.messages) << line;
        // Every parse error in this table is raised at level 7.
        for (const CAPTURED_MESSAGE &m : options.capture.messages)
            EXPECT_EQ(m.level, 7) << line;
    }
}

// The name in "/Baud:9600" matches "baud" regardless of letter case. KVS_SUPPLIED is set only on
// entries named on the command line, as the untouched temporary OPTIONS shows.
TEST(ParseArgs, StoresValuesInTheBoundVariables)
{
    OPTIONS options;
    ASSERT_TRUE(options.parse({"-ip=192.168.1.20:5025", "/Baud:9600", "-latency_ms=16", "-dev"}));
    EXPECT_STREQ(options.ip, "192.168.1.20:5025");
    EXPECT_STREQ(options.baud, "9600");
    EXPECT_EQ(options.latency_ms, 16);
    EXPECT_TRUE(options.dev);
    EXPECT_TRUE(options.store.find("IP")->user_value & KVS_SUPPLIED);
    EXPECT_FALSE(OPTIONS().store.find("IP")->user_value & KVS_SUPPLIED);

    // "-dev=0" clears a boolean that was already true; a bare "-dev" sets it.
    OPTIONS off;
    off.dev = true;
    ASSERT_TRUE(off.parse({"-dev=0"}));
    EXPECT_FALSE(off.dev);
}

// Parsing stops at the first bad argument. "-baud=300" before it is stored and marked supplied.
// "-latency_ms=9" after it is never applied, so latency_ms keeps its default of 1.
TEST(ParseArgs, StopsAtTheFirstErrorKeepingEarlierValues)
{
    OPTIONS options;
    EXPECT_FALSE(options.parse({"-baud=300", "stray", "-latency_ms=9"}));
    EXPECT_STREQ(options.baud, "300");
    EXPECT_EQ(options.latency_ms, 1);
    EXPECT_TRUE(options.store.find("baud")->user_value & KVS_SUPPLIED);
}

// A 400-character value is stored as its first 259 characters. A 300-character name is cut the
// same way before lookup, and the error quotes 259 'n's.
TEST(ParseArgs, CutsNamesAndValuesTo259Characters)
{
    OPTIONS options;
    std::string value(400, 'x');
    std::string argument = "-baud=" + value;
    ASSERT_TRUE(options.parse({argument.c_str()}));
    EXPECT_EQ(std::string(options.text("baud")), std::string(259, 'x'));
    std::string long_name = std::string("-").append(300, 'n').append("=1");
    EXPECT_FALSE(options.parse({long_name.c_str()}));
    EXPECT_EQ(options.capture.texts().back(),
              "\nUnrecognized argument (\"" + std::string(259, 'n') + "\")");
}

// The read-only refusal comes from KVAL's own error path, so its text has no leading newline.
TEST(ParseArgs, ReadOnlyOptionsAreRefused)
{
    OPTIONS options;
    char fixed[8] = "";
    options.store.addstr("fixed", fixed, "a", 0, KVF_READONLY);
    EXPECT_FALSE(options.parse({"-fixed=b"}));
    EXPECT_EQ(options.capture.texts(),
              (std::vector<std::string>{"KVAL error: can't update read-only value fixed"}));
}

// The usage is printed at level 5, with a leading newline, before the error. Each '$' right after
// a known name becomes that entry's text. "-x $" gives an empty string. In "$$" only the first '$'
// is replaced, so "-latency_ms $$" gives "-latency_ms 1$".
TEST(ParseArgs, PrintsTheUsageWithSubstitutionBeforeErrors)
{
    OPTIONS options;
    const char *usage = "usage: korvex -baud=rates (default $) -IP:host ($)\n  -x $ -latency_ms $$";
    EXPECT_FALSE(options.parse({"-bogus"}, usage));
    EXPECT_EQ(options.capture.texts(),
              (std::vector<std::string>{
                  "\nusage: korvex -baud=rates (default 115200,921600,57600) -IP:host ()\n"
                  "  -x  -latency_ms 1$",
                  "\nUnrecognized argument (\"bogus\")"}));
    EXPECT_EQ(options.capture.messages[0].level, 5);

    // An explicit help request prints the usage as given, with no leading newline and no error
    // message after it.
    OPTIONS help;
    EXPECT_FALSE(help.parse({"/?"}, "plain usage, no dollar"));
    EXPECT_EQ(help.capture.messages,
              (std::vector<CAPTURED_MESSAGE>{{5, "plain usage, no dollar"}}));
}

// A '$' is replaced only when it comes right after a name and its separator. So "$ alone" and the
// second '$' in "-dev $ $" stay as they are. A newline between name and '$' also leaves the '$'.
// An unknown name gives an empty value. '/' with ':' and an upper-case name still match.
TEST(ParseArgs, SubstitutionRules)
{
    OPTIONS options;
    struct {
        const char *usage;
        const char *expected;
    } cases[] = {
        {"no dollars - here", "no dollars - here"},
        {"$ alone", "$ alone"},
        {"-dev $ $", "-dev False $"},
        {"-unknown=$ -baud $", "-unknown= -baud 115200,921600,57600"},
        {"-baud\n$", "-baud\n$"},
        {"/LATENCY_MS:$", "/LATENCY_MS:1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(substitute_usage(options.store, c.usage), c.expected) << c.usage;
    // A usage of 10000 '$' characters is returned cut to 8191 characters.
    std::string huge(10000, '$');
    EXPECT_EQ(substitute_usage(options.store, huge.c_str()).size(), 8191u);
}

TEST(ParseArgs, PositionalArgumentsBecomeNumberedEntries)
{
    OPTIONS options;
    // Here at most 2 and at least 1 positional arguments are allowed. Named arguments may sit
    // between positional ones, which are numbered in order.
    EXPECT_TRUE(options.parse({"a.hex", "-dev", "b.hex"}, nullptr, 2, 1));
    EXPECT_STREQ(options.text("1"), "a.hex");
    EXPECT_STREQ(options.text("2"), "b.hex");
    // Numbered entries hold their own text and have no bound variable.
    EXPECT_EQ(options.store.find("1")->variable(), nullptr);

    OPTIONS too_many;
    // A positional argument beyond the maximum is reported as unrecognized, naming the extra
    // argument "c".
    EXPECT_FALSE(too_many.parse({"a", "b", "c"}, nullptr, 2, 0));
    EXPECT_EQ(too_many.capture.texts(),
              (std::vector<std::string>{"\nUnrecognized argument (\"c\")"}));

    OPTIONS too_few;
    // Too few positional arguments prints the usage first, then a "Missing argument" text that
    // names nothing.
    EXPECT_FALSE(too_few.parse({"a"}, "use", 3, 2));
    EXPECT_EQ(too_few.capture.texts(), (std::vector<std::string>{"\nuse", "\nMissing argument"}));

    // Parsing twice meets the numbered entries of the first pass.
    EXPECT_FALSE(options.parse({"c.hex"}, nullptr, 2, 0));
    EXPECT_EQ(options.capture.texts().back(), "KVAL error: addstr(1) already present");
}

TEST(ParseArgs, OneOfAndRequiredGroups)
{
    // The buffers are static because each case's OPTIONS binds them again. "read" and "write" form
    // the one-of group, and "port" is required.
    auto make = [](OPTIONS &o) {
        static char a[8], b[8], c[8];
        o.store.addstr("read", a, "", 0, KVF_ONE_OF);
        o.store.addstr("write", b, "", 0, KVF_ONE_OF);
        o.store.addstr("port", c, "", 0, KVF_REQUIRED);
    };
    struct {
        std::vector<const char *> arguments;
        bool accepted;
        std::vector<std::string> messages;
    } cases[] = {
        {{"-read=1", "-port=x"}, true, {}},
        {{"-port=x"}, false, {"\nOne argument from list (\"read\", \"write\") is required"}},
        {{"-read=1", "-write=2", "-port=x"},
         false,
         {"\nOnly one argument from list (\"read\", \"write\") is allowed"}},
        {{"-write=2"}, false, {"\nMissing argument (\"port\")"}},
    };
    for (const auto &c : cases) {
        OPTIONS options;
        make(options);
        EXPECT_EQ(options.parse(c.arguments), c.accepted);
        EXPECT_EQ(options.capture.texts(), c.messages);
    }
    // With two required entries missing, the message uses the plural and lists both in
    // registration order.
    OPTIONS two;
    static char d[8], e[8];
    two.store.addstr("first", d, "", 0, KVF_REQUIRED);
    two.store.addstr("second", e, "", 0, KVF_REQUIRED);
    EXPECT_FALSE(two.parse({}));
    EXPECT_EQ(two.capture.texts(),
              (std::vector<std::string>{"\nMissing arguments (\"first\", \"second\")"}));
}

class WildcardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name includes the process id. "sub.hex" is a directory that also matches
        // "*.hex", and "only_dirs" holds nothing but a subdirectory.
        folder_ = fs::temp_directory_path() / ("parse_args_" + std::to_string(getpid()));
        fs::create_directories(folder_ / "sub.hex");
        fs::create_directories(folder_ / "only_dirs" / "d1");
        for (const char *name : {"b.hex", "a.hex", "c.txt"})
            std::ofstream(folder_ / name) << "x";
        // Positional arguments are relative: an absolute path would begin with the '/' of a
        // named argument.
        previous_ = fs::current_path();
        // Working from the parent keeps every pattern relative, as the comment above explains.
        fs::current_path(folder_.parent_path());
    }
    void TearDown() override
    {
        // The working directory is restored before removal, so the folder being deleted is never
        // the current one.
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    std::string pattern(const char *tail) const
    {
        return (folder_.filename() / tail).string();
    }
    fs::path folder_, previous_;
};

TEST_F(WildcardTest, ExpandsFilesSkippingDirectories)
{
    OPTIONS options;
    std::string hex = pattern("*.hex");
    // The "sub.hex" directory is skipped, so only two entries exist. The files come out as a.hex
    // then b.hex, although b.hex was created first.
    EXPECT_TRUE(options.parse({hex.c_str()}, nullptr, 5, 1, WILDCARDS::EXPAND));
    EXPECT_EQ(options.text("1"), pattern("a.hex"));
    EXPECT_EQ(options.text("2"), pattern("b.hex"));
    EXPECT_EQ(options.store.find("3"), nullptr);

    OPTIONS off;
    // With WILDCARDS::OFF the pattern itself becomes entry "1".
    EXPECT_TRUE(off.parse({hex.c_str()}, nullptr, 5, 1, WILDCARDS::OFF));
    EXPECT_EQ(off.text("1"), hex);
}

TEST_F(WildcardTest, ReportsTooManyFilesAndNoMatches)
{
    OPTIONS options;
    // "?.*" matches a.hex, b.hex and c.txt, which is three files against a maximum of 2. The usage
    // is printed before the error.
    std::string all = pattern("?.*");
    EXPECT_FALSE(options.parse({all.c_str()}, "usage", 2, 0, WILDCARDS::EXPAND));
    EXPECT_EQ(options.capture.texts(),
              (std::vector<std::string>{"\nusage", "\nToo many files specified (max = 2)"}));

    OPTIONS dirs;
    std::string only = pattern("only_dirs/*");
    // A pattern matching only directories counts as no match, and this error comes without the
    // usage.
    EXPECT_FALSE(dirs.parse({only.c_str()}, "usage", 2, 0, WILDCARDS::EXPAND));
    EXPECT_EQ(dirs.capture.texts(), (std::vector<std::string>{"\nNo matches for " + only}));

    OPTIONS none;
    std::string nothing = pattern("*.none");
    EXPECT_FALSE(none.parse({nothing.c_str()}, nullptr, 2, 0, WILDCARDS::EXPAND));
    EXPECT_EQ(none.capture.texts(), (std::vector<std::string>{"\nNo matches for " + nothing}));
}

}  // namespace
