// A pseudo-terminal pair for the port tests: the test plays the instrument on the master side
// and the port under test opens the slave path.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "util/timeutil.h"

class PTY_PAIR {
public:
    PTY_PAIR()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = ::ptsname(master_);
    }
    ~PTY_PAIR() { close_master(); }
    PTY_PAIR(const PTY_PAIR &) = delete;
    PTY_PAIR &operator=(const PTY_PAIR &) = delete;

    bool ok() const { return master_ >= 0 && !path_.empty(); }
    const std::string &path() const { return path_; }
    int master() const { return master_; }

    void close_master()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    bool send(const std::string &text) const
    {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t count = ::write(master_, text.data() + done, text.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            done += static_cast<size_t>(count);
        }
        return true;
    }

    // Everything that arrives within timeout_ms after the last byte (at most limit bytes).
    std::string receive(int timeout_ms, size_t limit = 65536) const
    {
        std::string text;
        char buffer[4096];
        while (text.size() < limit) {
            pollfd entry{master_, POLLIN, 0};
            if (::poll(&entry, 1, timeout_ms) != 1 || (entry.revents & POLLIN) == 0)
                break;
            ssize_t count = ::read(master_, buffer, sizeof buffer);
            if (count <= 0)
                break;
            text.append(buffer, static_cast<size_t>(count));
        }
        return text;
    }

    // Waits until text has arrived (or timeout_ms passed); returns everything received.
    std::string receive_until(const std::string &text, int timeout_ms) const
    {
        std::string received;
        uint32_t start = milliseconds_now();
        while (received.find(text) == std::string::npos &&
               static_cast<int32_t>(milliseconds_now() - start) < timeout_ms)
            received += receive(20);
        return received;
    }

private:
    int master_ = -1;
    std::string path_;
};
