// The library's one export. Every call starts from a fresh call context and releases the port
// and every buffer before it returns; the exit path (the caller's exit callback, or the end of
// the process) is taken only after that.
#include "bootprog/bootprog.h"

#include "bootprog/caller_relay.h"
#include "bootprog/lpc_arguments.h"
#include "bootprog/lpc_programmer.h"

namespace {

constexpr const char *VERSION = "1.41";

serflash::OUTCOME run_call(int argc, const char *const argv[], const bootprog::CALLER_RELAY &relay)
{
    bootprog::LPC_ARGUMENTS arguments;
    if (arguments.parse(argc, argv) == serflash::OUTCOME::ABORTED)
        return serflash::OUTCOME::ABORTED;
    bootprog::LPC_PROGRAMMER programmer(arguments, relay);
    return programmer.run();
}

} // namespace

extern "C" int32_t BOOTPROG_ProgramArgs(int32_t argc, const char *const argv[], void *user,
                                        BOOTPROG_MESSAGE_CB message_cb, BOOTPROG_EXIT_CB exit_cb,
                                        BOOTPROG_POLL_CB poll_cb, BOOTPROG_BLOCK_CB block_cb, intptr_t, intptr_t,
                                        intptr_t, intptr_t, intptr_t)
{
    bootprog::CALLER_RELAY relay(user, message_cb, exit_cb, poll_cb, block_cb);
    relay.attach_shared_context();
    serflash::call_context().message(BOOTPROG_MSG_INFO, "\nbootprog version %s\n", VERSION);
    if (run_call(argc, argv, relay) == serflash::OUTCOME::ABORTED) {
        relay.take_exit_path();
        return 1;
    }
    return serflash::call_context().failure();
}
