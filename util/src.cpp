/*
 * Implements SRC message sources and the errno text helpers. A message is formatted once into the
 * source's work buffer and trimmed of trailing white space. It is kept as the last error when its
 * level is 7 or more. It then goes to the parent's output, or without a parent to the source's
 * own, which prints it when the level reaches the threshold. The helpers read errno values through
 * strerror and treat non-positive codes and texts starting "Unknown error" as having no text.
 */
#include "util/src.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "util/error_box.h"

SRC::SRC(const char *name, int threshold) : threshold_(threshold)
{
    set_name(name);
}

int SRC::set_level(int level)
{
    int previous = threshold_;
    threshold_ = level;
    return previous;
}

void SRC::set_name(const char *name)
{
    // A null name becomes empty, and snprintf cuts a longer name to NAME_SIZE - 1 characters.
    std::snprintf(name_.data(), name_.size(), "%s", name ? name : "");
}

SRC *SRC::set_parent(SRC *parent, bool prefix_with_parent_name)
{
    SRC *previous = parent_;
    parent_ = parent;
    if (parent == nullptr)
        return previous;
    // The child copies the parent's threshold as it is now; later set_level calls on the parent do
    // not reach the child.
    threshold_ = parent->threshold_;
    if (prefix_with_parent_name && parent->name_[0] != 0) {
        // Built in a string so the cut to NAME_SIZE - 1 characters is explicit.
        std::string prefixed = std::string(parent->name_.data()) + "::" + name_.data();
        // Example: parent "PORT" and child "RX" give "PORT::RX", cut like any other name.
        set_name(prefixed.c_str());
    }
    return previous;
}

bool SRC::output(SRC *, int level, const char *text)
{
    if (level >= threshold_)
        std::printf("%s\n", text);
    return true;
}

bool SRC::message(int level, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    bool result = vmessage(level, format, arguments);
    va_end(arguments);
    return result;
}

bool SRC::vmessage(int level, const char *format, va_list arguments)
{
    std::vsnprintf(work_.data(), work_.size(), format, arguments);
    size_t length = std::strlen(work_.data());
    // Trimming stops at one character, so a message made only of white space keeps its first
    // character.
    while (length > 1 && std::isspace(static_cast<unsigned char>(work_[length - 1])))
        work_[--length] = 0;
    // Level 7 and up replaces last_error_, terminator included, until the next such message or
    // clear_last_error.
    if (level >= 7)
        std::memcpy(last_error_.data(), work_.data(), length + 1);
    // With a parent, the parent's threshold decides the printing, and the parent is passed as the
    // source.
    if (parent_ != nullptr)
        return parent_->output(parent_, level, work_.data());
    return output(this, level, work_.data());
}

static const char *system_text(int code)
{
    // A non-positive code, and the texts glibc gives unknown codes, count as having no text, so
    // callers fall back to their own wording.
    if (code <= 0)
        return nullptr;
    const char *text = std::strerror(code);
    if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0)
        return nullptr;
    return text;
}

const char *comport_error_text(int code)
{
    // The buffer belongs to the thread, so the returned pointer stays valid until the same thread
    // calls again.
    thread_local char buffer[256];
    const char *text = system_text(code);
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "Hosed");
    return buffer;
}

void socket_error_text(int code, char *buffer, int length)
{
    if (buffer == nullptr || length <= 0)
        return;
    const char *text = system_text(code);
    if (text == nullptr) {
        std::snprintf(buffer, static_cast<size_t>(length), "Unspecified error (0x%.08X)", static_cast<unsigned>(code));
        return;
    }
    int out = 0;
    // At most length - 1 characters are copied, CR and LF dropped, so the result always ends with
    // a terminator.
    for (const char *p = text; *p != 0 && out < length - 1; ++p)
        if (*p != '\r' && *p != '\n')
            buffer[out++] = *p;
    buffer[out] = 0;
}

void system_error_box(const char *caption_format, ...)
{
    // errno is read before the caption is formatted, because vsnprintf may change it.
    int code = errno;
    char caption[512] = "Error";
    if (caption_format != nullptr) {
        va_list arguments;
        va_start(arguments, caption_format);
        std::vsnprintf(caption, sizeof caption, caption_format, arguments);
        va_end(arguments);
    }
    char text[512];
    const char *system = system_text(code);
    if (system != nullptr)
        std::snprintf(text, sizeof text, "%s", system);
    else
        std::snprintf(text, sizeof text, "Error %u/0x%.08X (%u/0x%.08X)\n", static_cast<unsigned>(code),
                      static_cast<unsigned>(code), static_cast<unsigned>(code), static_cast<unsigned>(code));
    show_error_box(caption, text);
}
