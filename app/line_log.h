// LINE_LOG: the log file of the "file" option, appended to. It holds the received lines (only
// those holding the "ftag" text when one is given) and, with "logsent", every command sent,
// marked "> "; with "logtime" each line starts with the local date and time to the
// millisecond and a blank. A write that fails closes the log: the caller shows error() once
// and the session goes on without it. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class LINE_LOG {
public:
    struct FORMAT {
        bool time = false;  // "logtime"
        bool sent = false;  // "logsent"
        std::string tag;    // "ftag": received lines without it are left out (any letter case)
    };

    LINE_LOG() = default;
    ~LINE_LOG() { close(); }
    LINE_LOG(const LINE_LOG &) = delete;
    LINE_LOG &operator=(const LINE_LOG &) = delete;

    // False when the file cannot be opened for append.
    bool open(const char *path, FORMAT format);
    void close();
    bool is_open() const { return file_ != nullptr; }
    bool logs_sent() const { return is_open() && format_.sent; }

    // time_us: microseconds since 1601. False only when this write failed; error() says why
    // and nothing is logged from then on.
    bool write_received(std::string_view line, int64_t time_us);
    bool write_sent(std::string_view command, int64_t time_us);
    const std::string &error() const { return error_; }

private:
    bool write(const char *mark, std::string_view text, int64_t time_us);

    FILE *file_ = nullptr;
    FORMAT format_;
    std::string path_;
    std::string error_;
};
