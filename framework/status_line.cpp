/*
 * Keeps the status, alert, hint and notice texts behind one recursive lock, copies status and
 * alert texts to stdout and to an append-only log, and stamps each text with the injected clock.
 * The show_* writers set texts and times, and take_view, called once per frame, clears an expired
 * notice or hint and then picks the alert over the hint over the status. Every time is compared as
 * a wrapping signed difference. The constructor and set_clock backdate all stamps so that nothing
 * counts as recent at the start.
 */
#include "framework/status_line.h"

#include <cstdio>
#include <cstring>

#include "util/timeutil.h"

namespace BV {

static constexpr uint32_t LONG_AGO_MS = 1'000'000;
static const char DASHES[] = "-------------------------------------------------------";

STATUS_LINE::STATUS_LINE() : clock_(milliseconds_now)
{
    uint32_t now = clock_();
    // Backdating by LONG_AGO_MS makes every difference from now 1,000,000: no alert is protected,
    // the notice and hint are expired, and the first hint is not held back.
    alert_time_ = notice_expiry_ = hint_expiry_ = status_time_ = now - LONG_AGO_MS;
}

void STATUS_LINE::set_clock(CLOCK clock)
{
    std::lock_guard guard(lock_);
    // An empty clock falls back to milliseconds_now; the stamps are rebased because the old ones
    // came from the previous clock's time base.
    clock_ = clock ? std::move(clock) : CLOCK(milliseconds_now);
    uint32_t now = clock_();
    alert_time_ = notice_expiry_ = hint_expiry_ = status_time_ = now - LONG_AGO_MS;
}

void STATUS_LINE::set_sound(SOUND sound)
{
    std::lock_guard guard(lock_);
    sound_ = std::move(sound);
}

void STATUS_LINE::set_log_file(const std::string &path, const bool *enabled)
{
    std::lock_guard guard(lock_);
    // Paths longer than 259 characters keep only their first 259.
    log_path_ = path.substr(0, 259);
    // Only the pointer is stored and it is read at every write, so the bool must stay alive while
    // logging can happen.
    log_enabled_ = enabled;
}

bool STATUS_LINE::older_than(uint32_t now, uint32_t then, int32_t milliseconds)
{
    // The cast keeps the difference right across a wrap: now = 5 and then = 0xFFFFFFFB give 10. A
    // difference equal to milliseconds does not count as older.
    return static_cast<int32_t>(now - then) > milliseconds;
}

// The file is opened for each single write so that a crash loses nothing and other programs
// can read it at any time; a file that cannot be opened is skipped for that write.
void STATUS_LINE::write_log(const char *text)
{
    if (log_enabled_ == nullptr || !*log_enabled_ || log_path_.empty())
        return;
    FILE *file = std::fopen(log_path_.c_str(), "a");
    if (file == nullptr)
        return;
    std::fputs(text, file);
    std::fclose(file);
}

void STATUS_LINE::vlog(const char *format, va_list arguments)
{
    std::lock_guard guard(lock_);
    // Text past 4095 characters is cut off, and no newline is added for the log.
    std::vsnprintf(scratch_.data(), scratch_.size(), format, arguments);
    std::fputs(scratch_.data(), stdout);
    std::fflush(stdout);
    write_log(scratch_.data());
}

void STATUS_LINE::log(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vlog(format, arguments);
    va_end(arguments);
}

void STATUS_LINE::vshow_status(const char *format, va_list arguments)
{
    std::lock_guard guard(lock_);
    std::vsnprintf(status_.data(), status_.size(), format, arguments);
    // Unchanged texts and progress texts are shown but not repeated in the log.
    if (status_[0] != 0 && std::strcmp(status_.data(), previous_status_.data()) != 0 &&
        std::strstr(status_.data(), ". . .") == nullptr) {
        std::printf("%s\n", status_.data());
        std::fflush(stdout);
        char line[TEXT_SIZE + 1];
        std::snprintf(line, sizeof line, "%s\n", status_.data());
        write_log(line);
    }
    // This is updated even when nothing was printed, so the next comparison is against the last
    // text given, including progress texts.
    previous_status_ = status_;
    uint32_t now = clock_();
    status_time_ = now;
    // A status text replaces an alert only once the alert has been up for 5 seconds; a single
    // space is the way to refresh the status without touching an alert.
    if (std::strcmp(status_.data(), " ") != 0 && older_than(now, alert_time_, ALERT_PROTECTION_MS)) {
        alert_[0] = 0;
        // Backdating by ALERT_MS also removes the alert's protection.
        alert_time_ = now - ALERT_MS;
    }
    // Every status call drops the current hint.
    hint_[0] = 0;
}

void STATUS_LINE::show_status(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vshow_status(format, arguments);
    va_end(arguments);
}

void STATUS_LINE::vshow_alert(bool with_sound, const char *format, va_list arguments)
{
    std::lock_guard guard(lock_);
    va_list copy;
    // The first vsnprintf uses up arguments, so the copy formats the same text again into status_.
    va_copy(copy, arguments);
    std::vsnprintf(alert_.data(), alert_.size(), format, arguments);
    char line[TEXT_SIZE + 1];
    std::snprintf(line, sizeof line, "%s\n", alert_.data());
    if (with_sound)
        write_log(line);
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (!with_sound)
        write_log(line);
    // The alert stays in the status line after it expires.
    std::vsnprintf(status_.data(), status_.size(), format, copy);
    va_end(copy);
    uint32_t now = clock_();
    // An empty alert counts as already expired and plays no sound, but status_ has already been
    // emptied above.
    if (alert_[0] == 0) {
        alert_time_ = now - ALERT_MS;
        return;
    }
    alert_time_ = now;
    if (with_sound && sound_)
        sound_();
}

void STATUS_LINE::show_alert(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vshow_alert(true, format, arguments);
    va_end(arguments);
}

void STATUS_LINE::show_alert_quiet(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vshow_alert(false, format, arguments);
    va_end(arguments);
}

void STATUS_LINE::vshow_notice(const char *format, va_list arguments)
{
    std::lock_guard guard(lock_);
    std::vsnprintf(notice_.data(), notice_.size(), format, arguments);
    uint32_t now = clock_();
    // An empty notice expires at once.
    notice_expiry_ = notice_[0] != 0 ? now + NOTICE_MS : now;
}

void STATUS_LINE::show_notice(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vshow_notice(format, arguments);
    va_end(arguments);
}

void STATUS_LINE::vshow_hint(const char *format, va_list arguments)
{
    std::lock_guard guard(lock_);
    uint32_t now = clock_();
    // A hint is ignored within 1000 ms of a status. With the status at 1000, a hint at 1500
    // (difference 500) is dropped and one at 2000 (difference 1000) is kept. A status stamp of
    // exactly 0 skips this wait.
    if (status_time_ != 0 && !older_than(now, status_time_, HINT_MS - 1))
        return;
    TEXT hint{};
    std::vsnprintf(hint.data(), hint.size(), format, arguments);
    // Empty and one-character hints are ignored, so they cannot replace a current hint.
    if (std::strlen(hint.data()) < 2)
        return;
    if (hint_[0] != 0 && std::strcmp(hint_.data(), hint.data()) != 0)
        alert_time_ = now - ALERT_MS;
    hint_ = hint;
    hint_expiry_ = now + HINT_MS;
}

void STATUS_LINE::show_hint(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vshow_hint(format, arguments);
    va_end(arguments);
}

void STATUS_LINE::banner(const char *product, const char *version)
{
    // The lock is recursive, so the log calls below take it again on the same thread.
    std::lock_guard guard(lock_);
    char when[256];
    format_date_time(when, sizeof when, 0);
    log("\n");
    log("%s\n", DASHES);
    log("%s V%s (x64), session time %s\n", product, version, when);
    log("%s\n\n", DASHES);
}

void STATUS_LINE::clear_texts()
{
    std::lock_guard guard(lock_);
    status_[0] = 0;
    alert_[0] = 0;
    notice_[0] = 0;
}

STATUS_LINE::VIEW STATUS_LINE::take_view(const std::string &product_version, bool show_fps, double frames_per_second)
{
    std::lock_guard guard(lock_);
    uint32_t now = clock_();
    // The comparison is strict, so a notice is still shown in the frame whose time equals its
    // expiry.
    if (static_cast<int32_t>(now - notice_expiry_) > 0)
        notice_[0] = 0;
    if (static_cast<int32_t>(now - hint_expiry_) > 0)
        hint_[0] = 0;

    VIEW view;
    if (alert_[0] != 0) {
        if (std::strstr(alert_.data(), "ibfind") != nullptr) {
            std::snprintf(alert_.data(), alert_.size(), "Could not find GPIB interface");
            // The replacement text is copied into status_, so it stays on the line after the alert
            // expires.
            status_ = alert_;
        }
        view.text = alert_.data();
        view.role = ROLE::ALERT;
        // The alert is shown in the frame where it expires and is emptied afterwards. With the
        // alert at 0, a frame at 10000 shows it, and the next frame falls through to the hint or
        // the status.
        if (static_cast<int32_t>(now - alert_time_) >= ALERT_MS)
            alert_[0] = 0;
    } else if (hint_[0] != 0) {
        view.text = hint_.data();
        view.role = ROLE::HINT;
    } else {
        view.text = status_.data();
        view.role = std::strstr(status_.data(), "Warning:") != nullptr ? ROLE::WARNING : ROLE::STATUS;
    }
    if (view.text.empty())
        view.text = product_version;
    if (view.text.size() > SHOWN_LENGTH)
        view.text.resize(SHOWN_LENGTH);

    // notice_expiry_ stays in the past, so the FPS text is cleared at the top of the next frame
    // and written again there, following the rate.
    if (show_fps && notice_[0] == 0)
        std::snprintf(notice_.data(), notice_.size(), "FPS: %.1lf", frames_per_second);
    view.notice = notice_.data();
    return view;
}

std::string STATUS_LINE::status_text()
{
    std::lock_guard guard(lock_);
    // The caller gets a copy taken under the lock.
    return status_.data();
}

std::string STATUS_LINE::alert_text()
{
    std::lock_guard guard(lock_);
    return alert_.data();
}

std::string STATUS_LINE::hint_text()
{
    std::lock_guard guard(lock_);
    return hint_.data();
}

std::string STATUS_LINE::notice_text()
{
    std::lock_guard guard(lock_);
    return notice_.data();
}

}  // namespace BV
