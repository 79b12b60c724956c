// IP_COMPORT: the COMPORT of an instrument reached over TCP. The connection object exists
// exactly while the port is open; the address comes from the "IP" option (host:port).
//
// Threads: the thread that opened the port (the hardware thread) owns the connection and is
// the only one that may release it. is_open asked from any other thread (the main thread's
// state queries) only reports the state that the owner last saw, so it can never free a
// connection in use; the owner notices a lost connection at its next operation and releases
// it then.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "connect/comport.h"
#include "connect/ip_connection.h"

class IP_COMPORT : public COMPORT {
public:
    static constexpr int DEFAULT_TCP_PORT = 23;
    static constexpr int RING_SIZE = 8192;
    static constexpr int ERROR_TEXT_SIZE = 260;
    static constexpr int SEND_RETRIES = 300;
    static constexpr int SEND_RETRY_MS = 10;

    explicit IP_COMPORT(std::string address);
    ~IP_COMPORT() override;

    bool is_open() override;
    const char *error_text(int code = 0) override;
    void close() override;
    // Baud rate, DTR and byte size mean nothing over TCP. Returns 0 when connected, else 1.
    int open(const char *name, uint32_t baud, bool dtr_control, bool dtr_state, int byte_size) override;
    int write(const void *data, int length, int *written_out = nullptr) override;
    int read_until(uint8_t *buffer, int &length_inout, int32_t total_ms, int32_t interchar_ms,
                   int terminator) override;
    int drain(int32_t ms) override;

    const std::string &address() const { return address_; }

private:
    bool owned_by_caller() const;
    bool ensure_open();
    void set_error_text(const char *text);
    void take_connection_error();

    std::string address_;
    std::unique_ptr<IPCONN> connection_;
    std::atomic<bool> open_{false};
    std::atomic<std::thread::id> owner_{};
    char error_text_[ERROR_TEXT_SIZE] = {};
};
