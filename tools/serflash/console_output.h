// CONSOLE_OUTPUT: how the serflash program shows the library's messages. Errors (level 1) go to
// standard error, everything else to standard output as the library would print it. The
// percentage lines update one line in place on a terminal; into a pipe or file only every
// tenth percent of a transfer is written, and its last value. Unprintable bytes of a SEND
// reply show as \xHH. Single-threaded: the library calls back on the caller's thread.
#pragma once

#include <cstdio>
#include <string>

enum class PROGRESS_STYLE { UPDATE_IN_PLACE, EVERY_TENTH_PERCENT };

class CONSOLE_OUTPUT {
public:
    CONSOLE_OUTPUT(FILE *out, FILE *errors, PROGRESS_STYLE style) : out(out), errors(errors), style(style) {}

    // The library's message callback; user is the CONSOLE_OUTPUT.
    static int message_cb(void *user, int level, const char *text);

    void show(int level, const char *text);

    // A SEND reply line ("Received: ...") with every byte outside printable ASCII as \xHH.
    static std::string escape_reply(const char *text);

private:
    void show_progress(const char *text);
    void flush_pending_progress();
    void end_progress_line(const char *next_text);

    FILE *out;
    FILE *errors;
    PROGRESS_STYLE style;
    bool progress_line_open = false; // on a terminal: the cursor stands on a percentage line
    int last_written_percent = -1;   // into a pipe: the last percentage written in this transfer
    std::string pending_progress;    // into a pipe: the newest percentage line not yet written
};
