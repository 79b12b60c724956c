// A device table for the connection tests, standing in for the application's (which lives in
// a layer above connect/).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "connect/device_catalog.h"

// One catalog row. The TEST_CATALOG overrides read its fields by the row's position in the list
// given to the constructor.
struct TEST_DEVICE {
    std::string name_contains;
    std::vector<std::string> connect_strings;
    std::vector<std::string> disconnect_strings;
    bool generic = false;
};

class TEST_CATALOG : public DEVICE_CATALOG {
public:
    // Copies the rows, so a device number is simply the row's index in the initializer list.
    TEST_CATALOG(std::initializer_list<TEST_DEVICE> devices) : devices_(devices) {}

    int device_count() const override { return static_cast<int>(devices_.size()); }
    // at() throws std::out_of_range for a device or string index outside the lists instead of
    // reading past them.
    const char *name_contains(int device) const override { return devices_.at(static_cast<size_t>(device)).name_contains.c_str(); }
    bool generic(int device) const override { return devices_.at(static_cast<size_t>(device)).generic; }
    int string_count(int device, ACTION action) const override { return static_cast<int>(strings(device, action).size()); }
    const char *string_value(int device, ACTION action, int index) const override
    {
        return strings(device, action).at(static_cast<size_t>(index)).c_str();
    }

private:
    // Returns the connect strings for ACTION::CONNECT and the disconnect strings for every other
    // action.
    const std::vector<std::string> &strings(int device, ACTION action) const
    {
        const TEST_DEVICE &entry = devices_.at(static_cast<size_t>(device));
        return action == ACTION::CONNECT ? entry.connect_strings : entry.disconnect_strings;
    }

    std::vector<TEST_DEVICE> devices_;
};
