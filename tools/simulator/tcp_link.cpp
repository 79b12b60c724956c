/*
 * Serves the link as a loopback TCP socket. open() binds a nonblocking listener, and while no
 * client is connected control_fd() names that listener, so handle_control() accepts one client and
 * reports its arrival. read() and write() return 0 when a call would block or was interrupted. On
 * any other failure, or when a read finds the peer closed, they drop the client and return -1, and
 * control_fd() names the listener again for the next client. unplug() closes both descriptors, and
 * the destructor calls it.
 */
#include "tools/simulator/tcp_link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

TCP_LINK::~TCP_LINK() { unplug(); }

void TCP_LINK::unplug() {
    drop_client();
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
}

bool TCP_LINK::open(std::string &error) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int on = 1;
    // SO_REUSEADDR lets a new run bind the same port while connections of an earlier run still
    // linger in TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back the chosen one, so
    // address() reports the real port.
    if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port_) + ": " + std::strerror(errno);
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    return true;
}

LINK::CLIENT_CHANGE TCP_LINK::handle_control() {
    // One client at a time: further connections stay in the listen backlog until this one is
    // dropped.
    if (client_ >= 0)
        return CLIENT_CHANGE::NONE;
    client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // A failed accept, such as EAGAIN after a waiting connection vanished, is not an error: the
    // listener stays open and is simply polled again.
    if (client_ < 0)
        return CLIENT_CHANGE::NONE;
    int on = 1;
    // TCP_NODELAY sends small replies at once instead of holding them back to merge with later
    // bytes.
    setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return CLIENT_CHANGE::ARRIVED;
}

void TCP_LINK::drop_client() {
    if (client_ >= 0)
        close(client_);
    client_ = -1;
}

ssize_t TCP_LINK::read(uint8_t *buffer, size_t size) {
    if (client_ < 0)
        return -1;
    ssize_t count = recv(client_, buffer, size, 0);
    if (count > 0)
        return count;
    // A count of 0 means the peer closed the connection, so it falls through to drop_client like a
    // hard error.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    drop_client();
    return -1;
}

ssize_t TCP_LINK::write(const void *data, size_t size) {
    if (client_ < 0)
        return -1;
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would end
    // the process; a short count is returned as is and the caller sends the rest.
    ssize_t count = send(client_, data, size, MSG_NOSIGNAL);
    if (count >= 0)
        return count;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    drop_client();
    return -1;
}
