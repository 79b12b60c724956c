// BV::MSG_QUEUE: a locked ring of message records. Every operation takes the queue's own lock,
// so any thread may push; copy_to takes this queue's lock before the other's, and no other
// operation holds two queue locks. A queue of capacity n holds at most n - 1 messages.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/msg.h"

namespace BV {

class MSG_QUEUE {
public:
    static constexpr int DEFAULT_CAPACITY = 32;

    explicit MSG_QUEUE(int capacity = DEFAULT_CAPACITY);
    virtual ~MSG_QUEUE() = default;
    MSG_QUEUE(const MSG_QUEUE &) = delete;
    MSG_QUEUE &operator=(const MSG_QUEUE &) = delete;

    virtual int count();
    virtual void clear();
    // Pushes every queued message, oldest first, into the other queue; false at the first
    // message the other queue rejects.
    virtual bool copy_to(MSG_QUEUE &other);
    virtual bool push_input(int32_t kind, int x, int y, bool alt, bool ctrl, bool shift, int32_t user);
    // Queues a copy of the record (merging it into an identical pending command when its repeat
    // field asks for it). A full queue prints "push() failed: " and the record's log line and
    // returns false; the message is lost.
    virtual bool push(const MSG &record);
    virtual bool push_char(int32_t key, bool alt, bool ctrl, bool shift);
    virtual bool push_vk(int32_t key, bool alt, bool ctrl, bool shift);
    // platform_message is one of the window layer's button or wheel message numbers; any other
    // number pushes nothing and gives false.
    virtual bool push_mouse(uint32_t platform_message, int x, int y, bool alt, bool ctrl, bool shift, int32_t user);
    virtual bool push_app_cmd(int32_t cmd, bool merge, void *user_ptr, int32_t user);
    virtual bool push_sys_cmd(int32_t cmd, bool merge, void *user_ptr, int32_t user);
    // Takes the oldest message only when it was made before the record (smaller serial); the
    // record keeps its own serial, so a consumer never sees messages made after it started.
    virtual bool pop(MSG &record);

    int capacity() const { return static_cast<int>(slots_.size()); }

private:
    bool push_command(int32_t kind, int32_t cmd, bool merge, void *user_ptr, int32_t user);
    bool push_key(int32_t kind, int32_t key, bool alt, bool ctrl, bool shift);
    int advance(int index) const { return (index + 1) % capacity(); }

    std::recursive_mutex lock_;
    std::vector<MSG> slots_;
    int write_ = 0;
    int read_ = 0;
};

}  // namespace BV
