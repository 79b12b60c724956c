// PTY_LINK: a pseudo-terminal whose slave path is published as a symbolic link, so that a
// client opens it like a serial port. The simulator keeps the slave open itself: a client that
// closes the port then leaves the master quiet (no hang-up storm) and the line settings stay.
// Because the slave never closes for good, the kernel would neither drop bytes sent while
// nobody has the port open nor forget a client's exclusive-use flag (TIOCEXCL), which would
// lock every later client out. So the slave device is watched with inotify: a client's close
// clears the exclusive flag, a client's open finds no stale bytes waiting, and while no client
// has it open the simulator's output is lost as on a real line.
#pragma once

#include "tools/simulator/link.h"

class PTY_LINK : public LINK {
public:
    explicit PTY_LINK(std::string link_path) : link_path_(std::move(link_path)) {}
    ~PTY_LINK() override;

    bool open(std::string &error) override;
    std::string address() const override { return link_path_; }
    int data_fd() const override { return master_; }
    int control_fd() const override { return watch_; }
    CLIENT_CHANGE handle_control() override;
    bool client_present() const override { return master_ >= 0 && (watch_ < 0 || clients_ > 0); }
    // The speed last set on the slave side (by termios or termios2), read from the master.
    uint32_t client_baud() const override;
    ssize_t read(uint8_t *buffer, size_t size) override;
    ssize_t write(const void *data, size_t size) override;
    // The link path goes (when it is still ours) and the pseudo-terminal closes, so a client
    // that holds it open sees a hang-up.
    void unplug() override;

private:
    std::string link_path_;
    std::string slave_path_;
    int master_ = -1;
    int slave_ = -1;
    int watch_ = -1;     // inotify on the slave device; -1 when unavailable
    int clients_ = 0;    // the slave's opens by others minus their closes
    bool link_made_ = false;
};
