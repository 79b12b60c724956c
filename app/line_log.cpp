/*
 * Appends received lines and sent commands to a text file through the private write, which puts an
 * optional stamp and a mark before the text and flushes at once. open must come before any write.
 * Until then, and after a failed write has closed the file, writes do nothing and report success.
 */
#include "app/line_log.h"

#include <cerrno>
#include <cstring>

#include "util/text_match.h"
#include "util/timeutil.h"

bool LINE_LOG::open(const char *path, FORMAT format)
{
    close();
    file_ = std::fopen(path, "a");
    if (file_ == nullptr)
        return false;
    format_ = std::move(format);
    path_ = path;
    error_.clear();
    return true;
}

void LINE_LOG::close()
{
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
}

bool LINE_LOG::write_received(std::string_view line, int64_t time_us)
{
    // A received line without the tag is skipped but still counts as success, so the caller shows
    // no error.
    if (!format_.tag.empty() && !contains_nocase(line, format_.tag))
        return true;
    return write("", line, time_us);
}

bool LINE_LOG::write_sent(std::string_view command, int64_t time_us)
{
    return !format_.sent || write("> ", command, time_us);
}

bool LINE_LOG::write(const char *mark, std::string_view text, int64_t time_us)
{
    if (file_ == nullptr)
        return true;
    char stamp[64] = "";
    if (format_.time) {
        // The size passed leaves one byte for the blank that strcat appends.
        format_stamp(stamp, sizeof stamp - 1, time_us, STAMP::DATE_AND_CLOCK);
        std::strcat(stamp, " ");
    }
    int written = std::fprintf(file_, "%s%s%.*s\n", stamp, mark, static_cast<int>(text.size()), text.data());
    if (written >= 0 && std::fflush(file_) == 0)
        return true;
    // errno is read before close, which could change it.
    int code = errno;
    error_ = "Writing the log file " + path_ + " failed: " + std::strerror(code) + "; logging stopped";
    // Closing flushes again, fails again and frees the file all the same.
    close();
    return false;
}
