// SRC: the named message source most classes derive from. A source formats a message once,
// keeps the latest error, and hands the text to its parent's output (or its own when it has
// no parent). A SRC has no lock: each object is used by one thread at a time.
#pragma once

#include <array>
#include <cstdarg>

class SRC {
public:
    static constexpr int TEXT_SIZE = 4096;
    static constexpr int NAME_SIZE = 512;

    explicit SRC(const char *name = "", int threshold = 5);
    virtual ~SRC() = default;

    virtual int set_level(int level);
    virtual void set_name(const char *name);
    virtual SRC *set_parent(SRC *parent, bool prefix_with_parent_name = false);
    // Receives a finished message; the default prints it when level >= threshold.
    virtual bool output(SRC *source, int level, const char *text);
    bool message(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    bool vmessage(int level, const char *format, va_list arguments);

    const char *name() const { return name_.data(); }
    const char *last_error() const { return last_error_.data(); }
    void clear_last_error() { last_error_[0] = 0; }
    int level() const { return threshold_; }
    SRC *parent() const { return parent_; }

private:
    std::array<char, TEXT_SIZE> last_error_{};
    std::array<char, TEXT_SIZE> work_{};
    std::array<char, NAME_SIZE> name_{};
    int threshold_ = 5;
    SRC *parent_ = nullptr;
};

// The text of an errno value for the transports: strerror's text, or "Hosed" when the
// system has none. Kept in a 256-character buffer of the calling thread.
const char *comport_error_text(int code);

// strerror's text with carriage returns and line feeds removed, cut to length - 1
// characters; "Unspecified error (0x%.08X)" when the system has no text.
void socket_error_text(int code, char *buffer, int length);

// A modal box (through the window layer when one exists, standard output otherwise) showing
// the calling thread's errno text under the caption (or "Error").
void system_error_box(const char *caption_format, ...) __attribute__((format(printf, 1, 2)));
