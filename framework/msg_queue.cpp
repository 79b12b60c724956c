/*
 * Implements the locked ring: every push helper builds a MSG record and hands it to push, which
 * either merges it into a matching pending command or copies it into the slot at write_. pop hands
 * the oldest slot back into the consumer's own record. read_ == write_ means empty, and one slot
 * always stays unused, so advance(write_) == read_ means full.
 */
#include "framework/msg_queue.h"

#include <cstdio>

#include "util/timeutil.h"
#include "window/osw_messages.h"

namespace BV {

// At least two slots, since one always stays empty; a capacity of 1 or less becomes 2.
MSG_QUEUE::MSG_QUEUE(int capacity) : slots_(static_cast<size_t>(capacity < 2 ? 2 : capacity)) {}

int MSG_QUEUE::count()
{
    std::lock_guard guard(lock_);
    int queued = write_ - read_;
    // write_ may have wrapped behind read_: capacity 32, read_ 30 and write_ 2 give -28 + 32 = 4.
    return queued < 0 ? queued + capacity() : queued;
}

void MSG_QUEUE::clear()
{
    std::lock_guard guard(lock_);
    // Emptying only moves the read index; slot contents stay until they are overwritten.
    read_ = write_;
}

bool MSG_QUEUE::copy_to(MSG_QUEUE &other)
{
    std::lock_guard guard(lock_);
    // The lock is recursive, so other.push below can take other.lock_ again while it is held here.
    std::lock_guard other_guard(other.lock_);
    for (int index = read_; index != write_; index = advance(index))
        if (!other.push(slots_[static_cast<size_t>(index)]))
            return false;
    return true;
}

bool MSG_QUEUE::push_input(int32_t kind, int x, int y, bool alt, bool ctrl, bool shift, int32_t user)
{
    MSG record(kind);
    record.x = x;
    record.y = y;
    record.alt = alt;
    record.ctrl = ctrl;
    record.shift = shift;
    record.user = user;
    return push(record);
}

bool MSG_QUEUE::push(const MSG &record)
{
    {
        std::lock_guard guard(lock_);
        // Merging: a pending record with the same kind, cmd and user (user_ptr is not compared)
        // absorbs this one by counting it in its repeat field, and nothing new is queued.
        if (record.repeat != 0) {
            for (int index = read_; index != write_; index = advance(index)) {
                MSG &queued = slots_[static_cast<size_t>(index)];
                if (queued.kind == record.kind && queued.cmd == record.cmd && queued.user == record.user) {
                    ++queued.repeat;
                    return true;
                }
            }
        }
        if (advance(write_) != read_) {
            MSG &slot = slots_[static_cast<size_t>(write_)];
            slot = record;
            // Time and sequence are stamped at queuing; sequence comes from the same counter as
            // serial, so it exceeds the serial of any record constructed before this push.
            slot.time_us = system_time_us();
            slot.sequence = next_message_number();
            write_ = advance(write_);
            return true;
        }
    }
    // Reached only when the ring is full; the report is printed after the lock is released.
    char line[512];
    std::printf("push() failed: %s", record.describe(line, sizeof line));
    return false;
}

bool MSG_QUEUE::push_char(int32_t key, bool alt, bool ctrl, bool shift)
{
    return push_key(MSG_CHAR, key, alt, ctrl, shift);
}

bool MSG_QUEUE::push_vk(int32_t key, bool alt, bool ctrl, bool shift)
{
    return push_key(MSG_VK, key, alt, ctrl, shift);
}

bool MSG_QUEUE::push_key(int32_t kind, int32_t key, bool alt, bool ctrl, bool shift)
{
    MSG record(kind);
    record.key = key;
    record.alt = alt;
    record.ctrl = ctrl;
    record.shift = shift;
    return push(record);
}

static int32_t mouse_kind(uint32_t platform_message)
{
    switch (platform_message) {
    case OSW::WM_LBUTTONDOWN: return MSG_L_CLICK;
    case OSW::WM_LBUTTONUP: return MSG_L_RELEASE;
    case OSW::WM_RBUTTONDOWN: return MSG_R_CLICK;
    case OSW::WM_RBUTTONUP: return MSG_R_RELEASE;
    case OSW::WM_MBUTTONDOWN: return MSG_M_CLICK;
    case OSW::WM_MBUTTONUP: return MSG_M_RELEASE;
    case OSW::WM_MOUSEWHEEL: return MSG_WHEEL;
    default: return MSG_NONE;
    }
}

bool MSG_QUEUE::push_mouse(uint32_t platform_message, int x, int y, bool alt, bool ctrl, bool shift, int32_t user)
{
    int32_t kind = mouse_kind(platform_message);
    if (kind == MSG_NONE)
        return false;
    // Only wheel messages keep user (the delta); button messages carry 0.
    return push_input(kind, x, y, alt, ctrl, shift, kind == MSG_WHEEL ? user : 0);
}

bool MSG_QUEUE::push_command(int32_t kind, int32_t cmd, bool merge, void *user_ptr, int32_t user)
{
    MSG record(kind);
    record.cmd = cmd;
    // merge true becomes repeat 1, which push reads as a merge request.
    record.repeat = merge;
    record.user_ptr = user_ptr;
    record.user = user;
    return push(record);
}

bool MSG_QUEUE::push_app_cmd(int32_t cmd, bool merge, void *user_ptr, int32_t user)
{
    return push_command(MSG_APP_CMD, cmd, merge, user_ptr, user);
}

bool MSG_QUEUE::push_sys_cmd(int32_t cmd, bool merge, void *user_ptr, int32_t user)
{
    return push_command(MSG_SYS_CMD, cmd, merge, user_ptr, user);
}

bool MSG_QUEUE::pop(MSG &record)
{
    std::lock_guard guard(lock_);
    if (read_ == write_)
        return false;
    const MSG &oldest = slots_[static_cast<size_t>(read_)];
    // A serial not below the record's own means the message was made after the consumer's record,
    // so it stays queued.
    if (oldest.serial >= record.serial)
        return false;
    int64_t own_serial = record.serial;
    record = oldest;
    // The caller's serial survives the copy, so repeated pops into one record keep the same
    // cut-off.
    record.serial = own_serial;
    read_ = advance(read_);
    return true;
}

}  // namespace BV
