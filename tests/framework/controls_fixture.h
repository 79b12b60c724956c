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

    // Points the CORE's sampled mouse at (x, y) of the client area, which is also the surface's
    // coordinate space here, with the left button up or down. The offscreen platform's cursor
    // never moves, so the main window is moved under it instead. False when the platform does
    // not play along (the test then skips what needs the mouse).
    bool point_mouse_at(int x, int y, bool left_down = false) {
        if (OSW::window_handle() == nullptr) {
            OSW::create_window(0);
            OSW::show_window();
            OSW::pump();
        }
        left_button = left_down;
        core->set_key_state([this](int key) { return key == OSW::VK_LBUTTON && left_button; });
        char text[OSW::PLACEMENT_TEXT_SIZE];
        OSW::get_placement(text);
        // The placement's corner and the client area's differ by the frame; step until it fits.
        const OSW::AREA client = OSW::client_area();
        int left = client.left;
        int top = client.top;
        for (int attempt = 0; attempt < 4; ++attempt) {
            core->update_mouse();
            if (core->mouse().x == x && core->mouse().y == y) {
                return core->mouse().left == left_down;
            }
            left += core->mouse().x - x;
            top += core->mouse().y - y;
            OSW::set_placement(text, client.width, client.height, left, top);
            OSW::pump();
        }
        return false;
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

    bool left_button = false;
    BV::CORE *core = nullptr;
    PANE *surface = nullptr;
    BV::FONT font;
    BV::FONT small_font;
};
