/*
 * Hands an error text to the installed handler, or prints it to standard output when none is
 * installed.
 */
#include "util/error_box.h"

#include <atomic>
#include <cstdio>

static std::atomic<ERROR_BOX_HANDLER> installed_handler{nullptr};

void set_error_box_handler(ERROR_BOX_HANDLER handler)
{
    installed_handler = handler;
}

void show_error_box(const char *caption, const char *text)
{
    if (ERROR_BOX_HANDLER handler = installed_handler.load())
        handler(caption, text);
    else
        std::printf("%s: %s\n", caption, text);
}
