// A started CORE on Qt's offscreen platform for the framework's tests: its own configuration
// and data folders, key states and the Yes/No answer set by the test, and a clock the test
// steps by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "framework/BV_core.h"
#include "util/error_box.h"
#include "util/settings.h"

namespace framework_test {

// USTIMER on a counter the test advances (nanoseconds, from the real clock at construction).
class STEPPED_TIMER : public USTIMER {
public:
    STEPPED_TIMER() { USTIMER::read_counter(origin_); }
    void advance_us(int64_t microseconds) { offset_ns_ += microseconds * 1000; }

protected:
    bool read_counter(int64_t &counter) override
    {
        counter = origin_ + offset_ns_;
        return true;
    }

private:
    int64_t origin_ = 0;
    int64_t offset_ns_ = 0;
};

// A control that records what reached its hooks and takes what it is told to take.
class PROBE : public BV::CONTROL {
public:
    explicit PROBE(const char *name) : CONTROL(name) {}

    bool on_l_click(MSG &) override { ++l_clicks; return takes_clicks; }
    bool on_char(MSG &msg) override { last_char = msg.key; return takes_chars; }
    bool on_wheel(MSG &) override { ++wheels; return takes_wheel; }
    bool on_wheel_at(MSG &, int x, int y) override { wheel_at_x = x; wheel_at_y = y; ++wheels_at; return true; }
    bool on_unhandled(MSG &msg, int, int) override { last_unhandled = msg.kind; return false; }
    void on_focus_changed(MSG &msg, CONTROL *old_focus, CONTROL *new_focus) override
    {
        ++focus_changes;
        focus_message_kind = msg.kind;
        last_old = old_focus;
        last_new = new_focus;
    }

    bool takes_clicks = false;
    bool takes_chars = false;
    bool takes_wheel = false;
    int l_clicks = 0;
    int last_char = 0;
    int wheels = 0;
    int wheels_at = 0;
    int wheel_at_x = -1;
    int wheel_at_y = -1;
    int last_unhandled = -1;
    int focus_changes = 0;
    int focus_message_kind = -1;
    CONTROL *last_old = nullptr;
    CONTROL *last_new = nullptr;
};

// An instrument that counts what the CORE asks of it; a frame can cost time on the stepped
// clock.
class TEST_INSTRUMENT : public BV::INSTRUMENT {
public:
    explicit TEST_INSTRUMENT(const char *name = "Test", bool *destroyed = nullptr)
        : CONTROL(name), destroyed_(destroyed)
    {
    }
    ~TEST_INSTRUMENT() override
    {
        if (destroyed_ != nullptr)
            *destroyed_ = true;
    }

    bool on_open() override { ++opens; return open_result; }
    void on_close() override { ++closes; }
    bool on_may_close(bool) override { return may_close_result; }
    void on_layout() override { ++layouts; }
    void on_draw() override
    {
        ++frames;
        if (timer != nullptr)
            timer->advance_us(frame_cost_us);
        if (draw)
            draw();
    }
    intptr_t on_window_message(OSW::WINDOW_HANDLE, uint32_t message, uintptr_t wparam, intptr_t) override
    {
        last_window_message = message;
        last_wparam = wparam;
        return 0;
    }

    bool open_result = true;
    bool may_close_result = true;
    int opens = 0;
    int closes = 0;
    int layouts = 0;
    int frames = 0;
    uint32_t last_window_message = 0;
    uintptr_t last_wparam = 0;
    STEPPED_TIMER *timer = nullptr;
    int64_t frame_cost_us = 0;
    std::function<void()> draw;

private:
    bool *destroyed_;
};

class CoreTest : public testing::Test {
protected:
    // Each suite runs in a home folder of its own, removed afterwards.
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/korvex_framework_XXXXXX";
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

    void SetUp() override { make_core(); }

    void TearDown() override
    {
        end_core();
        set_error_box_handler(nullptr);
    }

    void make_core()
    {
        core = std::make_unique<BV::CORE>();
        core->set_key_state([this](int key) { return keys.count(key) != 0; });
        core->set_message_key_state([this](int key) { return keys.count(key) != 0; });
        core->set_question([this](const char *caption, const char *text, bool yes_is_default) {
            question_caption = caption;
            question_text = text;
            question_default_yes = yes_is_default;
            return answer_yes;
        });
        core->set_timer(&timer);
    }

    bool start(uint32_t flags = 0)
    {
        testing::internal::CaptureStdout();
        bool started = core->startup(nullptr, 52, "Quendris", "Korvex", "1.41", flags);
        startup_output = testing::internal::GetCapturedStdout();
        // The window layer installs its own box; the tests read what would have been shown.
        set_error_box_handler([](const char *caption, const char *text) {
            boxes().push_back(std::string(caption) + ": " + text);
        });
        return started;
    }

    // Closes through the main loop's path: the close request, then poll until it ends.
    void end_core()
    {
        if (core == nullptr)
            return;
        testing::internal::CaptureStdout();
        if (core->running()) {
            if (!core->close_requested())
                core->request_close(false);
            for (int turn = 0; turn < 100 && core->poll(); ++turn) {
            }
        }
        core.reset();
        shutdown_output = testing::internal::GetCapturedStdout();
    }

    std::string settings_path() const
    {
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quendris/Korvex/Korvex_globals.ini";
    }

    static std::vector<std::string> &boxes()
    {
        static std::vector<std::string> list;
        return list;
    }

    std::unique_ptr<BV::CORE> core;
    std::set<int> keys;
    STEPPED_TIMER timer;
    bool answer_yes = false;
    std::string question_caption;
    std::string question_text;
    bool question_default_yes = true;
    std::string startup_output;
    std::string shutdown_output;
};

}  // namespace framework_test
