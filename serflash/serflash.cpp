// The library's one export. Every call starts from a fresh call context and releases the port
// and every buffer before it returns; the exit path (the caller's exit callback, or the end of
// the process) is taken only after that.
#include "serflash/serflash.h"

#include "serflash/call_arguments.h"
#include "serflash/call_context.h"
#include "serflash/dump_command.h"
#include "serflash/flash_erase.h"
#include "serflash/image_command.h"
#include "serflash/send_command.h"

using namespace serflash;

static OUTCOME run_call(int argc, const char *const argv[])
{
    CALL_ARGUMENTS arguments;
    if (parse_call_arguments(argc, argv, arguments) == OUTCOME::ABORTED)
        return OUTCOME::ABORTED;
    switch (arguments.command) {
    case COMMAND::ERASE:
        return run_erase_command(arguments);
    case COMMAND::SEND:
        return run_send_command(arguments);
    case COMMAND::DUMP:
        return run_dump_command(arguments);
    default:
        return run_image_command(arguments);
    }
}

extern "C" SERFLASH_API int32_t SERFLASH_ProgramArgs(int32_t argc, const char *const argv[], void *user,
                                                     SERFLASH_MESSAGE_CB message_cb, SERFLASH_EXIT_CB exit_cb,
                                                     SERFLASH_POLL_CB, SERFLASH_BLOCK_CB block_cb)
{
    CALL_CONTEXT &call = call_context();
    call.begin(user, message_cb, exit_cb, block_cb);
    call.message(SERFLASH_MSG_INFO, "\nserflash version 3.24\n");
    if (run_call(argc, argv) == OUTCOME::ABORTED) {
        call.take_exit_path();
        return 1;
    }
    // SEND never sets the flag, so it returns 0 once its text went out.
    return call.failure();
}
