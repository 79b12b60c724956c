#include "bootprog/bootprog.h"

#include <cstdio>

namespace {

constexpr const char *NOT_AVAILABLE = "LPC2000 programming is not available in this build of bootprog\n";

} // namespace

int32_t BOOTPROG_ProgramArgs(int32_t, const char *const[], void *user, BOOTPROG_MESSAGE_CB message_cb, BOOTPROG_EXIT_CB,
                             BOOTPROG_POLL_CB, BOOTPROG_BLOCK_CB, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    // Like serflash, a library without a message callback speaks on standard output.
    if (message_cb != nullptr)
        message_cb(user, BOOTPROG_MSG_ERROR, NOT_AVAILABLE);
    else
        std::printf("%s\n", NOT_AVAILABLE);
    return 1;
}
