// bootprog: the bootloader programming library for LPC2000-family targets, called like
// serflash with a console-style argument vector and four callbacks, on the caller's thread.
// The five trailing arguments are reserved and must be zero.
//
// This build does not speak the LPC2000 ISP protocol: every call reports so at level 1
// and fails with result 1, so an instrument is never left half-programmed by a guess.
#ifndef BOOTPROG_BOOTPROG_H
#define BOOTPROG_BOOTPROG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*BOOTPROG_MESSAGE_CB)(void *user, int level, const char *text);
typedef void (*BOOTPROG_EXIT_CB)(void *user, int code);
typedef int (*BOOTPROG_POLL_CB)(void *user, int value);
typedef void (*BOOTPROG_BLOCK_CB)(void *user, int value);

enum { BOOTPROG_MSG_ERROR = 1, BOOTPROG_MSG_INFO = 2 };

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
