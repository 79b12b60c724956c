/* serflash: programs, verifies, erases or talks to an STM32 through its UART bootloader.
 *
 * The one entry point takes a console-style argument vector:
 *   serflash <port> <speed> <COMMAND[,NOPAUSE][,MASSERASE]> [<file.hex[,section]> <hex address to run>] <cmd to send>
 * (the commands WRITE, READ, WRITEREAD, ERASE, SEND and DUMP; further options RESUME, ENTER=<steps>
 * and EXIT=<steps>, see the README) and runs one whole operation synchronously on the calling thread, calling the callbacks on
 * that thread. One call at a time per process: the call context lives in module storage.
 * Nothing survives a call: the port and every buffer are released before it returns. */
#ifndef SERFLASH_SERFLASH_H
#define SERFLASH_SERFLASH_H

#include <stdint.h>

#if defined(SERFLASH_BUILDING_LIBRARY)
#define SERFLASH_API __attribute__((visibility("default")))
#else
#define SERFLASH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Message levels, the second argument of the message callback. */
#define SERFLASH_MSG_ERROR 1    /* every error and usage text */
#define SERFLASH_MSG_INFO 2     /* narration, summaries, replies, time-out notices */
#define SERFLASH_MSG_DONE 3     /* "memory prepared" and "bank downloaded" completion lines */
#define SERFLASH_MSG_PROGRESS 4 /* percentage lines of block transfers, ending in "\r" */

/* The text is valid only during the call and carries its own line breaks. The result is ignored.
 * A null message callback makes the library print each text followed by "\n" on standard output. */
typedef int (*SERFLASH_MESSAGE_CB)(void *user, int level, const char *text);

/* Called with 1 when the call ends with a usage, file, port set-up, out-of-memory or
 * verification failure; the call then returns 1. A null exit callback makes the library end
 * the process with status 1 instead (the standalone tool's behaviour). */
typedef void (*SERFLASH_EXIT_CB)(void *user, int code);

/* Accepted for calling-convention compatibility; never called. */
typedef int (*SERFLASH_POLL_CB)(void *user, int value);

/* Called with 255 each time one 256-byte block has been written and acknowledged (and once per
 * block of the image before READ verifies it). */
typedef void (*SERFLASH_BLOCK_CB)(void *user, int value);

/* Returns 0 when the operation completed, 1 when it failed. Argument 0 is never read. */
SERFLASH_API int32_t SERFLASH_ProgramArgs(int32_t argc, const char *const argv[], void *user,
                                          SERFLASH_MESSAGE_CB message_cb, SERFLASH_EXIT_CB exit_cb,
                                          SERFLASH_POLL_CB poll_cb, SERFLASH_BLOCK_CB block_cb);

#ifdef __cplusplus
}
#endif

#endif
