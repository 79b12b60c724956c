// A TCP server on 127.0.0.1 for the connection tests: the test plays the instrument on the
// accepted socket.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class LOOPBACK_SERVER {
public:
    // The zeroed address leaves port 0, so the kernel picks a free port and getsockname reads it
    // back. If any step fails, port_ stays 0.
    LOOPBACK_SERVER()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LOOPBACK_SERVER()
    {
        close_client();
        if (listener_ >= 0)
            ::close(listener_);
    }
    LOOPBACK_SERVER(const LOOPBACK_SERVER &) = delete;
    LOOPBACK_SERVER &operator=(const LOOPBACK_SERVER &) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // poll first, so that a client that never connects fails after timeout_ms instead of blocking
    // the test. Only the latest accepted socket is kept in client_.
    bool accept_client(int timeout_ms = 2000)
    {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, timeout_ms) != 1)
            return false;
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }

    // Loops because send may write only part of the text. MSG_NOSIGNAL makes a closed peer give an
    // error instead of raising SIGPIPE.
    bool send(const std::string &text) const
    {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t count = ::send(client_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            done += static_cast<size_t>(count);
        }
        return true;
    }

    // Gathers data until none arrives for timeout_ms or the peer closes. The total wait can
    // therefore be longer than timeout_ms while data keeps coming.
    std::string receive(int timeout_ms) const
    {
        std::string text;
        char buffer[4096];
        for (;;) {
            pollfd entry{client_, POLLIN, 0};
            if (::poll(&entry, 1, timeout_ms) != 1)
                break;
            ssize_t count = ::recv(client_, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            text.append(buffer, static_cast<size_t>(count));
        }
        return text;
    }

    void close_client()
    {
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }

    // Closes with a reset instead of an orderly shutdown.
    void reset_client()
    {
        // Lingering on with a zero timeout makes close send a reset.
        linger option{1, 0};
        ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        close_client();
    }

    int client() const { return client_; }

private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

// A peer that never answers a connection, as one behind a firewall that drops packets: a
// listening socket with a backlog of 0, filled by one connection of its own, so the kernel
// ignores every further connection request.
class SILENT_PEER {
public:
    // Backlog 0, then connects the filler to itself so the queue is full. port_ is set only if
    // that connect succeeds, which is what ok() reports.
    SILENT_PEER()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler_ >= 0 && ::connect(filler_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SILENT_PEER()
    {
        if (filler_ >= 0)
            ::close(filler_);
        if (listener_ >= 0)
            ::close(listener_);
    }
    SILENT_PEER(const SILENT_PEER &) = delete;
    SILENT_PEER &operator=(const SILENT_PEER &) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};
