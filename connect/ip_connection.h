// IPCONN: one TCP client connection with a receive ring that is filled from the non-blocking
// socket on demand (no thread of its own). Every wait is a poll() that also watches the
// owner's INTERRUPT_EVENT, so a signalled event ends it and drops the connection.
//
// Threads: the object belongs to one thread (the port's user); nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <netinet/in.h>

#include "connect/interrupt_event.h"
#include "connect/ipbase.h"
#include "util/ustimer.h"

class IPCONN : public IPBASE {
public:
    static constexpr int ADDRESS_TEXT_SIZE = 1024;
    static constexpr int SOCKET_BUFFER_SIZE = 32768;
    // A peer that never answers costs this long per attempt, not the system's two minutes.
    static constexpr int CONNECT_TIMEOUT_MS = 5000;

    // interrupt (may be null) outlives the object.
    explicit IPCONN(const INTERRUPT_EVENT *interrupt = nullptr);
    ~IPCONN() override;
    IPCONN(const IPCONN &) = delete;
    IPCONN &operator=(const IPCONN &) = delete;

    void close_connection();
    bool connect_to(const char *address, int default_port, int ring_size);
    bool is_connected() const { return connected_; }
    bool send_block(const void *data, int length, int *sent_out, int retries, int retry_ms, bool drop_on_exhaustion);
    int fill_ring(int *received_out = nullptr);
    int read_ring(uint8_t *buffer, int n);
    bool read_timed(uint8_t *buffer, int &length_inout, int32_t total_ms, int32_t gap_ms, int terminator);
    // stored_out, when given, receives the number of bytes taken, also when the time ran out
    // before the terminator came.
    bool read_line(char *buffer, int capacity, const char *prefix, const char *suffix, int32_t first_ms,
                   int32_t gap_ms, int terminator, int *stored_out = nullptr);

    // The error code behind the latest failure: errno, a negative EAI_ code of a failed name
    // lookup, or 0 when the peer closed the connection in order.
    int last_error() const { return last_error_; }

    // Splits host[:...]:port at the last ':' and resolves the host (IPv4). False when the host
    // is unknown or the port is not a number from 1 to 65535; code_out is then the cause.
    static bool resolve_address(const char *text, int default_port, sockaddr_in &address_out, int &code_out);

private:
    bool connect_socket();
    int waiting_bytes() const;
    bool wait_readable(int timeout_ms);
    void lose_connection(int code);
    void report_receive_failure(int code, bool closed_by_peer);
    int receive_into(uint8_t *region, int length, bool &failed);

    std::unique_ptr<INTERRUPT_EVENT> own_interrupt_;
    const INTERRUPT_EVENT *interrupt_ = nullptr;
    USTIMER clock_;
    int socket_ = -1;
    bool connected_ = false;
    sockaddr_in remote_{};
    std::unique_ptr<uint8_t[]> ring_;
    int ring_size_ = 0;
    int write_index_ = 0;
    int read_index_ = 0;
    int last_error_ = 0;
};
