// Keys sent at full speed to the real window under Xvfb: each key message keeps the modifiers
// of its own key event, whatever the keyboard holds by the time the framework takes the event
// from the queue. The test holds the queue back on purpose: it sends the keys, waits until the
// X server has them (and, where it matters, until a modifier has changed since), and only then
// lets the framework pump.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "framework/BV_controls.h"
#include "framework/BV_core.h"
#include "tests/support/child_program.h"
#include "window/font.h"

namespace {

using CLOCK = std::chrono::steady_clock;

// The characters that reach the instrument itself, with their modifiers.
struct TYPED {
    int key;
    int alt, ctrl, shift;
};

class KEY_INSTRUMENT : public BV::INSTRUMENT {
public:
    KEY_INSTRUMENT() : CONTROL("Keys")
    {
        font.set("Arial", BV::FONT::BOLD, 12);
        line.set_font(&font);
        line.set_capacity(64, 4);
        add_child(&line);
    }
    ~KEY_INSTRUMENT() override { remove_child(&line); }

    void on_draw() override { line.draw(&instrument_pane, 10, 10, 300, INT_MAX); }
    bool on_char(MSG &msg) override
    {
        typed.push_back({msg.key, msg.alt, msg.ctrl, msg.shift});
        return true;
    }

    BV::FONT font;
    BV::INPUT_LINE line;
    std::vector<TYPED> typed;
};

bool modifier_held()
{
    return OSW::key_down(OSW::VK_CONTROL) || OSW::key_down(OSW::VK_MENU) || OSW::key_down(OSW::VK_SHIFT);
}

bool wait_until(const std::function<bool()> &condition, int timeout_ms = 20000)
{
    const auto end = CLOCK::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (CLOCK::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class KeyModifiers : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/korvex_keys_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home() = folder;
        setenv("HOME", folder, 1);
        setenv("XDG_CONFIG_HOME", (home() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home() + "/data").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(home(), ignored);
    }
    static std::string &home()
    {
        static std::string folder;
        return folder;
    }

    void SetUp() override
    {
        core = std::make_unique<BV::CORE>();
        ASSERT_TRUE(core->startup(nullptr, 52, "Quendris", "Korvex", "1.41", 0));
        instrument = new KEY_INSTRUMENT;
        ASSERT_TRUE(core->attach(instrument));
        core->set_focus(&instrument->line);
        std::string found;
        const std::string pid = std::to_string(getpid());
        ASSERT_TRUE(wait_until([&] {
            run_program({"xdotool", "search", "--onlyvisible", "--pid", pid}, 10000, &found);
            return !found.empty();
        }));
        window = found.substr(0, found.find('\n'));
        ASSERT_EQ(run_program({"xdotool", "windowfocus", "--sync", window}), 0);
        ASSERT_TRUE(wait_until([&] {
            core->poll();
            return OSW::window_active();
        }));
        // A frame marks the focused field as such; until then it takes no keys.
        core->redraw_all();
    }

    void TearDown() override
    {
        release_keys();
        if (core != nullptr && core->running()) {
            core->request_close(false);
            while (core->poll()) {
            }
        }
        core.reset();
    }

    // Pumps until the condition holds (false after a generous deadline).
    bool pump_until(const std::function<bool()> &condition)
    {
        return wait_until([&] {
            core->poll();
            core->redraw_all();
            return condition();
        });
    }

    // Sends the keys and keeps the sender alive, so that a key it leaves pressed stays pressed
    // (the X server may release the keys of a test client when it disconnects).
    void send_and_hold(std::vector<std::string> keys)
    {
        std::vector<std::string> arguments = {"xdotool", "key", "--delay", "0"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        arguments.insert(arguments.end(), {"sleep", "600"});
        holder = start_program(arguments);
        ASSERT_GT(holder, 0);
    }

    void release_keys()
    {
        if (holder <= 0)
            return;
        // Whether a disconnect releases them depends on where the focus is: release by hand.
        run_program({"xdotool", "keyup", "Control_L", "Shift_L", "Alt_L"});
        stop_program(holder);
        holder = -1;
        EXPECT_TRUE(wait_until([] { return !modifier_held(); }));
    }

    std::unique_ptr<BV::CORE> core;
    KEY_INSTRUMENT *instrument = nullptr;  // owned by the CORE
    std::string window;
    pid_t holder = -1;
};

TEST_F(KeyModifiers, AKeyTypedJustBeforeCtrlWentDownIsPlainTyping)
{
    send_and_hold({"a", "x", "keydown", "Control_L"});
    // Ctrl is down now, and the a and x typed before it still wait in the queue: read as
    // Ctrl+A and Ctrl+X they would select the empty field and cut nothing.
    ASSERT_TRUE(wait_until([] { return OSW::key_down(OSW::VK_CONTROL); }));
    ASSERT_TRUE(pump_until([&] { return std::string(instrument->line.text_buffer()).size() >= 2; }));
    EXPECT_STREQ(instrument->line.text_buffer(), "ax");
}

TEST_F(KeyModifiers, ControlAndAltCombinationsReleasedBeforeTheQueueIsReadStayCombinations)
{
    instrument->line.set_text("abc");
    ASSERT_EQ(run_program({"xdotool", "key", "--delay", "0", "ctrl+x", "alt+n", "ctrl+d"}), 0);
    ASSERT_TRUE(wait_until([] { return !modifier_held(); }));
    // Ctrl+X cuts the field; Alt+N and Ctrl+D reach the instrument, which the field passes on.
    ASSERT_TRUE(pump_until([&] { return instrument->typed.size() >= 2; }));
    EXPECT_STREQ(instrument->line.text_buffer(), "");
    EXPECT_EQ(core->status_line().status_text(), "Text cut to clipboard");
    ASSERT_EQ(instrument->typed.size(), 2u);
    EXPECT_EQ(instrument->typed[0].key, 'N');
    EXPECT_EQ(instrument->typed[0].alt, 1);
    EXPECT_EQ(instrument->typed[0].ctrl, 0);
    EXPECT_EQ(instrument->typed[1].key, 'D');
    EXPECT_EQ(instrument->typed[1].alt, 0);
    EXPECT_EQ(instrument->typed[1].ctrl, 1);
}

TEST_F(KeyModifiers, ShiftHeldForOneKeyOnlyMarksThatKey)
{
    core->set_focus(nullptr);  // the characters go to the instrument, which keeps their flags
    send_and_hold({"shift+q", "w", "keydown", "Shift_L"});
    ASSERT_TRUE(wait_until([] { return OSW::key_down(OSW::VK_SHIFT); }));
    ASSERT_TRUE(pump_until([&] { return instrument->typed.size() >= 2; }));
    ASSERT_EQ(instrument->typed.size(), 2u);
    EXPECT_EQ(instrument->typed[0].key, 'Q');
    EXPECT_EQ(instrument->typed[0].shift, 1);
    EXPECT_EQ(instrument->typed[1].key, 'w');
    EXPECT_EQ(instrument->typed[1].shift, 0);
}

}  // namespace
