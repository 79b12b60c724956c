// BV::STATUS_LINE: the texts of the main window's status line and the session log, with their
// timing rules. Every writer may be called from any thread: each one holds the lock (recursive
// for the same thread) for its whole run, file append and sound request included. The clock is
// the platform's wrapping 32-bit millisecond clock; differences are taken as signed 32-bit
// values.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace BV {

class STATUS_LINE {
public:
    static constexpr int TEXT_SIZE = 4096;
    static constexpr int SHOWN_LENGTH = 255;
    static constexpr int32_t ALERT_MS = 10'000;
    static constexpr int32_t ALERT_PROTECTION_MS = 5'000;
    static constexpr int32_t NOTICE_MS = 3'000;
    static constexpr int32_t HINT_MS = 1'000;

    using CLOCK = std::function<uint32_t()>;
    using SOUND = std::function<void()>;

    // Which colour setting the chosen text is drawn in.
    enum class ROLE { STATUS, WARNING, HINT, ALERT };

    // What one frame shows: the chosen text (at most 255 characters) and the notice.
    struct VIEW {
        std::string text;
        ROLE role = ROLE::STATUS;
        std::string notice;
    };

    STATUS_LINE();

    // Tests step time through their own clock; the default is milliseconds_now().
    void set_clock(CLOCK clock);
    void set_sound(SOUND sound);
    // The session log file; nothing is written unless *enabled is true at the time of writing.
    void set_log_file(const std::string &path, const bool *enabled);
    const std::string &log_file() const { return log_path_; }

    std::recursive_mutex &lock() { return lock_; }
    uint32_t now() const { return clock_(); }

    void log(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_status(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_alert(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_alert_quiet(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_notice(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void show_hint(const char *format, ...) __attribute__((format(printf, 2, 3)));

    void vlog(const char *format, va_list arguments);
    void vshow_status(const char *format, va_list arguments);
    void vshow_alert(bool with_sound, const char *format, va_list arguments);
    void vshow_notice(const char *format, va_list arguments);
    void vshow_hint(const char *format, va_list arguments);

    // The session banner written at startup.
    void banner(const char *product, const char *version);
    // Empties the status, alert and notice texts (startup).
    void clear_texts();

    // Applies the expiry rules for this frame and chooses what the status line shows.
    // product_version is shown when there is nothing else; the frame rate becomes the notice
    // when show_fps is set and no other notice is active.
    VIEW take_view(const std::string &product_version, bool show_fps, double frames_per_second);

    std::string status_text();
    std::string alert_text();
    std::string hint_text();
    std::string notice_text();

private:
    using TEXT = std::array<char, TEXT_SIZE>;

    void write_log(const char *text);
    static bool older_than(uint32_t now, uint32_t then, int32_t milliseconds);

    std::recursive_mutex lock_;
    CLOCK clock_;
    SOUND sound_;
    std::string log_path_;
    const bool *log_enabled_ = nullptr;

    TEXT scratch_{};
    TEXT status_{};
    TEXT previous_status_{};
    TEXT hint_{};
    TEXT alert_{};
    TEXT notice_{};
    uint32_t alert_time_ = 0;
    uint32_t notice_expiry_ = 0;
    uint32_t hint_expiry_ = 0;
    uint32_t status_time_ = 0;
};

}  // namespace BV
