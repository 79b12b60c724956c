// TERMINAL_CONSOLE: the text side of the console: the program's pending text, the main ring
// the view shows, the hold ring that collects received lines while the user drags the
// scroll bar's thumb, and the scroll offset. Drawing lives with the application; this class
// owns what is drawn. Every line carries the time its first byte arrived (the program's own
// lines and the echoed commands: the time they were added) and, when it was received, its raw
// bytes. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "app/line_ring.h"

class TERMINAL_CONSOLE {
public:
    static constexpr size_t PENDING_SIZE = 16384;
    static constexpr size_t PRINT_LENGTH = 511;
    static constexpr size_t LINE_LENGTH = 509;
    static constexpr size_t COPY_SIZE = 179200;

    // Program output: lines end at '\n'; the text after the last one waits for the rest.
    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void print_text(std::string_view text);

    // How many lines each ring keeps (LINE_RING's limits).
    void set_capacity(int lines);

    // One complete received line (without its line end); time_us (since 1601) is when its
    // first byte arrived (NO_TIME: now), raw the bytes it was made of.
    void add_received_line(std::string_view text, int64_t time_us = LINE_RING::NO_TIME, std::string_view raw = {});
    // A sent command, shown in grey.
    void echo_command(std::string_view text);

    void clear();

    // The main ring's lines, oldest first, each ending "\r\n", exactly as received.
    std::string copy_text() const;

    // Called once per frame with the scroll bar's dragging state; the end of a drag moves
    // the held lines, oldest first, behind the lines already shown.
    void set_hold(bool dragging);
    bool hold() const { return hold_; }

    const LINE_RING &lines() const { return main_; }
    const LINE_RING &held_lines() const { return held_; }
    const std::string &pending() const { return pending_; }

    int scroll_offset = 0; // newest lines scrolled out of view below the pane

private:
    LINE_RING main_;
    LINE_RING held_;
    void add_line(LINE_RING &ring, std::string_view text, int64_t time_us = LINE_RING::NO_TIME,
                  std::string_view raw = {});

    std::string pending_;
    bool hold_ = false;
};
