// CALLER_RELAY: the caller's user pointer and callbacks for one BOOTPROG_ProgramArgs call.
// The messages of the code shared with serflash (its argument checks) pass through here so that
// its usage line names this program. Without a message callback texts are printed on standard
// output followed by a line end; without an exit callback the exit path ends the process.
#pragma once

#include "bootprog/bootprog.h"

namespace bootprog {

class CALLER_RELAY {
public:
    CALLER_RELAY(void *user, BOOTPROG_MESSAGE_CB message_cb, BOOTPROG_EXIT_CB exit_cb, BOOTPROG_POLL_CB poll_cb,
                 BOOTPROG_BLOCK_CB block_cb);

    // Hands the shared message channel (serflash's call context) to this relay for the call.
    void attach_shared_context();

    void message(int level, const char *text) const;
    // Bytes written or read back.
    void blocks_done(int bytes) const;
    // False when the caller asks to give up.
    bool keep_waiting() const;
    void take_exit_path() const;

private:
    void *user_;
    BOOTPROG_MESSAGE_CB message_cb_;
    BOOTPROG_EXIT_CB exit_cb_;
    BOOTPROG_POLL_CB poll_cb_;
    BOOTPROG_BLOCK_CB block_cb_;

    static int relay_message(void *relay, int level, const char *text);
};

} // namespace bootprog
