/*
 * Turns program output and received lines into console lines and routes them into one of two
 * LINE_RINGs. print formats into a bounded buffer and print_text splits the text at each '\n',
 * keeping the unfinished tail in pending_. Received lines go to held_ while hold_ is set and to
 * main_ otherwise. console_line cuts each stored line, trims its right end and ends it with
 * "\r\n", and add_line gives it the current time when none is passed. set_hold moves the held
 * lines into main_ when a drag ends.
 */
#include "app/terminal_console.h"

#include <cstdarg>
#include <cstdio>

#include "app/console_text.h"
#include "util/text_match.h"
#include "util/timeutil.h"

namespace {

std::string console_line(std::string_view text)
{
    // Cutting at 509 bytes keeps the line with its "\r\n" to at most 511 bytes.
    std::string line(text.substr(0, TERMINAL_CONSOLE::LINE_LENGTH));
    trim_right(line);
    line += "\r\n";
    return line;
}

} // namespace

void TERMINAL_CONSOLE::print(const char *format, ...)
{
    char text[PRINT_LENGTH + 1] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    print_text(text);
}

void TERMINAL_CONSOLE::print_text(std::string_view text)
{
    text = text.substr(0, PRINT_LENGTH);
    // Text that never ends its line would grow without bound; it is dropped with the new text.
    if (pending_.size() + text.size() >= PENDING_SIZE) {
        pending_.clear();
        return;
    }
    pending_ += text;
    size_t newline;
    while ((newline = pending_.find('\n')) != std::string::npos) {
        add_line(main_, std::string_view(pending_).substr(0, newline));
        pending_.erase(0, newline + 1);
    }
}

void TERMINAL_CONSOLE::set_capacity(int lines)
{
    main_.set_capacity(lines);
    held_.set_capacity(lines);
}

void TERMINAL_CONSOLE::add_received_line(std::string_view text, int64_t time_us, std::string_view raw)
{
    add_line(hold_ ? held_ : main_, text, time_us, raw);
}

void TERMINAL_CONSOLE::add_line(LINE_RING &ring, std::string_view text, int64_t time_us, std::string_view raw)
{
    ring.add(console_line(text), time_us != LINE_RING::NO_TIME ? time_us : system_time_us(), raw);
}

void TERMINAL_CONSOLE::echo_command(std::string_view text)
{
    std::string grey{CONSOLE_ESCAPE, '&'};
    grey += text;
    add_received_line(grey);
}

void TERMINAL_CONSOLE::clear()
{
    main_.clear();
    held_.clear();
}

std::string TERMINAL_CONSOLE::copy_text() const
{
    std::string text;
    for (int i = 0; i < main_.count(); ++i) {
        std::string line(main_.oldest(i));
        trim_right(line);
        line += "\r\n";
        // The first line that would reach COPY_SIZE ends the copy, so the text stays below 179,200
        // bytes.
        if (text.size() + line.size() >= COPY_SIZE)
            break;
        text += line;
    }
    return text;
}

void TERMINAL_CONSOLE::set_hold(bool dragging)
{
    bool was_held = hold_;
    hold_ = dragging;
    // Lines move only on the change from held to not held; a continuing drag or no drag returns
    // here.
    if (!was_held || hold_)
        return;
    for (int i = 0; i < held_.count(); ++i)
        main_.add(held_.oldest(i), held_.time_us(i), held_.raw(i));
    held_.clear();
}
