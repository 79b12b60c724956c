/* Writes and verifies an Intel HEX image through libserflash as an outside program would: it
 * is built with only the installed header and pkg-config file, in C.
 *
 *   program_flash <port> <image.hex>       exit status 0 when the library reports success */
#include <serflash/serflash.h>

#include <stdio.h>

struct run_state {
    int exit_code;
    int blocks;
};

static int show_message(void *user, int level, const char *text)
{
    (void)user;
    if (level != SERFLASH_MSG_PROGRESS)
        fputs(text, level == SERFLASH_MSG_ERROR ? stderr : stdout);
    return 1;
}

static void note_exit(void *user, int code)
{
    ((struct run_state *)user)->exit_code = code;
}

static void count_block(void *user, int value)
{
    (void)value;
    ((struct run_state *)user)->blocks++;
}

int main(int argc, char **argv)
{
    struct run_state state = {0, 0};
    const char *arguments[] = {"serflash", NULL, "115200", "WRITEREAD", NULL, "08000000"};
    int32_t result;

    if (argc != 3) {
        fprintf(stderr, "usage: %s <port> <image.hex>\n", argv[0]);
        return 2;
    }
    arguments[1] = argv[1];
    arguments[4] = argv[2];
    result = SERFLASH_ProgramArgs(6, arguments, &state, show_message, note_exit, NULL, count_block);
    printf("\nresult %d, exit callback %d, blocks %d\n", (int)result, state.exit_code, state.blocks);
    return result == 0 && state.exit_code == 0 && state.blocks > 0 ? 0 : 1;
}
