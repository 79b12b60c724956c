/*
 * Queries udev about tty devices. It lists serial ports with a model name for each, reads the USB
 * place and serial number behind a port name, checks lock files for a live owner, and sets the
 * usb-serial latency timer through sysfs. DEVICE_MONITOR opens a netlink monitor once in start,
 * and receive or its reader callback then turns each event into DEVICE_ARRIVAL, DEVICE_REMOVAL or
 * 0. The monitor owns its udev context and monitor and releases both when destroyed.
 */
#include "connect/linux_udev.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libudev.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Listing stops after 256 entries.
constexpr size_t MAX_PORTS = 256;

std::string text_or_empty(const char *text)
{
    return text != nullptr ? text : "";
}

const char *driver_of(udev_device *device)
{
    // Returns the first driver found on the device or on any node above it; null when none has
    // one.
    for (udev_device *node = device; node != nullptr; node = udev_device_get_parent(node))
        if (const char *driver = udev_device_get_driver(node))
            return driver;
    return nullptr;
}

// Legacy 8250 ports exist whether or not a UART sits behind them; sysfs's "type" tells.
bool is_real_port(udev_device *device, udev_device *parent)
{
    const char *driver = udev_device_get_driver(parent);
    // Only serial8250 ports are checked; a missing type attribute or a type of 0 excludes the
    // port.
    if (driver == nullptr || std::strcmp(driver, "serial8250") != 0)
        return true;
    const char *type = udev_device_get_sysattr_value(device, "type");
    return type != nullptr && std::atoi(type) != 0;
}

std::string model_of(udev_device *device)
{
    // Preference: the database model name, then ID_MODEL with underscores as spaces, then the
    // driver name; the result may be empty.
    std::string model = text_or_empty(udev_device_get_property_value(device, "ID_MODEL_FROM_DATABASE"));
    if (!model.empty())
        return model;
    model = text_or_empty(udev_device_get_property_value(device, "ID_MODEL"));
    for (char &c : model)
        if (c == '_')
            c = ' ';
    if (!model.empty())
        return model;
    return text_or_empty(driver_of(device));
}

const char *base_name(const char *name)
{
    // Example: "/dev/ttyUSB0" gives "ttyUSB0".
    const char *slash = std::strrchr(name, '/');
    return slash != nullptr ? slash + 1 : name;
}

bool read_number(const std::string &path, int &value)
{
    FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    bool ok = std::fscanf(file, "%d", &value) == 1;
    std::fclose(file);
    return ok;
}

bool write_number(const std::string &path, int value)
{
    FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    bool ok = std::fprintf(file, "%d", value) > 0;
    // The close result counts because the buffered write reaches sysfs only when the file is
    // closed.
    return std::fclose(file) == 0 && ok;
}

// The USB interface above a tty: "1-1.2:1.0" is bus 1, port path 1.2, configuration 1,
// interface 0; the USB device above it holds the serial number.
void read_usb_identity(udev_device *device, PORT_IDENTITY &identity)
{
    udev_device *interface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    const char *place = interface != nullptr ? udev_device_get_sysname(interface) : nullptr;
    const char *colon = place != nullptr ? std::strchr(place, ':') : nullptr;
    // Without a USB interface, or with a name that has no colon, the identity keeps only its name.
    if (colon == nullptr)
        return;
    // For "1-1.2:1.0" this gives usb_port "1-1.2" and usb_interface "1.0".
    identity.usb_port.assign(place, static_cast<size_t>(colon - place));
    identity.usb_interface = colon + 1;
    udev_device *usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (usb != nullptr)
        identity.usb_serial = text_or_empty(udev_device_get_sysattr_value(usb, "serial"));
}

}  // namespace

PORT_IDENTITY port_identity(const char *name)
{
    PORT_IDENTITY identity;
    identity.name = name;
    // A path such as "/dev/ttyUSB0" is not looked up; only a bare name like "ttyUSB0" is.
    if (std::strchr(name, '/') != nullptr)
        return identity;
    udev *context = udev_new();
    if (context == nullptr)
        return identity;
    if (udev_device *device = udev_device_new_from_subsystem_sysname(context, "tty", name)) {
        read_usb_identity(device, identity);
        udev_device_unref(device);
    }
    udev_unref(context);
    return identity;
}

std::vector<PORT_ENTRY> list_serial_ports()
{
    std::vector<PORT_ENTRY> entries;
    udev *context = udev_new();
    if (context == nullptr)
        return entries;
    udev_enumerate *enumeration = udev_enumerate_new(context);
    if (enumeration != nullptr && udev_enumerate_add_match_subsystem(enumeration, "tty") >= 0 &&
        udev_enumerate_scan_devices(enumeration) >= 0) {
        udev_list_entry *item = nullptr;
        udev_list_entry_foreach(item, udev_enumerate_get_list_entry(enumeration))
        {
            if (entries.size() >= MAX_PORTS)
                break;
            // Each device is released after use; its parent belongs to it and is not released
            // separately.
            udev_device *device = udev_device_new_from_syspath(context, udev_list_entry_get_name(item));
            if (device == nullptr)
                continue;
            udev_device *parent = udev_device_get_parent(device);
            const char *name = udev_device_get_sysname(device);
            // Devices without a parent are skipped; an entry pairs the text "name (model)" with
            // the bare name.
            if (parent != nullptr && name != nullptr && is_real_port(device, parent))
                entries.push_back({std::string(name) + " (" + model_of(device) + ")", name});
            udev_device_unref(device);
        }
    }
    udev_enumerate_unref(enumeration);
    udev_unref(context);
    return entries;
}

bool port_claimed(const char *name, const char *lock_folders)
{
    std::string folders = lock_folders;
    size_t start = 0;
    // The <= also tries the empty segment after a trailing colon. For "/var/lock:/tmp" and
    // "ttyS0", it tries /var/lock/LCK..ttyS0 and then /tmp/LCK..ttyS0.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string path = folders.substr(start, end - start) + "/LCK.." + base_name(name);
        int pid = 0;
        // Signal 0 only tests that the process exists; EPERM means it exists under another user. A
        // lock file whose process is gone does not count.
        if (read_number(path, pid) && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
            return true;
        start = end + 1;
    }
    return false;
}

bool adjust_latency(const char *name, int wanted_ms, const char *sysfs_root)
{
    std::string path = std::string(sysfs_root) + "/bus/usb-serial/devices/" + base_name(name) + "/latency_timer";
    int old_value = -1;
    // False when there is no latency file, it cannot be read, or it already holds the wanted
    // value.
    if (!read_number(path, old_value) || old_value == -1 || old_value == wanted_ms)
        return false;
    if (!write_number(path, wanted_ms))
        return false;
    int now_value = -1;
    // True only when the value read back matches the one written.
    read_number(path, now_value);
    std::printf("(Found port %s in sysfs: latency was %d, now %d) ", name, old_value, now_value);
    return now_value == wanted_ms;
}

DEVICE_MONITOR::~DEVICE_MONITOR()
{
    if (monitor_ != nullptr)
        udev_monitor_unref(monitor_);
    if (udev_ != nullptr)
        udev_unref(udev_);
}

bool DEVICE_MONITOR::start()
{
    // Calling start again after a success does nothing.
    if (monitor_ != nullptr)
        return true;
    // A context left by an earlier failed start is reused.
    udev_ = udev_ != nullptr ? udev_ : udev_new();
    if (udev_ == nullptr)
        return false;
    struct stat status {};
    // When the udev daemon's control socket exists, events come from udev, after its rules have
    // run; otherwise the raw kernel events are used.
    const char *source = ::stat("/run/udev/control", &status) == 0 ? "udev" : "kernel";
    monitor_ = udev_monitor_new_from_netlink(udev_, source);
    if (monitor_ == nullptr)
        return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        // The monitor is freed on failure so that a later start can try again.
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    fd_ = udev_monitor_get_fd(monitor_);
    // The descriptor is kept for the caller to wait on.
    return fd_ >= 0;
}

uint32_t DEVICE_MONITOR::receive()
{
    if (monitor_ == nullptr)
        return 0;
    udev_device *device = udev_monitor_receive_device(monitor_);
    if (device == nullptr)
        return 0;
    uint32_t event = 0;
    const char *action = udev_device_get_action(device);
    // Any other action, such as "change", gives 0.
    if (action != nullptr && std::strcmp(action, "add") == 0)
        event = DEVICE_ARRIVAL;
    else if (action != nullptr && std::strcmp(action, "remove") == 0)
        event = DEVICE_REMOVAL;
    udev_device_unref(device);
    return event;
}

uint32_t DEVICE_MONITOR::reader(int, void *argument)
{
    // Fits the reader callback shape; the first argument is ignored and a null argument gives 0.
    return argument != nullptr ? static_cast<DEVICE_MONITOR *>(argument)->receive() : 0;
}
