/*
 * Checks the two stores filled by register_settings: the global settings store named "BV" and the
 * unnamed option store. GLOBAL_KEYS and OPTION_KEYS list every expected entry in registration
 * order with its kind and default text, and expect_keys compares a store against a table position
 * by position. The tests share the process-wide stores and bound structs, so each relies on what
 * the tests before it left behind. One test saves the global store to an ini file in a temporary
 * folder and loads it back; the last one parses a command line into the option store.
 */
#include "util/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// label is checked against the entry's description only when it is not null.
struct KEY {
    const char *name;
    KV_KIND kind;
    const char *text;
    const char *label;
};

// The order here must match registration order: expect_keys compares by index, and the saved file
// is read line by line in this order. KV_COLOR texts read RGB(r,g,b), while the bound variable
// holds 0xFFRRGGBB. For example, RGB(235,245,255) becomes 0xFFEBF5FF.
const KEY GLOBAL_KEYS[] = {
    {"window_placement", KV_STRING, "0x0, 1, (-1,-1), (-1,-1), (345,353,1167,981)", nullptr},
    {"save_directory", KV_STRING, "?", nullptr},
    {"load_directory", KV_STRING, "?", nullptr},
    {"export_directory", KV_STRING, "?", nullptr},
    {"max_FPS", KV_DBL, "20", nullptr},
    {"debug_mode", KV_BOOL, "False", nullptr},
    {"delete_attrs", KV_BOOL, "False", nullptr},
    {"show_FPS", KV_BOOL, "False", nullptr},
    {"user_connect_port", KV_STRING, "", nullptr},
    {"user_disconnect_port", KV_STRING, "", nullptr},
    {"last_connect_baud", KV_NUM, "115200", nullptr},
    {"last_connect_port", KV_STRING, "", nullptr},
    {"term_last_input_line", KV_STRING, "*IDN?", nullptr},
    {"COLOR_WINDOW_BKGND", KV_COLOR, "RGB(255,255,255)", "Window background"},
    {"COLOR_OBJECT_BKGND", KV_COLOR, "RGB(235,245,255)", "Object background"},
    {"COLOR_ALERT_TEXT", KV_COLOR, "RGB(255,0,0)", "Alert text"},
    {"COLOR_STATUS_TEXT", KV_COLOR, "RGB(100,100,100)", "Light status text"},
    {"COLOR_DARK_STATUS_TEXT", KV_COLOR, "RGB(60,60,60)", "Dark status text"},
    {"COLOR_HELP_TEXT", KV_COLOR, "RGB(120,120,120)", "Light help text"},
    {"COLOR_DARK_HELP_TEXT", KV_COLOR, "RGB(80,80,80)", "Dark help text"},
    {"COLOR_NOTICE_TEXT", KV_COLOR, "RGB(255,0,255)", "Notice text"},
    {"COLOR_STATUS_LINE_BORDER", KV_COLOR, "RGB(160,160,160)", "Status line border"},
    {"COLOR_STATUS_LINE_BKGND", KV_COLOR, "RGB(240,240,240)", "Status line background"},
    {"view_borders", KV_STRING, "h0=0.54130 v0=0.45536 h0=0.65896 v1=0.79408 h0=0.50000",
     nullptr},
    {"reconnect", KV_BOOL, "False", nullptr},
    {"console_lines", KV_NUM, "349", nullptr},
    {"console_timestamps", KV_BOOL, "False", nullptr},
    {"COLOR_TRACE_1", KV_COLOR, "RGB(0,0,255)", "Trace 1"},
    {"COLOR_TRACE_2", KV_COLOR, "RGB(255,0,255)", "Trace 2"},
    {"COLOR_TRACE_3", KV_COLOR, "RGB(16,130,16)", "Trace 3"},
    {"COLOR_TRACE_4", KV_COLOR, "RGB(255,0,0)", "Trace 4"},
    {"COLOR_TRACE_5", KV_COLOR, "RGB(0,192,255)", "Trace 5"},
    {"COLOR_TRACE_6", KV_COLOR, "RGB(187,131,0)", "Trace 6"},
    {"COLOR_TRACE_7", KV_COLOR, "RGB(0,200,0)", "Trace 7"},
    {"COLOR_TRACE_8", KV_COLOR, "RGB(168,23,186)", "Trace 8"},
    {"COLOR_TRACE_9", KV_COLOR, "RGB(27,146,171)", "Trace 9"},
    {"COLOR_TRACE_BKGND", KV_COLOR, "RGB(255,255,255)", "Trace background"},
    {"COLOR_GRAPH_PEN", KV_COLOR, "RGB(0,0,0)", "Graph lines"},
    {"COLOR_GRAPH_LIGHT_TEXT", KV_COLOR, "RGB(118,156,187)", "Graph light text"},
    {"COLOR_SPOT_CURSOR", KV_COLOR, "RGB(255,0,0)", "Spot cursor"},
    {"COLOR_DARK_TEXT", KV_COLOR, "RGB(0,0,0)", "Dark text"},
    {"COLOR_LIGHT_TEXT", KV_COLOR, "RGB(255,255,255)", "Light text"},
    {"COLOR_LABEL_TEXT", KV_COLOR, "RGB(0,255,255)", "Label text"},
};

// The option store's entries, which are the names accepted on the program's command line.
const KEY OPTION_KEYS[] = {
    {"dev", KV_BOOL, "False", nullptr},
    {"IP", KV_STRING, "", nullptr},
    {"UART", KV_STRING, "", nullptr},
    {"baud", KV_STRING, "115200,921600,57600", nullptr},
    {"xmlpath", KV_STRING, "", nullptr},
    {"xmlfile", KV_STRING, "", nullptr},
    {"watch", KV_STRING, "", nullptr},
    {"recon", KV_STRING, "", nullptr},
    {"latency_ms", KV_NUM, "1", nullptr},
    {"file", KV_STRING, "", nullptr},
    {"ftag", KV_STRING, "", nullptr},
    {"ports", KV_STRING, "", nullptr},
    {"reconnect", KV_BOOL, "False", nullptr},
    {"raw", KV_BOOL, "False", nullptr},
    {"eol", KV_STRING, "", nullptr},
    {"lines", KV_STRING, "", nullptr},
    {"timestamps", KV_BOOL, "False", nullptr},
    {"logtime", KV_BOOL, "False", nullptr},
    {"logsent", KV_BOOL, "False", nullptr},
    {"line", KV_STRING, "", nullptr},
    {"flow", KV_STRING, "", nullptr},
};

template <size_t N>
void expect_keys(KVSTORE<KVAL> &store, const KEY (&keys)[N])
{
    // ASSERT_EQ returns from this helper only, so a count mismatch skips the per-index loop that
    // would otherwise read past the table.
    ASSERT_EQ(store.count(), static_cast<int>(N));
    for (size_t i = 0; i < N; ++i) {
        KVAL *entry = store.at(static_cast<int>(i));
        EXPECT_STREQ(entry->name(), keys[i].name);
        EXPECT_EQ(entry->kind(), keys[i].kind) << keys[i].name;
        EXPECT_STREQ(entry->text(), keys[i].text) << keys[i].name;
        EXPECT_NE(entry->variable(), nullptr) << keys[i].name;
        if (keys[i].label != nullptr) {
            EXPECT_STREQ(entry->description(), keys[i].label) << keys[i].name;
        }
        // Every string entry is expected to have the same fixed capacity, KV_STRING_SIZE.
        if (entry->kind() == KV_STRING) {
            EXPECT_EQ(entry->capacity(), KV_STRING_SIZE) << keys[i].name;
        }
    }
}

// The tests below run in this order and only the last one changes values.
TEST(Settings, EveryKeyIsRegisteredInOrderWithItsDefault)
{
    register_settings();
    // The second call must leave the counts unchanged, which expect_keys then checks.
    register_settings();  // a second call registers nothing again
    EXPECT_STREQ(global_store().name(), "BV");
    EXPECT_STREQ(option_store().name(), "");
    expect_keys(global_store(), GLOBAL_KEYS);
    expect_keys(option_store(), OPTION_KEYS);
}

TEST(Settings, BoundVariablesHoldTheDefaults)
{
    const GLOBAL_SETTINGS &s = global_settings();
    EXPECT_EQ(s.max_FPS, 20.0);
    EXPECT_EQ(s.last_connect_baud, 115200);
    EXPECT_STREQ(s.term_last_input_line, "*IDN?");
    EXPECT_STREQ(s.save_directory, "?");
    // RGB(235,245,255) turns into alpha 0xFF followed by 0xEB, 0xF5 and 0xFF. Likewise
    // RGB(16,130,16) below becomes 0xFF108210.
    EXPECT_EQ(s.COLOR_OBJECT_BKGND, 0xFFEBF5FFu);
    EXPECT_EQ(s.COLOR_STATUS_LINE_BKGND, 0xFFF0F0F0u);
    EXPECT_EQ(s.COLOR_TRACE_3, 0xFF108210u);
    EXPECT_EQ(s.COLOR_LABEL_TEXT, 0xFF00FFFFu);
    const PROGRAM_OPTIONS &o = program_options();
    EXPECT_FALSE(o.dev);
    EXPECT_STREQ(o.baud, "115200,921600,57600");
    EXPECT_EQ(o.latency_ms, 1);
    EXPECT_STREQ(o.ports, "");
}

TEST(Settings, SavedFileListsTheKeysInRegistrationOrder)
{
    fs::path folder = fs::temp_directory_path() / ("settings_test_" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The prefix ends in '/', so save and load build the path "<folder>/Korvex_globals.ini" from
    // it, as the ifstream below expects.
    std::string prefix = folder.string() + "/";

    GLOBAL_SETTINGS &s = global_settings();
    s.max_FPS = 1000;
    std::snprintf(s.user_connect_port, sizeof s.user_connect_port, "ttyUSB0");
    s.COLOR_ALERT_TEXT = 0xFF102030;
    // capture is called after the bound variables change and before save. The reload below shows
    // that the file then holds the changed values.
    global_store().capture();
    ASSERT_TRUE(global_store().save(prefix.c_str(), "Korvex", GLOBAL_SETTINGS_FILE));

    std::ifstream in(folder / "Korvex_globals.ini");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "[BV]");
    for (const KEY &key : GLOBAL_KEYS) {
        std::getline(in, line);
        // Each entry line starts with the quoted key name followed by a space.
        EXPECT_EQ(line.substr(0, line.find(' ')), std::string("\"").append(key.name).append("\""));
    }
    std::getline(in, line);
    EXPECT_EQ(line, "[/BV]");

    // Reading it back into the defaults restores the saved values.
    s.max_FPS = 20;
    s.user_connect_port[0] = 0;
    ASSERT_TRUE(global_store().load(prefix.c_str(), "Korvex", GLOBAL_SETTINGS_FILE, 0));
    EXPECT_EQ(s.max_FPS, 1000.0);
    EXPECT_STREQ(s.user_connect_port, "ttyUSB0");
    EXPECT_EQ(s.COLOR_ALERT_TEXT, 0xFF102030u);
    fs::remove_all(folder);
}

TEST(Settings, TheProgramsCommandLineFillsTheOptions)
{
    // argc of 4 counts "korvex". The value of "/ports:" may itself start with '/', because only
    // the first ':' separates it from the name.
    const char *argv[] = {"korvex", "-IP=192.168.1.20:5025", "-dev", "/ports:/tmp/a,/tmp/b"};
    EXPECT_TRUE(option_store().parse_args(4, argv, nullptr, 0, 0, WILDCARDS::OFF));
    EXPECT_STREQ(program_options().IP, "192.168.1.20:5025");
    EXPECT_TRUE(program_options().dev);
    EXPECT_STREQ(program_options().ports, "/tmp/a,/tmp/b");
}

}  // namespace
