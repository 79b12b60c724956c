// What the control tests share: a CORE without a window (so nothing is hovered unless a test
// forces it), a 400 x 300 surface, the program's bold Arial, and input delivered the way the
// framework delivers it: through the control's handle(), which routes mouse messages into the
// control's input pane recorded by its last draw.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "framework/BV_core.h"
#include "window/gdifx.h"

class ControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OSW::start(nullptr, "controls_test", true, nullptr, nullptr); }

    void SetUp() override {
        core = new BV::CORE;
        surface = new_window_pane(400, 300);
        font.set("Arial", 1, 12);
        small_font.set("Arial", 1, 9);
    }
    void TearDown() override {
        free_pane(surface);
        delete core;
    }

    // The plain 0xAARRGGBB value of a logical pixel of the surface.
    uint32_t pixel(int x, int y) const {
        const WINDOW *w = surface->window;
        return read_pixel(w, static_cast<int>(std::lround(x * w->scale)), static_cast<int>(std::lround(y * w->scale)));
    }

    static bool send_mouse(BV::CONTROL &control, int32_t kind, int x, int y, int32_t wheel = 0) {
        MSG msg(kind);
        msg.x = x;
        msg.y = y;
        msg.user = wheel;
        return control.handle(msg);
    }
    static bool click(BV::CONTROL &control, int x, int y) { return send_mouse(control, MSG_L_CLICK, x, y); }
    static bool release(BV::CONTROL &control, int x, int y) { return send_mouse(control, MSG_L_RELEASE, x, y); }
    static bool send_char(BV::CONTROL &control, int key, bool ctrl = false, bool alt = false) {
        MSG msg(MSG_CHAR);
        msg.key = key;
        msg.ctrl = ctrl;
        msg.alt = alt;
        return control.handle(msg);
    }
    static bool send_vk(BV::CONTROL &control, int key, bool ctrl = false) {
        MSG msg(MSG_VK);
        msg.key = key;
        msg.ctrl = ctrl;
        return control.handle(msg);
    }

    BV::CORE *core = nullptr;
    PANE *surface = nullptr;
    BV::FONT font;
    BV::FONT small_font;
};
