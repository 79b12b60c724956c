#include "tools/simulator/pty_link.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tools/simulator/pty_speed.h"

PTY_LINK::~PTY_LINK() { unplug(); }

void PTY_LINK::unplug() {
    if (link_made_) {
        // Only our own link goes: another simulator may have taken the name since.
        char target[PATH_MAX] = {};
        ssize_t length = readlink(link_path_.c_str(), target, sizeof target - 1);
        if (length > 0 && slave_path_ == std::string(target, static_cast<size_t>(length)))
            unlink(link_path_.c_str());
    }
    if (watch_ >= 0)
        close(watch_);
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
    link_made_ = false;
    watch_ = slave_ = master_ = -1;
    clients_ = 0;
}

bool PTY_LINK::open(std::string &error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[PATH_MAX] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    slave_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = "cannot open " + slave_path_ + ": " + std::strerror(errno);
        return false;
    }
    // Raw from the start, so a client that sets nothing sees the bytes unchanged and unechoed.
    termios settings{};
    tcgetattr(slave_, &settings);
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    tcsetattr(slave_, TCSANOW, &settings);

    // Watched after the simulator's own open, so that every event is a client's.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0) {
        close(watch_);
        watch_ = -1;
    }

    unlink(link_path_.c_str());
    if (symlink(name, link_path_.c_str()) != 0) {
        error = "cannot create the link " + link_path_ + ": " + std::strerror(errno);
        return false;
    }
    link_made_ = true;
    return true;
}

LINK::CLIENT_CHANGE PTY_LINK::handle_control() {
    alignas(inotify_event) char buffer[4096];
    int before = clients_;
    ssize_t length;
    while ((length = ::read(watch_, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_OPEN) {
                // Nothing sent before this client came may reach it.
                if (clients_++ == 0)
                    tcflush(slave_, TCIFLUSH);
            } else if (event->mask & IN_CLOSE) {
                clients_ = clients_ > 0 ? clients_ - 1 : 0;
                if (clients_ == 0)
                    ioctl(slave_, TIOCNXCL);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (before == 0 && clients_ > 0)
        return CLIENT_CHANGE::ARRIVED;
    if (before > 0 && clients_ == 0)
        return CLIENT_CHANGE::LEFT;
    return CLIENT_CHANGE::NONE;
}

uint32_t PTY_LINK::client_baud() const { return pty_output_speed(master_); }

ssize_t PTY_LINK::read(uint8_t *buffer, size_t size) {
    ssize_t count = ::read(master_, buffer, size);
    if (count > 0)
        return count;
    // With the slave held open here the master never reports a hang-up; EIO would mean the
    // pseudo-terminal itself is gone, and nothing else is to be done about it but wait.
    return 0;
}

ssize_t PTY_LINK::write(const void *data, size_t size) {
    ssize_t count = ::write(master_, data, size);
    if (count >= 0)
        return count;
    return 0;
}
