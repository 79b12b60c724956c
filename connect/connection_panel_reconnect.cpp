// The connection panel's automatic reconnection ("reconnect" option or setting), kept apart from
// the panel's specified frame so that, without the option, the panel acts exactly as before.
//
// A lost port (the hardware thread's disconnect request, or the connected port leaving the
// enumeration) is not recorded as a user disconnect: "user_connect_port" keeps naming it and
// the panel waits, showing "Waiting for %s to return". Once a second it looks for the port
// among the records: by its name when its device node exists again, or, for a USB adapter that
// came back under another name, by the adapter's identity (port_identity.h). A TCP peer is
// simply tried every 2 s. The reconnection is the panel's normal asynchronous attempt; one
// that fails leaves the panel waiting. The plug, the port's button and Alt+I end the waiting
// as they would end a connection.
//
// Main thread only, like the rest of the panel.
#include <cstdio>

#include "connect/connection_panel.h"
#include "connect/linux_udev.h"
#include "connect/virtual_port_watch.h"

namespace {

void copy_setting(char (&setting)[KV_STRING_SIZE], const char *value)
{
    std::snprintf(setting, sizeof setting, "%s", value);
}

bool device_exists(const char *name)
{
    char path[PORT_RECORD::TEXT_SIZE + 8];
    COMPORT::device_path(name, path, sizeof path);
    return VIRTUAL_PORT_WATCH::exists(path);
}

}  // namespace

bool CONNECTION_PANEL::reconnect_enabled() const
{
    return options_.reconnect || settings_.reconnect;
}

// The identity is read while the port is there: a USB adapter that is gone has none.
void CONNECTION_PANEL::note_connected_port()
{
    if (!reconnect_enabled())
        return;
    if (PORT_RECORD *current = current_record())
        reconnect_.note_connected(ip_mode() ? PORT_IDENTITY{current->name, {}, {}, {}} : port_identity(current->name));
}

// The hardware thread lost the connected port: true when the panel now waits for it.
bool CONNECTION_PANEL::wait_for_lost_port()
{
    PORT_RECORD *current = current_record();
    if (!reconnect_enabled() || connecting() || current == nullptr)
        return false;
    // A connection made outside the panel's own attempts (a firmware run's reconnection)
    // was not noted.
    if (reconnect_.port().name != current->name)
        note_connected_port();
    disconnect(true);
    start_waiting();
    return true;
}

void CONNECTION_PANEL::remove_record(PORT_RECORD *record)
{
    bool lost = record != nullptr && record == current_record() && !connecting() && reconnect_enabled();
    if (lost && reconnect_.port().name != record->name)
        note_connected_port();
    CONNECTION::remove_record(record);
    if (lost)
        start_waiting();
}

void CONNECTION_PANEL::start_waiting()
{
    reconnect_.begin(ip_mode());
    show_status("Waiting for %s to return", reconnect_.port().name.c_str());
    post_layout_request();
}

bool CONNECTION_PANEL::stop_waiting()
{
    if (!reconnect_.waiting())
        return false;
    reconnect_.end();
    if (connecting())
        disconnect(true);
    const char *name = reconnect_.port().name.c_str();
    copy_setting(settings_.user_disconnect_port, name);
    copy_setting(settings_.user_connect_port, "");
    show_status("Disconnected from %s", name);
    post_layout_request();
    return true;
}

// The record of the waited-for port when it is back: its device node exists and it is the
// same port (port_identity.h).
PORT_RECORD *CONNECTION_PANEL::returned_record()
{
    const PORT_IDENTITY &lost = reconnect_.port();
    if (ip_mode())
        return record_by_name(lost.name.c_str());
    std::vector<PORT_IDENTITY> present;
    for (int i = 0; i < PORT_TABLE::RECORDS; ++i) {
        const PORT_RECORD &record = records().at(i);
        if (record.used() && device_exists(record.name))
            present.push_back(lost.is_usb() ? port_identity(record.name) : PORT_IDENTITY{record.name, {}, {}, {}});
    }
    const PORT_IDENTITY *found = PORT_IDENTITY::returned(lost, present);
    return found != nullptr ? record_by_name(found->name.c_str()) : nullptr;
}

// Once a frame while waiting: starts the reconnection when the port is back.
void CONNECTION_PANEL::follow_lost_port()
{
    if (!reconnect_.waiting() || connecting() || has_thread() || connected_key() != 0 || !reconnect_.look_due())
        return;
    PORT_RECORD *record = returned_record();
    if (record == nullptr)
        return;
    if (begin_connect(record)) {
        post_layout_request();
        return;
    }
    std::printf("%s\n", connection_message());
    reconnect_.retry_later();
}

// The end of an attempt made while waiting: connected, the waiting is over and the port,
// which may have come back under another name, is the one to connect to; failed, the panel
// goes on waiting.
void CONNECTION_PANEL::reconnection_ended(ATTEMPT result)
{
    if (result == ATTEMPT::CONNECTED) {
        reconnect_.end();
        note_connected_port();
        copy_setting(settings_.user_connect_port, reconnect_.port().name.c_str());
        copy_setting(settings_.user_disconnect_port, "");
        return;
    }
    std::printf("%s\n", connection_message());
    reconnect_.retry_later();
    show_status("Waiting for %s to return", reconnect_.port().name.c_str());
}
