#include "window/placement.h"

#include <cstdio>

bool PLACEMENT::parse(const char *text)
{
    if (text == nullptr)
        return false;
    PLACEMENT read;
    unsigned int read_flags = 0;
    int fields = std::sscanf(text, FORMAT, &read_flags, &read.show, &read.min_x, &read.min_y, &read.max_x,
                             &read.max_y, &read.left, &read.top, &read.right, &read.bottom);
    if (fields != 10)
        return false;
    switch (read.show) {
    case SHOW_NORMAL:
    case SHOW_MAXIMIZED:
    case SHOW_NOACTIVATE:
    case SHOW:
    case SHOW_NA:
    case RESTORE:
        break;
    default:
        return false;
    }
    read.flags = read_flags;
    *this = read;
    return true;
}

void PLACEMENT::format(char *text, int size) const
{
    if (text == nullptr || size <= 0)
        return;
    std::snprintf(text, static_cast<size_t>(size), FORMAT, flags, show, min_x, min_y, max_x, max_y, left, top,
                  right, bottom);
}
