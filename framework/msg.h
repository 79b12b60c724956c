// MSG: one framework message record, and the process-wide counter that numbers records.
// Records are plain values: queues copy them, and any thread may make one.
#pragma once

#include <cstddef>
#include <cstdint>

enum MSG_KIND : int32_t {
    MSG_NONE = 0,
    MSG_APP_CMD = 1,
    MSG_SYS_CMD = 2,
    MSG_L_CLICK = 3,
    MSG_L_RELEASE = 4,
    MSG_M_CLICK = 5,
    MSG_M_RELEASE = 6,
    MSG_R_CLICK = 7,
    MSG_R_RELEASE = 8,
    MSG_WHEEL = 9,
    MSG_CHAR = 10,
    MSG_VK = 11,
};

// The next value of the process-wide message counter (atomic; unique and increasing across
// all queues and threads).
int64_t next_message_number();

struct PANE;

struct MSG {
    int64_t serial = 0;  // creation number
    int32_t kind = MSG_NONE;
    int32_t cmd = 0;
    int32_t user = 0;  // command argument, or the wheel delta
    void *user_ptr = nullptr;
    int32_t repeat = 0;  // before push: merge request; once queued: merge count
    int64_t sequence = 0;  // given when queued
    int64_t time_us = 0;  // system time of queuing, microseconds since 1601
    int32_t key = 0;  // character code (MSG_CHAR) or virtual-key code (MSG_VK)
    int32_t x = 0;
    int32_t y = 0;
    uint8_t alt = 0;
    uint8_t ctrl = 0;
    uint8_t shift = 0;

    // A fresh empty record: all zero, serial from the counter.
    MSG() : serial(next_message_number()) {}
    explicit MSG(int32_t message_kind) : serial(next_message_number()), kind(message_kind) {}

    void make_empty() { *this = MSG(); }

    bool is_input() const { return kind >= MSG_L_CLICK && kind <= MSG_VK; }
    bool is_mouse() const { return kind >= MSG_L_CLICK && kind <= MSG_WHEEL; }
    bool is_char(int32_t character) const { return kind == MSG_CHAR && key == character; }
    bool is_vk(int32_t virtual_key) const { return kind == MSG_VK && key == virtual_key; }
    bool is_app_cmd(int32_t command) const { return kind == MSG_APP_CMD && cmd == command; }
    bool is_sys_cmd(int32_t command) const { return kind == MSG_SYS_CMD && cmd == command; }

    // A message of the given mouse kind inside the pane's rectangle (inclusive) while the main
    // window is active; pane_x, pane_y receive the position relative to its top-left corner.
    bool mouse_in_pane(int32_t mouse_kind, const PANE &area, int &pane_x, int &pane_y) const;

    // The one-line description used by the queue's failure report, newline included.
    // Returns buffer; at most size - 1 characters.
    char *describe(char *buffer, size_t size) const;
};
