// TCP_LINK: a listening socket on 127.0.0.1 that serves one client at a time. While a client
// is connected further clients wait in the backlog; when it closes, the next one is taken.
#pragma once

#include <cstdint>

#include "tools/simulator/link.h"

class TCP_LINK : public LINK {
public:
    explicit TCP_LINK(uint16_t port) : port_(port) {}
    ~TCP_LINK() override;

    bool open(std::string &error) override;
    std::string address() const override { return std::to_string(port_); }
    int data_fd() const override { return client_; }
    int control_fd() const override { return client_ < 0 ? listener_ : -1; }
    CLIENT_CHANGE handle_control() override;
    bool client_present() const override { return client_ >= 0; }
    ssize_t read(uint8_t *buffer, size_t size) override;
    ssize_t write(const void *data, size_t size) override;
    void unplug() override;

private:
    uint16_t port_;
    int listener_ = -1;
    int client_ = -1;

    void drop_client();
};
