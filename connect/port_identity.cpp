/*
 * Decides which present port a lost one is. A port with the same name wins unless both are USB and
 * are different adapters; after that, a USB port may match under another name.
 */
#include "connect/port_identity.h"

bool PORT_IDENTITY::same_adapter(const PORT_IDENTITY &other) const
{
    if (!is_usb() || !other.is_usb() || usb_interface != other.usb_interface)
        return false;
    // A serial number on either side decides the match. Bus places are compared only when both
    // ports lack one.
    if (!usb_serial.empty() || !other.usb_serial.empty())
        return usb_serial == other.usb_serial;
    return usb_port == other.usb_port;
}

const PORT_IDENTITY *PORT_IDENTITY::returned(const PORT_IDENTITY &lost, const std::vector<PORT_IDENTITY> &present)
{
    for (const PORT_IDENTITY &port : present) {
        // A node name that udev says nothing about is taken on its name alone.
        bool other_adapter = lost.is_usb() && port.is_usb() && !lost.same_adapter(port);
        if (port.name == lost.name && !other_adapter)
            return &port;
    }
    for (const PORT_IDENTITY &port : present)
        if (lost.same_adapter(port))
            return &port;
    return nullptr;
}
