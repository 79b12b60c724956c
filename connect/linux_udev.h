// The system's serial ports as udev and sysfs describe them, kept in this one file so that
// libudev and the sysfs paths stay out of the rest of the program: enumeration, the UUCP lock
// files that mark a port as claimed, the USB adapter's latency timer, and the monitor that
// reports device arrival and removal.
#pragma once

#include <cstdint>
#include <vector>

#include "connect/port_identity.h"
#include "connect/port_table.h"

// The serial ports of real hardware (tty devices with a parent device; legacy serial8250
// ports only when sysfs reports a UART type), described as "name (model)" where the model is
// udev's ID_MODEL_FROM_DATABASE, else ID_MODEL with '_' shown as ' ', else the driver name.
// At most 256 entries, in udev's order.
std::vector<PORT_ENTRY> list_serial_ports();

// Whether a UUCP lock file (/run/lock/LCK..<name> or /var/lock/LCK..<name>, name without its
// folder) names a living process: another program has claimed the port. The port is never
// opened to find out (that would toggle its modem lines).
bool port_claimed(const char *name, const char *lock_folders = "/run/lock:/var/lock");

// Sets the FTDI latency timer <sysfs_root>/bus/usb-serial/devices/<name>/latency_timer to
// wanted_ms when it holds another value, reading it back; true only when it changed and now
// reads wanted_ms. A missing or read-only file leaves it alone.
bool adjust_latency(const char *name, int wanted_ms, const char *sysfs_root = "/sys");

// The port's identity: its name, and for a tty on a USB adapter the adapter's serial number and
// the USB interface it sits on (from sysfs through udev, so no udev rules are needed). A name
// that holds a '/' (a virtual port) or that udev does not know has its name alone.
PORT_IDENTITY port_identity(const char *name);

// A udev monitor of the tty subsystem. Its descriptor is watched by the window layer; each
// readable event becomes a device-change message (arrival 0x8000, removal 0x8004).
// Main thread only.
class DEVICE_MONITOR {
public:
    static constexpr uint32_t DEVICE_ARRIVAL = 0x8000;
    static constexpr uint32_t DEVICE_REMOVAL = 0x8004;

    DEVICE_MONITOR() = default;
    ~DEVICE_MONITOR();
    DEVICE_MONITOR(const DEVICE_MONITOR &) = delete;
    DEVICE_MONITOR &operator=(const DEVICE_MONITOR &) = delete;

    // Listens to udevd's events when udevd runs, else to the kernel's. False when neither
    // can be had.
    bool start();
    int fd() const { return fd_; }
    // Consumes one waiting event: DEVICE_ARRIVAL, DEVICE_REMOVAL, or 0 for anything else
    // (or nothing waiting).
    uint32_t receive();
    // The window layer's descriptor reader: argument is the monitor.
    static uint32_t reader(int fd, void *argument);

private:
    struct udev *udev_ = nullptr;
    struct udev_monitor *monitor_ = nullptr;
    int fd_ = -1;
};
