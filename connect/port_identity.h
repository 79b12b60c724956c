// PORT_IDENTITY: what tells a serial port apart beyond its node name, so that a port that went
// away can be recognised when it comes back. A USB adapter may return under another name
// (ttyUSB0 comes back as ttyUSB1 when the old node was still held), but it keeps its serial
// number and, unless it moved to another socket, its place on the bus; a multi-port adapter
// has one interface per port under one serial number.
//
// Threads: a plain value; main thread only where it is built (linux_udev.h).
#pragma once

#include <string>
#include <vector>

struct PORT_IDENTITY {
    std::string name;           // the port's name as the port records hold it
    std::string usb_serial;     // the USB device's serial number; empty when it has none
    std::string usb_port;       // its place on the bus ("1-1.2"); empty when not USB
    std::string usb_interface;  // configuration and interface ("1.0") of this port

    bool is_usb() const { return !usb_port.empty(); }
    // Both are ports of USB adapters on the same interface, and the adapter is the same one:
    // the same serial number, or, when neither has one, the same place on the bus.
    bool same_adapter(const PORT_IDENTITY &other) const;
    // The port of present that is lost coming back: the one of the same name unless it is
    // another USB adapter, else for a USB adapter the one that is the same adapter under
    // another name. Null when none is.
    static const PORT_IDENTITY *returned(const PORT_IDENTITY &lost, const std::vector<PORT_IDENTITY> &present);
};
