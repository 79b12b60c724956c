// LINE_ENDING: what ends every line the program sends to the port (the "eol" option), and
// whether that choice was made at all: a chosen ending also makes received lines end at a CR,
// an LF or a CRLF (see LINE_SPLITTER) instead of at an LF only.
//
// Threads: set on the main thread before a connection starts, read by the hardware thread.
#pragma once

class LINE_ENDING {
public:
    // option is empty (not chosen: CRLF) or "crlf", "lf" or "cr" in any letter case. Anything
    // else leaves the ending unchosen and returns false.
    bool set(const char *option);
    const char *text() const { return text_; }
    bool chosen() const { return chosen_; }

private:
    const char *text_ = "\r\n";
    bool chosen_ = false;
};
