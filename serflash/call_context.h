// The context of one SERFLASH_ProgramArgs call: the caller's callbacks, the message channel and
// the failure flag. It lives in module storage (one call at a time per process) and is reset
// completely at the start of every call, so nothing of one call reaches the next.
#pragma once

#include <cstdint>

#include "serflash/serflash.h"

namespace serflash {

// How a step ended: FINISHED lets the call return the failure flag; ABORTED means a usage,
// file, set-up, out-of-memory or verification failure that takes the exit path once every
// resource of the call has been released.
enum class OUTCOME { FINISHED, ABORTED };

class CALL_CONTEXT {
public:
    // The poll callback is part of the calling convention only: this library never asks the
    // caller whether to give up, so it is not kept.
    void begin(void *user, SERFLASH_MESSAGE_CB message_cb, SERFLASH_EXIT_CB exit_cb, SERFLASH_BLOCK_CB block_cb);

    // printf-style; the text is cut at 4095 characters and handed to the message callback, or
    // printed with a line end when there is none.
    void message(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));

    void set_failure() { failure_flag = 1; }
    int failure() const { return failure_flag; }

    // One 256-byte block written (or walked over by READ).
    void block_done() const;

    // Calls the exit callback with 1, or ends the process with status 1 when there is none.
    void take_exit_path() const;

private:
    void *user = nullptr;
    SERFLASH_MESSAGE_CB message_cb = nullptr;
    SERFLASH_EXIT_CB exit_cb = nullptr;
    SERFLASH_BLOCK_CB block_cb = nullptr;
    int failure_flag = 0;
};

// The module's one call context.
CALL_CONTEXT &call_context();

} // namespace serflash
