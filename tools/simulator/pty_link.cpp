#include "tools/simulator/pty_link.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "tools/simulator/pty_speed.h"

PTY_LINK::~PTY_LINK() {
    if (link_made_) {
        // Only our own link goes: another simulator may have taken the name since.
        char target[PATH_MAX] = {};
        ssize_t length = readlink(link_path_.c_str(), target, sizeof target - 1);
        if (length > 0 && slave_path_ == std::string(target, static_cast<size_t>(length)))
            unlink(link_path_.c_str());
    }
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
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

    unlink(link_path_.c_str());
    if (symlink(name, link_path_.c_str()) != 0) {
        error = "cannot create the link " + link_path_ + ": " + std::strerror(errno);
        return false;
    }
    link_made_ = true;
    return true;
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
