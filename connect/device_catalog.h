// DEVICE_CATALOG: what the hardware thread needs to know about instrument models, without
// depending on the application that loads them. The application implements it over its device
// table (in table order, so that a device index means the same entry on both sides) and hands
// it to the connection at construction.
//
// Threads: the hardware thread reads it while it runs; the table must not change while a
// connection exists (the application loads it once, before connecting).
#pragma once

class DEVICE_CATALOG {
public:
    enum class ACTION { CONNECT, DISCONNECT };

    virtual ~DEVICE_CATALOG() = default;
    virtual int device_count() const = 0;
    // The "name-contains" text of the device at index (0 .. device_count() - 1).
    virtual const char *name_contains(int device) const = 0;
    // A generic entry matches any answer shaped like an "*IDN?" reply that no other entry
    // matches, instead of matching its name-contains text.
    virtual bool generic(int /*device*/) const { return false; }
    virtual int string_count(int device, ACTION action) const = 0;
    virtual const char *string_value(int device, ACTION action, int index) const = 0;
};
