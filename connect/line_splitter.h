// LINE_SPLITTER: cuts received bytes into lines that end at an LF, at a CR or at a CRLF, for
// devices whose lines end in any of them. A CR followed by an LF is one end, also when the CR
// closes one read and the LF opens the next, so a CRLF never makes an empty line; an LF after
// an LF, or a CR after a CR, does. Line ends are not part of a line's text; its raw bytes hold
// them, so the raw bytes of all lines given out are the received bytes, in order, none lost.
//
// Threads: one owner (the hardware thread while it serves a port).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class LINE_SPLITTER {
public:
    // A line longer than this is given out in pieces of this length.
    static constexpr size_t LINE_LIMIT = 511;

    struct LINE {
        std::string text;
        std::string raw;
    };

    // Appends the lines that data completes to lines. The unfinished rest waits for the next
    // call, unless the device went quiet after data (quiet): then it is given out as a line
    // too, as a line without an end would be.
    void feed(std::string_view data, bool quiet, std::vector<LINE> &lines);
    // Forgets the unfinished rest (a new connection).
    void reset();

private:
    void give_out(std::vector<LINE> &lines);

    std::string pending_;
    std::string pending_raw_;
    bool after_cr_ = false;
};
