// IPBASE: what every TCP connection object shares: its message source (printing on standard
// output from level 5), the local host's identity and the texts of socket error codes. Error
// codes are errno values; negative codes are getaddrinfo's EAI_ values. One thread at a time.
#pragma once

#include <cstdint>

#include "util/src.h"

class IPBASE : public SRC {
public:
    static constexpr int HOST_NAME_SIZE = 1024;
    static constexpr int ADDRESS_SIZE = 512;
    static constexpr int ERROR_TEXT_SIZE = 256;

    IPBASE();

    // The text of code into buffer (at most size - 1 characters); returns buffer.
    const char *error_text(int code, char *buffer, int size) const;
    // The same into the object's own buffer.
    const char *error_text(int code);
    // The text of the calling thread's errno, into the object's own buffer.
    const char *last_error_text();

    const char *local_host_name() const { return local_host_name_; }
    const char *local_address() const { return local_address_; }
    uint32_t local_ipv4() const { return local_ipv4_; }

protected:
    // Learns the local host's name and address; failures are reported and leave the
    // loopback values in place.
    void identify_local_host();

private:
    int last_error_code_ = 0;
    char local_host_name_[HOST_NAME_SIZE] = "127.0.0.1";
    char local_address_[ADDRESS_SIZE] = "127.0.0.1";
    uint32_t local_ipv4_ = 0;
    char error_text_[ERROR_TEXT_SIZE] = {};
};
