/*
 * Checks the command-line helpers and the built program's answers when no window can be shown.
 * display_available decides from three environment values, where a null value is an unset
 * variable. info_request recognises only the exact help and version spellings after argv[0].
 * help_text is checked against every option in option_store. The real binary is then run under env
 * with the display variables removed, and its merged output and exit status are compared with
 * help_text, the version line and NO_DISPLAY_TEXT.
 */
#include "app/command_line_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "korvex_process.h"
#include "tests/support/child_program.h"
#include "util/settings.h"

namespace {

// One row of environment values, each null when the variable is unset, with the expected answer.
struct DISPLAY_CASE {
    const char *display;
    const char *wayland_display;
    const char *qpa_platform;
    bool available;
};

TEST(DisplayAvailable, NeedsADisplayUnlessThePlatformDrawsWithoutOne)
{
    // An empty DISPLAY or WAYLAND_DISPLAY counts as unset. A platform alone is enough only for
    // offscreen, minimal and vnc, with or without options after ':'. xcb, wayland-egl and a ';'
    // list are not enough on their own, but a set DISPLAY still wins over xcb.
    const DISPLAY_CASE cases[] = {
        {":0", nullptr, nullptr, true},
        {nullptr, "wayland-0", nullptr, true},
        {"", "", nullptr, false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "", false},
        {nullptr, nullptr, "offscreen", true},
        {nullptr, nullptr, "offscreen:fontengine=freetype", true},
        {nullptr, nullptr, "minimal", true},
        {nullptr, nullptr, "vnc:size=800x600", true},
        {nullptr, nullptr, "xcb", false},
        {nullptr, nullptr, "wayland-egl", false},
        {nullptr, nullptr, "wayland;offscreen", false},
        {":1", nullptr, "xcb", true},
    };
    // The failure message names all three values, printing unset ones as "(unset)", so a failing
    // row can be found.
    for (const DISPLAY_CASE &c : cases)
        EXPECT_EQ(display_available(c.display, c.wayland_display, c.qpa_platform), c.available)
            << (c.display ? c.display : "(unset)") << " / "
            << (c.wayland_display ? c.wayland_display : "(unset)") << " / "
            << (c.qpa_platform ? c.qpa_platform : "(unset)");
}

// argv[0] is never read as an option, and a near spelling such as "-help" or "-file=--help" gives
// NONE. With both --version and --help present after -dev, VERSION is expected.
TEST(InfoRequest, AnswersOnlyTheExactSpellings)
{
    const struct {
        std::vector<const char *> argv;
        INFO_REQUEST request;
    } cases[] = {
        {{"korvex"}, INFO_REQUEST::NONE},
        {{"korvex", "--help"}, INFO_REQUEST::HELP},
        {{"korvex", "-h"}, INFO_REQUEST::HELP},
        {{"korvex", "--version"}, INFO_REQUEST::VERSION},
        {{"korvex", "-dev", "--version", "--help"}, INFO_REQUEST::VERSION},
        {{"korvex", "-help"}, INFO_REQUEST::NONE},
        {{"korvex", "-file=--help"}, INFO_REQUEST::NONE},
        {{"--help"}, INFO_REQUEST::NONE}, // argv[0] is the program, whatever it is called
    };
    for (const auto &c : cases)
        EXPECT_EQ(info_request(static_cast<int>(c.argv.size()), c.argv.data()), c.request)
            << c.argv.back();
}

// Splits on '\n' without keeping the newline; a last line with no newline is still returned.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each registered option must start exactly one line as "  -name" followed by '=' or a space. This
// keeps an option whose name is a prefix of another from matching that other's line. Non-boolean
// options with non-empty text must also show "(default: text)".
TEST(HelpText, ListsEveryRegisteredOptionOnceWithItsDefault)
{
    const std::vector<std::string> lines = lines_of(help_text());
    KVSTORE<KVAL> &store = option_store();
    ASSERT_GT(store.count(), 0);
    for (int i = 0; i < store.count(); ++i) {
        const KVAL *entry = store.at(i);
        const std::string spelling = std::string("  -") + entry->name();
        int found = 0;
        for (const std::string &line : lines) {
            if (line.rfind(spelling, 0) != 0)
                continue;
            // If the line is exactly the spelling, this reads the string's terminating '\0', which
            // matches neither character, so the line is not counted.
            char next = line[spelling.size()];
            if (next != '=' && next != ' ')
                continue;
            ++found;
            if (entry->kind() != KV_BOOL && *entry->text() != 0) {
                EXPECT_NE(line.find(std::string("(default: ") + entry->text() + ")"),
                          std::string::npos) << line;
            }
        }
        EXPECT_EQ(found, 1) << entry->name();
    }
    // The fixed entries that are not registered options must each start some line.
    for (const char *info : {"  -h, --help ", "  --version ", "  Alt+T ", "  Alt+X "}) {
        bool listed = false;
        for (const std::string &line : lines)
            listed = listed || line.rfind(info, 0) == 0;
        EXPECT_TRUE(listed) << info;
    }
}

// The real program, with no display in its environment: it must answer without trying one.
int run_without_display(const std::vector<std::string> &arguments, std::string &output,
                        const char *qpa_platform = nullptr)
{
    // env -u strips all three display variables, and the requested platform, if any, is put back
    // as the only one. sh then execs the binary ($0) with the arguments and merges stderr into
    // stdout, so the output holds both.
    std::vector<std::string> command = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                        "-u", "QT_QPA_PLATFORM"};
    if (qpa_platform != nullptr)
        command.push_back(std::string("QT_QPA_PLATFORM=") + qpa_platform);
    for (const char *word : {"sh", "-c", "exec \"$0\" \"$@\" 2>&1"})
        command.push_back(word);
    command.push_back(KORVEX_PROCESS::binary());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, 60000, &output);
}

// The output must equal help_text() byte for byte, with -dev placed ahead of the spelling.
TEST(KorvexProgram, HelpAndVersionAnswerWithoutAWindow)
{
    std::string output;
    for (const char *spelling : {"--help", "-h"}) {
        EXPECT_EQ(run_without_display({"-dev", spelling}, output), 0) << spelling;
        EXPECT_EQ(output, help_text()) << spelling;
    }
    EXPECT_EQ(run_without_display({"--version"}, output), 0);
    EXPECT_EQ(output, "Korvex " EXPECTED_VERSION "\n");
}

// Both an unset platform and xcb leave no display: the program must exit with 1 and print only
// NO_DISPLAY_TEXT.
TEST(KorvexProgram, WithoutADisplaySaysSoInOneLineAndFails)
{
    std::string output;
    for (const char *platform : {static_cast<const char *>(nullptr), "xcb"}) {
        EXPECT_EQ(run_without_display({"-dev"}, output, platform), 1);
        EXPECT_EQ(output, NO_DISPLAY_TEXT);
    }
}

} // namespace
