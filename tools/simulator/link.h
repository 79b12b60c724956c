// LINK: the simulator's end of the connection to its one client, a pseudo-terminal or a TCP
// socket. Every descriptor is non-blocking; the event loop polls them. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

class LINK {
public:
    virtual ~LINK() = default;

    // Creates the endpoint; false with a reason on failure.
    virtual bool open(std::string &error) = 0;
    // What "ready" announces: the published path or the port number.
    virtual std::string address() const = 0;
    // The descriptor carrying the client's bytes, or -1 while no client is connected.
    virtual int data_fd() const = 0;
    enum class CLIENT_CHANGE { NONE, ARRIVED, LEFT };

    // The descriptor that signals a client arriving or leaving, or -1 when there is none to
    // watch at the moment.
    virtual int control_fd() const { return -1; }
    // Handles what control_fd() signalled.
    virtual CLIENT_CHANGE handle_control() { return CLIENT_CHANGE::NONE; }
    // Whether a client is there to receive bytes; what is sent while none is, is lost, as on
    // a serial line nobody listens to.
    virtual bool client_present() const = 0;
    // The line rate the client chose, 0 when the link has none.
    virtual uint32_t client_baud() const { return 0; }

    // Reads what is there: > 0 bytes, 0 nothing now, -1 the client went away (the link is
    // then back to waiting for a client).
    virtual ssize_t read(uint8_t *buffer, size_t size) = 0;
    // Writes what fits: the count written (0 when the port is full), -1 the client went away.
    virtual ssize_t write(const void *data, size_t size) = 0;

    // Takes the endpoint away as a pulled cable or adapter would: the client is cut off and
    // nothing is there to connect to until open() makes it again at the same address.
    virtual void unplug() = 0;
};
