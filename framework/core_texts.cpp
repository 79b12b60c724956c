// The CORE as the end point of the program's texts: message sources, the log and the status
// line writers, and the modal boxes. Any thread may call the writers.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/core.h"
#include "util/error_box.h"

namespace BV {

static constexpr int BOX_TEXT_SIZE = 4096;

bool CORE::output(SRC *source, int level, const char *text)
{
    if (text == nullptr)
        text = "";
    while (*text != 0 && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (source != this || window_ == nullptr) {
        std::printf("%s\n", text);
        std::fflush(stdout);
        show_error_box("Alert", text);
        return true;
    }
    switch (level) {
    case 1: log_trace("%s\n", text); break;
    case 3: log_detail("%s\n", text); break;
    // The status-line writers add their own line end when they print and log; a line end in
    // the text itself would double it and show up in the status line.
    case 5: show_status("%s", text); break;
    case 6: show_alert_quiet("%s", text); break;
    case 7: show_alert("%s", text); break;
    default: log("%s\n", text); break;
    }
    return true;
}

#define FORWARD(call)                   \
    va_list arguments;                  \
    va_start(arguments, format);        \
    call;                               \
    va_end(arguments)

void CORE::log(const char *format, ...)
{
    FORWARD(status_line_.vlog(format, arguments));
}

void CORE::log_detail(const char *format, ...)
{
    if ((flags_ & FLAG_LOG_LEVEL_3) == 0)
        return;
    FORWARD(status_line_.vlog(format, arguments));
}

void CORE::log_trace(const char *format, ...)
{
    if ((flags_ & FLAG_LOG_LEVEL_1) == 0)
        return;
    FORWARD(status_line_.vlog(format, arguments));
}

void CORE::show_status(const char *format, ...)
{
    FORWARD(status_line_.vshow_status(format, arguments));
}

void CORE::show_alert(const char *format, ...)
{
    FORWARD(status_line_.vshow_alert(true, format, arguments));
}

void CORE::show_alert_quiet(const char *format, ...)
{
    FORWARD(status_line_.vshow_alert(false, format, arguments));
}

void CORE::show_notice(const char *format, ...)
{
    FORWARD(status_line_.vshow_notice(format, arguments));
}

void CORE::show_hint(const char *format, ...)
{
    FORWARD(status_line_.vshow_hint(format, arguments));
}

#undef FORWARD

static void format_box_text(char *text, const char *format, va_list arguments)
{
    if (format == nullptr || std::strlen(format) > BOX_TEXT_SIZE)
        std::snprintf(text, BOX_TEXT_SIZE, "(String missing or too large)");
    else
        std::vsnprintf(text, BOX_TEXT_SIZE, format, arguments);
}

void CORE::message_box(const char *caption, const char *format, ...)
{
    char text[BOX_TEXT_SIZE];
    va_list arguments;
    va_start(arguments, format);
    format_box_text(text, format, arguments);
    va_end(arguments);
    show_error_box(caption != nullptr ? caption : "Error", text);
}

bool CORE::question(bool yes_is_default, const char *caption, const char *format, ...)
{
    char text[BOX_TEXT_SIZE];
    va_list arguments;
    va_start(arguments, format);
    format_box_text(text, format, arguments);
    va_end(arguments);
    return question_(caption != nullptr ? caption : "", text, yes_is_default);
}

}  // namespace BV
