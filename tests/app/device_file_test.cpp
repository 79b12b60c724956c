// The device file: schema, limits, case rules and every message with its line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "app/firmware/device_file.h"

namespace {

// Every rule message starts with this path, so the expected messages are built from it.
const std::string PATH = "/cfg/korvex.xml";

struct LOAD {
    bool ok;
    std::string message;
    // Kept in the result so every case can check that a failure leaves the table empty.
    DEVICE_TABLE table;
};

LOAD parse(const std::string &text)
{
    LOAD load;
    load.ok = parse_device_text(text, PATH, load.table, load.message);
    return load;
}

std::string repeat(const std::string &text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

std::string user_actions(int count)
{
    return "<device name-contains='A'>\n" + repeat("<action name='x'/>\n", count) + "</device>\n";
}

std::string strings(int count)
{
    return "<device name-contains='A'>\n<action name='program'>\n" + repeat("<string value='v'/>\n", count) +
           "</action>\n</device>\n";
}

// A start tag with count attributes: the key and count - 1 others.
std::string crowded_device(int count)
{
    // No newline until the end, so every attribute belongs to the one start tag on the last line.
    std::string text = "<device name-contains='A'";
    for (int i = 1; i < count; ++i)
        text += " extra" + std::to_string(i) + "=''";
    return text + "/>\n";
}

struct ERROR_CASE {
    const char *what;
    std::string text;
    std::string message;
};

// Prints only the case name, so a failing parameter is identified by what it tests rather than by
// its whole text.
void PrintTo(const ERROR_CASE &c, std::ostream *out)
{
    *out << c.what;
}

class DeviceFileErrors : public testing::TestWithParam<ERROR_CASE> {};

TEST_P(DeviceFileErrors, ReportsTheRuleAndTheLineAndLeavesTheTableEmpty)
{
    LOAD load = parse(GetParam().text);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.message, GetParam().message);
    // A refused file leaves no entries, not even those read before the error.
    EXPECT_TRUE(load.table.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DeviceFileErrors,
    testing::Values(
        ERROR_CASE{"no key", "<device platform='stm32'/>", PATH + " 1: Device has no name-contains attribute"},
        ERROR_CASE{"attribute names are exact", "\n<device NAME-CONTAINS='kvx'/>",
                   PATH + " 2: Device has no name-contains attribute"},
        ERROR_CASE{"duplicate differing in case", "<device name-contains='Kvx-100'/>\n\n<device name-contains='KVX-100'/>",
                   PATH + " 3: Duplicate device entry 'KVX-100'"},
        ERROR_CASE{"action without name", "<device name-contains='a'>\n<action help='h'/>\n</device>",
                   PATH + " 2: Action has no name attribute"},
        ERROR_CASE{"string without value", "<device name-contains='a'>\n<action name='b'>\n<string/>\n</action>\n</device>",
                   PATH + " 3: String has no value attribute"},
        ERROR_CASE{"duplicate built-in action",
                   "<device name-contains='a'>\n<action name='verify'><string value='x'/></action>\n"
                   "<action name='VERIFY'/>\n</device>",
                   PATH + " 3: Duplicate action entry 'VERIFY'"},
        ERROR_CASE{"33 user actions", user_actions(33), PATH + " 34: Too many user actions defined"},
        ERROR_CASE{"257 strings", strings(257), PATH + " 259: Too many strings"},
        ERROR_CASE{"malformed XML", "<device name-contains='a'>\n<action name='b'>\n</device>",
                   PATH + " line 2: Error reading end tag\n"},
        ERROR_CASE{"an element with too many attributes", "<!-- models -->\n\n" + crowded_device(65),
                   PATH + " line 3: Element has too many attributes\n"},
        ERROR_CASE{"empty document", "", "Couldn't load " + PATH + ": Document is empty\n"},
        ERROR_CASE{"error in a later device undoes the earlier ones",
                   "<device name-contains='a'/>\n<device name-contains='b'><action/></device>",
                   PATH + " 2: Action has no name attribute"}));

TEST(DeviceFile, AttributesAreCountedPerStartTagOutsideCommentsAndValues)
{
    // 64 attributes pass; '=' inside values, comments, CDATA, declarations and end tags count for nothing.
    std::string equals(200, '=');
    // None of these '=' signs count towards the 64 attributes: the 200 in the declaration,
    // DOCTYPE, comment, the quoted values and CDATA. The double-quoted key also keeps its "'>" as
    // plain text.
    LOAD load = parse("<?xml version='1.0' x" + equals + "?>\n<!DOCTYPE d " + equals + ">\n<!-- " + equals +
                      " -->\n" + crowded_device(64) + "<device name-contains=\"B" + equals + "'>\" platform='" +
                      equals + "\"'><action name='a'><![CDATA[" + equals + "]]></action></device>\n");
    ASSERT_TRUE(load.ok) << load.message;
    ASSERT_EQ(load.table.size(), 2);
    // The key is "B", 200 '=' and "'>": 203 bytes, under the 255-byte cut.
    EXPECT_EQ(load.table.at(1)->key, "B" + equals.substr(0, 253) + "'>");
}

TEST(DeviceFile, ManyModelsSharingTheirFirstCharactersKeepFileOrderAndAreFoundByKey)
{
    // 5000 keys share their first 24 characters and differ only in the number, so ordering or
    // lookup that keys on a prefix would fail here.
    constexpr int MODELS = 5000;
    auto key = [](int i) {
        char text[64];
        std::snprintf(text, sizeof text, "QUENDRIS KVX-100 SERIES %05d", i);
        return std::string(text);
    };
    std::string text;
    for (int i = 0; i < MODELS; ++i)
        text += "<device name-contains='" + key(i) + "'><action name='connect'><string value='S" + std::to_string(i) +
                "'/></action></device>\n";
    LOAD load = parse(text);
    ASSERT_TRUE(load.ok) << load.message;
    ASSERT_EQ(load.table.size(), MODELS);
    for (int i = 0; i < MODELS; ++i) {
        ASSERT_EQ(load.table.at(i)->key, key(i));
        std::string lower = key(i);
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Lookup ignores case, so the lowercase key finds the entry stored at the same index.
        ASSERT_EQ(load.table.find(lower), load.table.at(i));
        ASSERT_EQ(load.table.at(i)->action(BUILTIN_ACTION::CONNECT).strings[0].value, "S" + std::to_string(i));
    }
    EXPECT_EQ(load.table.find(key(MODELS)), nullptr);
    // A text that every key contains, but that no whole key equals, finds nothing.
    EXPECT_EQ(load.table.find("QUENDRIS KVX-100 SERIES"), nullptr);

    // A repeat of the middle model, in other letters, after all of them: refused at its own line.
    LOAD repeated = parse(text + "<device name-contains='quendris kvx-100 series 02500'/>\n");
    EXPECT_FALSE(repeated.ok);
    EXPECT_EQ(repeated.message,
              PATH + " " + std::to_string(MODELS + 1) + ": Duplicate device entry 'quendris kvx-100 series 02500'");
    EXPECT_TRUE(repeated.table.empty());
}

TEST(DeviceFile, LimitsAcceptExactly32UserActionsAnd256Strings)
{
    LOAD actions = parse(user_actions(32));
    ASSERT_TRUE(actions.ok) << actions.message;
    // 32 user actions and 256 strings are the largest counts accepted; the error cases show 33 and
    // 257 refused.
    EXPECT_EQ(actions.table.at(0)->user_actions.size(), 32u);

    LOAD many = parse(strings(256));
    ASSERT_TRUE(many.ok) << many.message;
    EXPECT_EQ(many.table.at(0)->action(BUILTIN_ACTION::PROGRAM).strings.size(), 256u);
}

TEST(DeviceFile, TextsAreCutTo255Bytes)
{
    std::string long_value(300, 'v');
    LOAD load = parse("<device name-contains='a'><action name='go' help='" + std::string(400, 'h') +
                      "'><string value='" + long_value + "'/></action></device>");
    ASSERT_TRUE(load.ok) << load.message;
    const USER_ACTION_ENTRY &action = load.table.at(0)->user_actions[0];
    // The 300-byte value and the 400-byte help are both cut to their first 255 bytes.
    EXPECT_EQ(action.strings[0], long_value.substr(0, 255));
    EXPECT_EQ(action.help.size(), 255u);
}

TEST(DeviceFile, ReadsTheTableInFileOrderWithCaseRules)
{
    // Element names match in any case: DEVICE, Action and String are read, while <other> and
    // <unrelated> are skipped. Action names match built-in actions in any case, and other names
    // become user actions.
    LOAD load = parse(R"XML(<?xml version="1.0"?>
<!-- two models -->
<DEVICE name-contains="KVX-100" platform="STM32">
  <Action name="Program" help="Update" filename-contains="kvx-100" time-estimate="(about 1 minute)">
    <String value="$port" />
    <string value=">xmit  SYST:ISP " filename-contains="rev_b only" />
  </Action>
  <action name="connect"><string value="*CLS"/></action>
  <action name="Clock" help="Set the clock" trigger="GPS FIX" theme="5" cr="1" confirm="Really?">
    <string value="time:set $TOD"/>
    <other value="ignored"/>
  </action>
  <action name="Clock"><string value="syst:err?"/></action>
</DEVICE>
<device name-contains="OLD-1" platform="lpc"><action name="verify"/><action name="verify" help="again"/></device>
<unrelated name-contains="x"/>
)XML");
    ASSERT_TRUE(load.ok) << load.message;
    ASSERT_EQ(load.table.size(), 2);
    const DEVICE_ENTRY &kvx = *load.table.at(0);
    EXPECT_EQ(kvx.key, "KVX-100");
    // platform "STM32" sets is_stm32 and "lpc" does not.
    EXPECT_TRUE(kvx.is_stm32);
    const BUILTIN_ACTION_ENTRY &program = kvx.action(BUILTIN_ACTION::PROGRAM);
    EXPECT_EQ(program.help, "Update");
    EXPECT_EQ(program.filename_contains, "kvx-100");
    EXPECT_EQ(program.time_estimate, "(about 1 minute)");
    ASSERT_EQ(program.strings.size(), 2u);
    EXPECT_EQ(program.strings[1].value, ">xmit  SYST:ISP "); // blanks are kept
    EXPECT_EQ(program.strings[1].filename_contains, "rev_b only");
    EXPECT_TRUE(kvx.action(BUILTIN_ACTION::CONNECT).defined());
    EXPECT_FALSE(kvx.action(BUILTIN_ACTION::VERIFY).defined());
    ASSERT_EQ(kvx.user_actions.size(), 2u); // a repeated user action name is a second button
    const USER_ACTION_ENTRY &clock = kvx.user_actions[0];
    EXPECT_EQ(clock.trigger, "GPS FIX");
    EXPECT_EQ(clock.theme, "5");
    EXPECT_EQ(clock.cr, "1");
    EXPECT_EQ(clock.confirm, "Really?");
    // The <other> element inside the action adds no string.
    EXPECT_EQ(clock.strings, std::vector<std::string>{"time:set $TOD"});

    const DEVICE_ENTRY &old = *load.table.at(1);
    EXPECT_FALSE(old.is_stm32);
    // The first "verify" had no strings, so the second one is not a duplicate and its help
    // replaces the first.
    EXPECT_EQ(old.action(BUILTIN_ACTION::VERIFY).help, "again"); // no strings the first time: no duplicate

    EXPECT_EQ(load.table.find("kvx-100"), &kvx);
    EXPECT_EQ(load.table.at(-1), nullptr);
    // at() returns null for an index outside the table, negative or past the end.
    EXPECT_EQ(load.table.at(2), nullptr);
}

TEST(DeviceFile, DevicesInsideARootElementAreNotDevices)
{
    LOAD load = parse("<devices><device name-contains='a'/></devices>");
    EXPECT_TRUE(load.ok);
    // Only top-level device elements count; one inside a root element is skipped without an error.
    EXPECT_TRUE(load.table.empty());
}

TEST(DeviceFile, TheTableIsTheHardwareThreadsCatalog)
{
    LOAD load = parse("<device name-contains='KVX-100'><action name='disconnect'><string value='*CLS'/>"
                      "<string value='`dev only'/></action></device>");
    ASSERT_TRUE(load.ok);
    // The table can be read through DEVICE_CATALOG, which takes device and string indexes.
    const DEVICE_CATALOG &catalog = load.table;
    EXPECT_EQ(catalog.device_count(), 1);
    EXPECT_STREQ(catalog.name_contains(0), "KVX-100");
    // An action the file never defines has zero strings.
    EXPECT_EQ(catalog.string_count(0, DEVICE_CATALOG::ACTION::CONNECT), 0);
    EXPECT_EQ(catalog.string_count(0, DEVICE_CATALOG::ACTION::DISCONNECT), 2);
    EXPECT_STREQ(catalog.string_value(0, DEVICE_CATALOG::ACTION::DISCONNECT, 1), "`dev only");
    // An index past the strings, or a device index past the table, gives an empty string rather
    // than null.
    EXPECT_STREQ(catalog.string_value(0, DEVICE_CATALOG::ACTION::DISCONNECT, 2), "");
    EXPECT_STREQ(catalog.name_contains(5), "");
}

TEST(DeviceFile, GenericYesMarksAnEntryForAnyScpiInstrument)
{
    LOAD load = parse("<device name-contains='Any' generic='YES'/><device name-contains='B'/>"
                      "<device name-contains='C' generic='no'/><device name-contains='D' generic=''/>");
    ASSERT_TRUE(load.ok);
    const DEVICE_CATALOG &catalog = load.table;
    EXPECT_TRUE(catalog.generic(0));
    // Only "YES" sets generic: a missing value, "no" and "" do not, and indexes outside the table
    // read false.
    for (int device : {1, 2, 3, -1, 4})
        EXPECT_FALSE(catalog.generic(device)) << device;
}

// The installed file ends with the generic entry; its reset asks first.
TEST(DeviceFile, TheInstalledFileEndsWithTheGenericScpiInstrument)
{
    DEVICE_TABLE table;
    std::string message;
    // KORVEX_SOURCE_DIR points the test at the file that ships in the source tree's data folder.
    ASSERT_TRUE(load_device_file(KORVEX_SOURCE_DIR "/data/korvex.xml", table, message)) << message;
    const DEVICE_ENTRY &last = table.entries().back();
    EXPECT_EQ(last.key, "Generic SCPI instrument");
    EXPECT_TRUE(last.generic);
    EXPECT_FALSE(last.action(BUILTIN_ACTION::PROGRAM).defined());
    std::map<std::string, const USER_ACTION_ENTRY *> actions;
    for (const USER_ACTION_ENTRY &action : last.user_actions)
        actions[action.name] = &action;
    ASSERT_TRUE(actions.count("Errors") && actions.count("Reset") && actions.count("Clear"));
    EXPECT_EQ(actions["Errors"]->strings, std::vector<std::string>{"SYST:ERR?"});
    EXPECT_EQ(actions["Clear"]->strings, std::vector<std::string>{"*CLS"});
    EXPECT_EQ(actions["Reset"]->strings, std::vector<std::string>{"*RST"});
    EXPECT_FALSE(actions["Reset"]->confirm.empty());
    // Every entry before the last is checked, so the generic entry is the only one and it comes
    // last.
    for (int device = 0; device + 1 < table.size(); ++device)
        EXPECT_FALSE(table.at(device)->generic) << table.at(device)->key;
}

TEST(DeviceFile, LoadsFromDiskAndReportsAMissingFile)
{
    DEVICE_TABLE table;
    std::string message;
    EXPECT_TRUE(load_device_file(KORVEX_SOURCE_DIR "/data/korvex.xml", table, message)) << message;
    EXPECT_NE(table.find("KVX-100"), nullptr);

    std::string missing = KORVEX_TEST_DATA "/app/no_such_file.xml";
    EXPECT_FALSE(load_device_file(missing, table, message));
    // The system's error text follows the path, and the table from the load before this one is
    // emptied.
    EXPECT_EQ(message, "Couldn't load " + missing + ": No such file or directory\n");
    EXPECT_TRUE(table.empty());

    std::string malformed = KORVEX_TEST_DATA "/app/malformed.xml";
    EXPECT_FALSE(load_device_file(malformed, table, message));
    // A rule error in a file on disk names the file's path and line, as text parsing does.
    EXPECT_EQ(message, malformed + " 4: String has no value attribute");
}

TEST(DeviceFile, PathJoinsFolderAndNameWithin259Bytes)
{
    // Joins folder and name as given, with no separator added.
    EXPECT_EQ(device_file_path("/etc/korvex/", "korvex.xml"), "/etc/korvex/korvex.xml");
    // A 300-byte folder is cut so the whole path is 259 bytes.
    EXPECT_EQ(device_file_path(std::string(300, 'f'), "x.xml").size(), 259u);
}

} // namespace
