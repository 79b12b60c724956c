/*
 * Tests KVSTORE, a named section of KVAL entries that can nest child sections and is read from and
 * written to bracket-tagged text files. A fixture builds a store named Test with a bound number
 * and text, routes its messages into a MESSAGE_CAPTURE and gives each test its own temporary
 * folder, so tests check both values and the exact messages reported. The tests cover duplicate
 * registration, updates, capture, the line format of values and sections, load options, and
 * saving, which is expected to replace the target in one step, keep its mode and symbolic link,
 * and remove temporary files only of writers that no longer run.
 */
#include "util/kvstore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/util/message_capture.h"

namespace fs = std::filesystem;

namespace {

// Fixture files live under util in the test data root that the macro supplies.
std::string fixture(const char *name)
{
    return std::string(KORVEX_TEST_DATA) + "/util/" + name;
}

// Gives the whole file, or an empty string when it cannot be opened, so a comparison with expected
// text fails instead of throwing.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A store named "Test" with a few bound values, reporting into a capture.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name make one folder per test and per concurrent run.
        folder_ = fs::temp_directory_path() /
                  ("kvstore_test_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        // The store's messages go to capture_, where tests read their text and level.
        store_.set_parent(&capture_);
        store_.addnum("number", &number_);
        store_.addstr("text", text_, "default");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Loads a string as the whole file.
    bool load_text(const std::string &text, int flags = 0)
    {
        // fmemopen reads the string's own bytes, which stay alive until fclose runs before the
        // function returns.
        std::FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        bool ok = store_.read_section(in, flags);
        std::fclose(in);
        return ok;
    }
    std::string folder() const { return folder_.string() + "/"; }

    // capture_ is declared before store_, so it outlives the store that holds its address and
    // reports into it.
    MESSAGE_CAPTURE capture_;
    KVSTORE<KVAL> store_{"Test"};
    int32_t number_ = 0;
    // Bound to the text entry; longer values are cut to 31 characters and a terminator.
    char text_[32] = "";
    fs::path folder_;
};

TEST_F(StoreFixture, DuplicateRegistrationIsRefusedAndTheFirstStays)
{
    int32_t other = 99;
    char buffer[8] = "";
    bool flag = false;
    double value = 0;
    uint32_t color = 0;
    // Names match without regard to case, so NUMBER and Text collide with the registered names,
    // and every kind of add call refuses a taken name with null and a message.
    EXPECT_EQ(store_.addnum("NUMBER", &other), nullptr);
    EXPECT_EQ(store_.addstr("Text", buffer, "x"), nullptr);
    EXPECT_EQ(store_.addbool("text", &flag), nullptr);
    EXPECT_EQ(store_.adddbl("text", &value), nullptr);
    EXPECT_EQ(store_.addcolor("text", &color, &color, "c"), nullptr);
    EXPECT_EQ(store_.addchild("text", nullptr), nullptr);
    EXPECT_EQ(capture_.texts(), (std::vector<std::string>{
                                    "KVAL error: addnum(NUMBER) already present",
                                    "KVAL error: addstr(Text) already present",
                                    "KVAL error: addbool(text) already present",
                                    "KVAL error: adddbl(text) already present",
                                    "KVAL error: addcolor(text) already present",
                                    "KVAL error: addchild(text) already present",
                                }));
    // The duplicate message is reported at level 7.
    EXPECT_EQ(capture_.messages[0].level, 7);
    EXPECT_STREQ(store_.find("text")->text(), "default");
    EXPECT_EQ(store_.count(), 2);
    // With KVF_MULTI a second entry is added and found first.
    EXPECT_NE(store_.addstr("text", buffer, "second", 0, KVF_MULTI), nullptr);
    EXPECT_STREQ(store_.find("TEXT")->text(), "second");
}

TEST_F(StoreFixture, UpdateReportsChangesAndRefusesReadOnlyEntries)
{
    KVAL *entry = store_.find("number");
    int changed = 0;
    // changed is set to 1 when the text changes and left alone when it does not, so one flag can
    // collect several updates.
    EXPECT_TRUE(store_.update(entry, "42", &changed));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(number_, 42);
    changed = 5;
    EXPECT_TRUE(store_.update(entry, "42", &changed));
    EXPECT_EQ(changed, 5);  // unchanged text leaves the flag alone
    char fixed[8] = "";
    KVAL *locked = store_.addstr("locked", fixed, "v", 0, KVF_READONLY);
    // A read-only entry refuses the update with false and a message, and its buffer keeps v.
    EXPECT_FALSE(store_.update(locked, "w"));
    EXPECT_STREQ(fixed, "v");
    EXPECT_EQ(capture_.texts().back(), "KVAL error: can't update read-only value locked");
}

TEST_F(StoreFixture, CaptureFormsTextsFromVariablesAndChildren)
{
    KVSTORE<KVAL> *child = store_.addchild("child", "desc")->child();
    ASSERT_NE(child, nullptr);
    bool flag = false;
    child->addbool("flag", &flag);
    // An entry with no bound variable keeps its own text through capture.
    store_.addstr("free", nullptr, 0, "unbound");
    number_ = -7;
    std::snprintf(text_, sizeof text_, "changed");
    flag = true;
    // capture also reaches child stores, as the child's flag text shows.
    store_.capture();
    EXPECT_STREQ(store_.find("number")->text(), "-7");
    EXPECT_STREQ(store_.find("text")->text(), "changed");
    EXPECT_STREQ(child->find("flag")->text(), "True");
    EXPECT_STREQ(store_.find("free")->text(), "unbound");
}

TEST_F(StoreFixture, SaveAndLoadRoundTripChildrenAndUnregisteredKeys)
{
    // Keys the store did not register are kept as entries flagged KVF_MULTI, and child sections
    // are created as they are read, down to the grandchild.
    ASSERT_TRUE(store_.load(nullptr, fixture("round_trip.ini").c_str(), nullptr, 0));
    EXPECT_EQ(number_, 42);
    EXPECT_STREQ(text_, "hello \"world\"");
    EXPECT_STREQ(store_.find("unknown_key")->text(), "kept as it was");
    EXPECT_EQ(store_.find("unknown_key")->flags(), KVF_MULTI);
    EXPECT_STREQ(store_.find("say \"hi\"")->text(), "quoted");
    KVSTORE<KVAL> *child = store_.child("child");
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->name(), "child");
    EXPECT_STREQ(child->find("inner")->text(), "7");
    ASSERT_NE(child->child("grandchild"), nullptr);
    EXPECT_STREQ(child->child("grandchild")->find("deep")->text(), "yes");

    ASSERT_TRUE(store_.save(folder().c_str(), "Prog", "globals.ini"));
    // Save writes prefix_name in the folder, must reproduce the fixture byte for byte and leave
    // exactly one file, with no temporary behind.
    EXPECT_EQ(read_file(folder_ / "Prog_globals.ini"), read_file(fixture("round_trip.ini")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    KVSTORE<KVAL> again{"Test"};
    // A store with no registrations loads the saved file and saves it under a name without suffix;
    // matching output shows that file-born entries alone carry the whole file.
    ASSERT_TRUE(again.load(folder().c_str(), "Prog", "globals.ini", 0));
    ASSERT_TRUE(again.save(folder().c_str(), "Again", nullptr));
    EXPECT_EQ(read_file(folder_ / "Again"), read_file(fixture("round_trip.ini")));
}

TEST_F(StoreFixture, MissingClosingTagWarnsAndKeepsEarlierValues)
{
    // A missing end tag makes load return false, yet values read before it stay, and one level 6
    // message names the store.
    EXPECT_FALSE(store_.load(nullptr, fixture("missing_closing_tag.ini").c_str(), nullptr, 0));
    EXPECT_STREQ(store_.find("alpha")->text(), "1");
    EXPECT_STREQ(store_.find("beta")->text(), "2");
    ASSERT_EQ(capture_.messages.size(), 1u);
    EXPECT_EQ(capture_.messages[0],
              (CAPTURED_MESSAGE{6, "KVSTORE file missing closing tag for \"Test\""}));
}

TEST_F(StoreFixture, MissingClosingTagInsideAChildNamesTheChild)
{
    // The missing tag is reported for the innermost open section, inner, not for the store.
    EXPECT_FALSE(load_text("[Test]\n[inner]\n\"a\" 1\n"));
    EXPECT_EQ(capture_.texts(),
              (std::vector<std::string>{"KVSTORE file missing closing tag for \"inner\""}));
    EXPECT_STREQ(store_.child("inner")->find("a")->text(), "1");
}

TEST_F(StoreFixture, CommentOnlyInFirstColumn)
{
    ASSERT_TRUE(store_.load(nullptr, fixture("comments.ini").c_str(), nullptr, 0));
    EXPECT_STREQ(store_.find("alpha")->text(), "3");
    // A ';' starts a comment only in the first column; indented, it begins an ordinary value line.
    ASSERT_NE(store_.find(";"), nullptr);  // indented ';' is a value line named ';'
    EXPECT_STREQ(store_.find(";")->text(), "7");
}

// Value lines of a section, one table row each: the line and the name and value read from it.
TEST_F(StoreFixture, ValueLinesSplitNameAndValue)
{
    // Names may be quoted with double quotes or apostrophes, the other quote then being part of
    // the name; an unquoted name ends at the first blank; the value is the rest after blanks, with
    // trailing blanks and tabs dropped and inner ones kept; an unclosed quote runs to the line
    // end.
    struct CASE {
        const char *line;
        const char *name;
        const char *value;
    } cases[] = {
        {"\"a b\" c d", "a b", "c d"},
        {"plain   value  here", "plain", "value  here"},
        {"'x\"y' z", "x\"y", "z"},
        {"lonely", "lonely", ""},
        {"\"open quote", "open quote", ""},
        {"\"q\"\"\"", "q", "\"\""},
        {"\t\"tabbed\"\tvalue\t", "tabbed", "value"},
        {"\"\" empty name", "", "empty name"},
    };
    for (const CASE &c : cases) {
        KVSTORE<KVAL> store{"S"};
        // Each line gets a fresh store named S, wrapped in S's opening and closing tags.
        std::string text = std::string("[S]\n") + c.line + "\n[/S]\n";
        std::FILE *in = fmemopen(text.data(), text.size(), "r");
        EXPECT_TRUE(store.read_section(in, 0)) << c.line;
        std::fclose(in);
        ASSERT_EQ(store.count(), 1) << c.line;
        EXPECT_STREQ(store.at(0)->name(), c.name) << c.line;
        EXPECT_STREQ(store.at(0)->text(), c.value) << c.line;
    }
}

TEST_F(StoreFixture, SectionErrorsFailTheRead)
{
    // A malformed section line fails the read, and beta from the file is not added.
    EXPECT_FALSE(store_.load(nullptr, fixture("invalid_section.ini").c_str(), nullptr, 0));
    EXPECT_EQ(capture_.texts().back(), "Invalid section name");
    EXPECT_EQ(store_.find("beta"), nullptr);
    // A section tag naming an existing value, number, is refused, while the number read from the
    // file before that still reaches the variable.
    EXPECT_FALSE(store_.load(nullptr, fixture("section_names_value.ini").c_str(), nullptr, 0));
    EXPECT_EQ(capture_.texts().back(),
              "KVSTORE file section \"number\" names a value of \"Test\"");
    EXPECT_EQ(number_, 5);
}

TEST_F(StoreFixture, DeepNestingIsRefused)
{
    std::string text = "[Test]\n";
    // Ten thousand open tags and no closing ones: counting Test as the first level, s63 would be
    // the 65th, so the read stops there without going deeper.
    for (int i = 0; i < 10000; ++i)
        text += "[s" + std::to_string(i) + "]\n";
    EXPECT_FALSE(load_text(text));
    EXPECT_EQ(capture_.texts().back(), "KVSTORE file nests sections deeper than 64 at \"s63\"");
    // Nesting within the limit is read.
    KVSTORE<KVAL> store{"S"};
    std::string fine = "[S]\n";
    // S plus 62 children makes 63 levels, within the limit.
    for (int i = 0; i < 62; ++i)
        fine += "[s" + std::to_string(i) + "]\n";
    for (int i = 61; i >= 0; --i)
        fine += "[/s" + std::to_string(i) + "]\n";
    fine += "[/S]\n";
    std::FILE *in = fmemopen(fine.data(), fine.size(), "r");
    EXPECT_TRUE(store.read_section(in, 0));
    std::fclose(in);
}

TEST_F(StoreFixture, LongLinesAreReadInPieces)
{
    // The value far exceeds what one read takes, so the line is split into pieces.
    std::string value(5000, 'v');
    EXPECT_TRUE(load_text("[Test]\n\"text\" " + value + "\n[/Test]\n"));
    // 2047 characters make the first piece: the quoted name, a blank and 2040 of the value.
    EXPECT_EQ(std::strlen(store_.find("text")->text()), 2047u - 7u);
    // The bound buffer receives only 31 characters plus the terminator.
    EXPECT_STREQ(text_, std::string(31, 'v').c_str());
    // The remainder of the line is read as a new value line, whose name is the next 2047 v's.
    ASSERT_NE(store_.find(std::string(2047, 'v').c_str()), nullptr);
}

TEST_F(StoreFixture, LoadingTwiceAddsFileBornKeysAgain)
{
    const std::string text = "[Test]\n\"number\" 1\n\"extra\" a\n[/Test]\n";
    EXPECT_TRUE(load_text(text));
    EXPECT_TRUE(load_text("[Test]\n\"number\" 2\n\"extra\" b\n[/Test]\n"));
    EXPECT_EQ(number_, 2);
    // A second load adds file-born keys again instead of updating them: number, text and two extra
    // entries make 4, find returns the newer b and position 2 still holds a.
    EXPECT_EQ(store_.count(), 4);
    EXPECT_STREQ(store_.find("extra")->text(), "b");
    EXPECT_STREQ(store_.at(2)->text(), "a");
}

TEST_F(StoreFixture, KnownOnlyIgnoresUnregisteredKeys)
{
    // KVLOAD_KNOWN_ONLY applies values of registered keys and drops the rest.
    EXPECT_TRUE(load_text("[Test]\n\"number\" 3\n\"extra\" a\n[/Test]\n", KVLOAD_KNOWN_ONLY));
    EXPECT_EQ(number_, 3);
    EXPECT_EQ(store_.find("extra"), nullptr);
}

TEST_F(StoreFixture, MissingFileIsReportedOnlyOnRequest)
{
    // Without KVLOAD_REPORT_MISSING a missing file only returns false, with no message.
    EXPECT_FALSE(store_.load(folder().c_str(), "none", "x.ini", 0));
    EXPECT_TRUE(capture_.messages.empty());
    EXPECT_FALSE(store_.load(folder().c_str(), "none", "x.ini", KVLOAD_REPORT_MISSING));
    EXPECT_EQ(capture_.texts().back(), "File '" + folder() + "none_x.ini' not found");
}

TEST_F(StoreFixture, NoSaveEntriesAndFlagsAreHonoured)
{
    char hidden[8] = "";
    store_.addstr("hidden", hidden, "h", 0, KVF_NOSAVE);
    ASSERT_TRUE(store_.save(folder().c_str(), "f", nullptr));
    // KVF_NOSAVE entries are left out of the written file.
    EXPECT_EQ(read_file(folder_ / "f"), "[Test]\n\"number\" 0\n\"text\" default\n[/Test]\n");
}

TEST_F(StoreFixture, SaveReplacesTheFileAtomicallyAndKeepsItsMode)
{
    fs::path path = folder_ / "p_globals.ini";
    std::ofstream(path) << "old contents\n";
    chmod(path.c_str(), 0640);
    // The old contents are replaced, mode 0640 survives and a single file remains.
    ASSERT_TRUE(store_.save(folder().c_str(), "p", "globals.ini"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(read_file(path), "[Test]\n\"number\" 0\n\"text\" default\n[/Test]\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(StoreFixture, SaveIntoAMissingFolderIsReported)
{
    // Save fails in a folder that does not exist and names the full path.
    EXPECT_FALSE(store_.save((folder() + "no/such/").c_str(), "p", "x"));
    EXPECT_EQ(capture_.texts().back(),
              "File '" + folder() + "no/such/p_x' could not be opened for writing");
}

// A save that runs out of space (a file size limit in a child process) reports the failure,
// keeps the old file whole and leaves no temporary file behind.
TEST_F(StoreFixture, AFailedSaveKeepsTheOldFile)
{
    // 200 entries of text make the output far larger than the 1000-byte limit set in the child.
    for (int i = 0; i < 200; ++i)
        store_.addstr(("key" + std::to_string(i)).c_str(), nullptr, 0, "some value text");
    fs::path path = folder_ / "p_globals.ini";
    std::ofstream(path) << "[Test]\n\"number\" 5\n[/Test]\n";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, passing the size limit makes writes fail with an error instead of
        // killing the child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool saved = store_.save(folder().c_str(), "p", "globals.ini");
        bool reported = !capture_.messages.empty() &&
                        capture_.texts().back() == "Write failure -- disk full?";
        // Exit status 0 only when the save failed and said so; _exit skips the test framework's
        // teardown in the child.
        _exit(!saved && reported ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // In the parent, the old file must be intact and no temporary left beside it.
    EXPECT_EQ(read_file(path), "[Test]\n\"number\" 5\n[/Test]\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(StoreFixture, SaveThroughASymbolicLinkWritesItsTargetAndKeepsTheLink)
{
    fs::create_directories(folder_ / "real");
    fs::path target = folder_ / "real" / "p_globals.ini";
    std::ofstream(target) << "old contents\n";
    // The link target is relative to the folder holding the link.
    fs::create_symlink("real/p_globals.ini", folder_ / "p_globals.ini");
    ASSERT_TRUE(store_.save(folder().c_str(), "p", "globals.ini"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "p_globals.ini"));
    EXPECT_EQ(read_file(target), "[Test]\n\"number\" 0\n\"text\" default\n[/Test]\n");
    // The real folder holds only the target, so the new file took the target's place and no
    // temporary stayed beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "real"), fs::directory_iterator()), 1);
}

// A file its user made read-only is refused, as a plain write of it would be, even where the
// folder would let a new file replace it.
TEST_F(StoreFixture, AReadOnlyFileIsNotReplaced)
{
    fs::path path = folder_ / "p_globals.ini";
    std::ofstream(path) << "kept\n";
    // Mode 0444 makes the file read-only while the folder stays writable.
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(store_.save(folder().c_str(), "p", "globals.ini"));
    EXPECT_EQ(capture_.texts().back(),
              "File '" + path.string() + "' could not be opened for writing");
    EXPECT_EQ(read_file(path), "kept\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// Temporary files of writers that died are removed at the next save; those of a writer that
// still runs (another instance saving right now) and unrelated names are left alone.
TEST_F(StoreFixture, SaveRemovesOnlyTheLeftoversOfWritersThatAreGone)
{
    // A child that exits at once yields the id of a writer known to be gone.
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    std::string dead = "p_globals.ini." + std::to_string(gone) + ".a1B2c3";
    // The test process's parent is still running, so its id stands for a live writer.
    std::string alive = "p_globals.ini." + std::to_string(getppid()) + ".x9Y8z7";
    // Leftovers are named file.pid.suffix; the .bak file and one for another file name are there
    // to show that only matching leftovers of gone ids are removed.
    for (const std::string &name : {dead, alive, std::string("p_globals.ini.bak"),
                                    std::string("other.ini.") + std::to_string(gone) + ".a1B2c3"})
        std::ofstream(folder_ / name) << "x";
    ASSERT_TRUE(store_.save(folder().c_str(), "p", "globals.ini"));
    EXPECT_FALSE(fs::exists(folder_ / dead));
    EXPECT_TRUE(fs::exists(folder_ / alive));
    EXPECT_TRUE(fs::exists(folder_ / "p_globals.ini.bak"));
    EXPECT_TRUE(fs::exists(folder_ / ("other.ini." + std::to_string(gone) + ".a1B2c3")));
    // Four remain: the saved file, the live writer's leftover, .bak and the other file's leftover.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 4);
}

TEST_F(StoreFixture, AKeyNameWithADoubleQuoteIsWrittenInApostrophes)
{
    char value[8] = "";
    // A name holding a double quote is written in apostrophes and must read back unchanged.
    store_.addstr("a\"b", value, "v");
    ASSERT_TRUE(store_.save(folder().c_str(), "q", nullptr));
    EXPECT_NE(read_file(folder_ / "q").find("'a\"b' v\n"), std::string::npos);
    KVSTORE<KVAL> back{"Test"};
    ASSERT_TRUE(back.load(folder().c_str(), "q", nullptr, 0));
    ASSERT_NE(back.find("a\"b"), nullptr);
    EXPECT_STREQ(back.find("a\"b")->text(), "v");
}

TEST_F(StoreFixture, ClearDestroysChildrenAndRecyclesEntries)
{
    // clear must also drop the child store with its entry, and the store must take new entries
    // afterwards.
    store_.addchild("c", nullptr)->child()->addstr("x", nullptr, 0, "1");
    store_.clear();
    EXPECT_EQ(store_.count(), 0);
    EXPECT_EQ(store_.find("c"), nullptr);
    EXPECT_NE(store_.addstr("again", nullptr, 0, "2"), nullptr);
}

TEST(StoreFile, PathJoinsFolderPrefixAndName)
{
    // Folder and prefix join the name with an underscore; a null or empty name leaves the prefix
    // alone, and a null folder leaves the path relative.
    EXPECT_EQ(KVSTORE<KVAL>::file_path("/a/", "Korvex", "globals.ini"), "/a/Korvex_globals.ini");
    EXPECT_EQ(KVSTORE<KVAL>::file_path("/a/", "Korvex", nullptr), "/a/Korvex");
    EXPECT_EQ(KVSTORE<KVAL>::file_path("/a/", "Korvex", ""), "/a/Korvex");
    EXPECT_EQ(KVSTORE<KVAL>::file_path(nullptr, "x", "y"), "x_y");
}

TEST(StoreFile, ChildMessagesReachTheParentsListener)
{
    MESSAGE_CAPTURE capture;
    KVSTORE<KVAL> store{"Top"};
    // Only the top store has a listener; a duplicate added in the child must still reach it.
    store.set_parent(&capture);
    KVSTORE<KVAL> *child = store.addchild("kid", nullptr)->child();
    child->addstr("x", nullptr, 0, "1");
    child->addstr("x", nullptr, 0, "1");
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"KVAL error: addstr(x) already present"}));
}

}  // namespace
