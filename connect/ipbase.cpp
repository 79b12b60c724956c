/*
 * Turns error codes into text and learns the local host's name and IPv4 address. Both error_text
 * forms go through the one that fills a buffer. That one sends negative codes to gai_strerror, and
 * every other code, including a negative one with no room, to socket_error_text. The one-argument
 * form also records the code and writes into the object's buffer, so its text lasts only until the
 * next call.
 */
#include "connect/ipbase.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

IPBASE::IPBASE() : SRC("", 5) {}

const char *IPBASE::error_text(int code, char *buffer, int size) const
{
    if (code < 0 && size > 0) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", gai_strerror(code));
        return buffer;
    }
    socket_error_text(code, buffer, size);
    return buffer;
}

const char *IPBASE::error_text(int code)
{
    last_error_code_ = code;
    return error_text(code, error_text_, sizeof error_text_);
}

const char *IPBASE::last_error_text()
{
    return error_text(errno);
}

void IPBASE::identify_local_host()
{
    std::snprintf(local_host_name_, sizeof local_host_name_, "127.0.0.1");
    std::snprintf(local_address_, sizeof local_address_, "127.0.0.1");
    local_ipv4_ = 0;
    char name[HOST_NAME_SIZE] = {};
    // Passing one less than the buffer size keeps the zeroed last byte as a terminator, even when
    // the name fills the buffer.
    if (::gethostname(name, sizeof name - 1) != 0) {
        message(7, "Local hostname unobtainable");
    } else {
        std::snprintf(local_host_name_, sizeof local_host_name_, "%s", name);
        in_addr address{};
        // A host name that already is a dotted IPv4 address is taken as it is, without a lookup.
        if (::inet_pton(AF_INET, name, &address) == 1) {
            local_ipv4_ = address.s_addr;
        } else {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            addrinfo *answer = nullptr;
            if (::getaddrinfo(name, nullptr, &hints, &answer) == 0 && answer != nullptr) {
                // Only the first IPv4 answer is used.
                local_ipv4_ = reinterpret_cast<sockaddr_in *>(answer->ai_addr)->sin_addr.s_addr;
            } else {
                message(7, "Couldn't resolve local host name %s", name);
            }
            if (answer != nullptr)
                ::freeaddrinfo(answer);
        }
        in_addr local{};
        local.s_addr = local_ipv4_;
        ::inet_ntop(AF_INET, &local, local_address_, sizeof local_address_);
    }
    message(5, "Initializing host %s, address %s", local_host_name_, local_address_);
}
