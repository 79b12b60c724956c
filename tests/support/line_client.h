// LINE_CLIENT: the test side of a link to the simulator, a pseudo-terminal opened raw or a
// TCP connection to 127.0.0.1. Every read has a time limit; nothing blocks forever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LINE_CLIENT {
public:
    LINE_CLIENT() = default;
    ~LINE_CLIENT();
    LINE_CLIENT(const LINE_CLIENT &) = delete;
    LINE_CLIENT &operator=(const LINE_CLIENT &) = delete;

    // Opens the pty raw at the baud rate (8 data bits; even parity with even_parity set, as a
    // real client of the STM32 bootloader would, though the pty driver ignores framing). The
    // simulator paces at that rate unless it was given --baud. Supported rates: 9600, 19200,
    // 38400, 57600, 115200, 230400, 460800, 921600 (others fail).
    bool open_pty(const std::string &path, uint32_t baud = 115200, bool even_parity = false);
    bool open_tcp(int port);
    void close();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const void *data, size_t length);
    bool write(const std::vector<uint8_t> &bytes) { return write(bytes.data(), bytes.size()); }
    // Sends text followed by "\r\n".
    bool write_line(const std::string &text);

    // One line without its "\r\n" (or "\n"), or nothing when no whole line came in time.
    std::optional<std::string> read_line(int timeout_ms = 2000);
    // Up to count bytes; returns early only when the time is up.
    std::vector<uint8_t> read_bytes(size_t count, int timeout_ms = 2000);
    // Whatever arrives until the line has been quiet for quiet_ms (at most limit_ms in all).
    std::string read_until_quiet(int quiet_ms = 100, int limit_ms = 2000);
    // Sends a query line and returns its answer line.
    std::optional<std::string> query(const std::string &text, int timeout_ms = 2000);

private:
    int fd_ = -1;
    std::string pending_;

    bool wait_readable(int timeout_ms);
    bool fill(int timeout_ms);
};
