/*
 * Keeps one process-wide CALL_CONTEXT holding the host's callbacks. It routes messages, block
 * counts and the exit path to them, or to stdout and exit when a callback is null. begin must run
 * first in each call, since it resets every field.
 */
#include "serflash/call_context.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace serflash {

static constexpr int MESSAGE_BUFFER_SIZE = 4096;

CALL_CONTEXT &call_context()
{
    static CALL_CONTEXT context;
    return context;
}

void CALL_CONTEXT::begin(void *user_pointer, SERFLASH_MESSAGE_CB message_callback, SERFLASH_EXIT_CB exit_callback,
                         SERFLASH_BLOCK_CB block_callback)
{
    *this = CALL_CONTEXT{};
    user = user_pointer;
    message_cb = message_callback;
    exit_cb = exit_callback;
    block_cb = block_callback;
}

void CALL_CONTEXT::message(int level, const char *format, ...)
{
    char text[MESSAGE_BUFFER_SIZE] = {};
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 4095 characters.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (message_cb != nullptr)
        message_cb(user, level, text);
    else
        std::printf("%s\n", text);
}

void CALL_CONTEXT::block_done() const
{
    if (block_cb != nullptr)
        block_cb(user, 255);
}

void CALL_CONTEXT::take_exit_path() const
{
    if (exit_cb == nullptr) {
        std::fflush(stdout);
        std::exit(1);
    }
    // With a callback, control returns to the caller after it runs.
    exit_cb(user, 1);
}

} // namespace serflash
