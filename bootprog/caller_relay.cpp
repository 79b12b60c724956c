/*
 * Forwards the messages, progress counts, wait polls and exit path of one call to the caller's
 * callbacks, with a default for each null one: print to standard output, do nothing, keep waiting,
 * or end the process. The shared serflash context reaches this relay through a static function
 * that rewrites serflash's usage text before it is passed on.
 */
#include "bootprog/caller_relay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serflash/call_context.h"

namespace bootprog {

namespace {

// The shared usage line, as this program's grammar extends it.
constexpr struct {
    const char *shared;
    const char *own;
} USAGE_EDITS[] = {{"Format: serflash ", "Format: bootprog [-check] "},
                   {"[,MASSERASE]>", "[,MASSERASE][,XTAL=<kHz>]>"}};

} // namespace

CALLER_RELAY::CALLER_RELAY(void *user, BOOTPROG_MESSAGE_CB message_cb, BOOTPROG_EXIT_CB exit_cb,
                           BOOTPROG_POLL_CB poll_cb, BOOTPROG_BLOCK_CB block_cb)
    : user_(user), message_cb_(message_cb), exit_cb_(exit_cb), poll_cb_(poll_cb), block_cb_(block_cb)
{
}

void CALLER_RELAY::attach_shared_context()
{
    // The shared code only speaks; its block and exit paths are never taken for this library.
    serflash::call_context().begin(this, relay_message, nullptr, nullptr);
}

int CALLER_RELAY::relay_message(void *relay, int level, const char *text)
{
    std::string own = text;
    // Each edit replaces only the first occurrence of its shared text, so "Format: serflash "
    // becomes "Format: bootprog [-check] " once per message.
    for (const auto &edit : USAGE_EDITS)
        if (size_t at = own.find(edit.shared); at != std::string::npos)
            own.replace(at, std::strlen(edit.shared), edit.own);
    static_cast<CALLER_RELAY *>(relay)->message(level, own.c_str());
    // Every message reports 1 back to the shared context.
    return 1;
}

void CALLER_RELAY::message(int level, const char *text) const
{
    if (message_cb_ != nullptr)
        message_cb_(user_, level, text);
    else
        std::printf("%s\n", text);
}

void CALLER_RELAY::blocks_done(int bytes) const
{
    if (block_cb_ != nullptr)
        block_cb_(user_, bytes);
}

bool CALLER_RELAY::keep_waiting() const
{
    // Without a poll callback the caller never asks to give up, so synchronisation runs until its
    // own time limit.
    return poll_cb_ == nullptr || poll_cb_(user_, 0) != 0;
}

void CALLER_RELAY::take_exit_path() const
{
    // Either way the exit code is 1, the same value the export returns for a failed call.
    if (exit_cb_ == nullptr) {
        std::fflush(stdout);
        std::exit(1);
    }
    exit_cb_(user_, 1);
}

} // namespace bootprog
