// PORT_TABLE: the 256 port records the connection panel offers, each with a key that is unique,
// non-zero and sorts like the names: key = 10000 x f + n + 1, with n the name's trailing
// decimal number (0 when none) and f the index of the name's other part in the list of known
// prefixes (ttyS, ttyUSB, ttyACM, ttyAMA, ttyXRUSB, rfcomm), or 6 + its position among the other
// prefixes in the order this process first saw them. A virtual port (a name holding a '/')
// keeps leading zeros and all but the last four digits in its prefix, so that every name has
// its own key (sim1 and sim01 differ). In IP mode the name is the TCP port text
// and the key its number.
//
// Threads: main thread only; the hardware thread reads the connected record's name, which does
// not change while it runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// One port as the enumeration found it.
struct PORT_ENTRY {
    std::string description;  // "name (description)"
    std::string name;
};

struct PORT_RECORD {
    static constexpr int TEXT_SIZE = 260;

    char description[TEXT_SIZE] = {};
    char name[TEXT_SIZE] = {};  // empty: a free record
    int32_t key = 0;
    int64_t last_seen = 0;      // microseconds of the connection's clock
    int32_t button = 0;         // UID of the port's button in the last layout

    bool used() const { return name[0] != 0; }
};

class PORT_TABLE {
public:
    static constexpr int RECORDS = 256;

    explicit PORT_TABLE(bool ip_mode = false) : ip_mode_(ip_mode) {}

    static int32_t serial_key(const char *name);
    static int32_t number_key(const char *name);
    int32_t key_for(const char *name) const { return ip_mode_ ? number_key(name) : serial_key(name); }

    // The first free record, named, with its key; null when all are used. Description and
    // last seen are left to the caller.
    PORT_RECORD *add_record(const char *name);
    // Clears the record's name and key (stopping a connection is the caller's business).
    void clear_record(PORT_RECORD *record);
    PORT_RECORD *record_by_name(const char *name);
    PORT_RECORD *record_by_key(int32_t key);
    int32_t key_of(const char *name);
    int record_count() const;
    PORT_RECORD *first_record(int &index_out);
    // Named records in ascending key order first, free records after them.
    void sort_by_key();
    void set_all_last_seen(int64_t when);

    PORT_RECORD &at(int index) { return records_[static_cast<size_t>(index)]; }
    bool ip_mode() const { return ip_mode_; }

private:
    bool ip_mode_ = false;
    std::array<PORT_RECORD, RECORDS> records_{};
};
