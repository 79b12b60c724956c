// bootprog: programs, verifies, erases or talks to an NXP LPC2000 part through its UART
// in-system programming boot loader, called like serflash with a console-style argument vector
// and four callbacks, on the caller's thread:
//   bootprog [-check] <port> <speed> <COMMAND[,NOPAUSE][,MASSERASE][,XTAL=<kHz>]>
//            [<file.hex[,section]> <hex address to run>] [<cmd to send>]
// The five trailing arguments are reserved and ignored. One call at a time per process. Every
// call starts with the level-2 message "\nbootprog version <version>\n".
#ifndef BOOTPROG_BOOTPROG_H
#define BOOTPROG_BOOTPROG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*BOOTPROG_MESSAGE_CB)(void *user, int level, const char *text);
typedef void (*BOOTPROG_EXIT_CB)(void *user, int code);
// Called only while the library waits for the part's synchronisation answer; 0 ends the call.
typedef int (*BOOTPROG_POLL_CB)(void *user, int value);
// Called with the number of bytes each time a block has been written (or read back by READ).
typedef void (*BOOTPROG_BLOCK_CB)(void *user, int value);

// Levels as serflash uses them: errors, narration, completion notices, percentage lines.
enum { BOOTPROG_MSG_ERROR = 1, BOOTPROG_MSG_INFO = 2, BOOTPROG_MSG_DONE = 3, BOOTPROG_MSG_PROGRESS = 4 };

// Returns 0 when the operation completed, 1 when it failed. Argument 0 is never read.
__attribute__((visibility("default"))) int32_t BOOTPROG_ProgramArgs(int32_t argc, const char *const argv[], void *user,
                                                                    BOOTPROG_MESSAGE_CB message_cb,
                                                                    BOOTPROG_EXIT_CB exit_cb,
                                                                    BOOTPROG_POLL_CB poll_cb,
                                                                    BOOTPROG_BLOCK_CB block_cb, intptr_t reserved1,
                                                                    intptr_t reserved2, intptr_t reserved3,
                                                                    intptr_t reserved4, intptr_t reserved5);
#ifdef __cplusplus
}
#endif

#endif
