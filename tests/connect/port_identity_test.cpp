// Which present port is a lost one coming back: by its name, or for a USB adapter that
// returned under another name by the adapter's serial number and place on the bus.
#include "connect/port_identity.h"

#include <gtest/gtest.h>

namespace {

// One scenario: a lost port, the ports present now, and the name returned() should pick.
struct RETURN_CASE {
    const char *what;
    PORT_IDENTITY lost;
    std::vector<PORT_IDENTITY> present;
    const char *expected;  // the name found; null: none
};

// A USB identity written in the same field order as the cases below: a port name, an adapter
// serial number, a bus place such as "1-1.2", and a fourth value that tells the ports of one
// multi-port adapter apart.
const PORT_IDENTITY FTDI_A{"ttyUSB0", "A10K5XYZ", "1-1.2", "1.0"};

// The cases pin these rules. With a serial number, serial and fourth value must match, whatever
// the socket. Without one, bus place and fourth value must match. A serial number on only one side
// never matches. The old name is accepted when the port under it has no USB identity, but not when
// another serial holds it. A port without USB identity is found only by name.
const RETURN_CASE CASES[] = {
    {"a virtual port by its path", {"/tmp/sim/kvx", {}, {}, {}}, {{"/tmp/sim/kvx", {}, {}, {}}}, "/tmp/sim/kvx"},
    {"a virtual port that is not back", {"/tmp/sim/kvx", {}, {}, {}}, {{"/tmp/sim/other", {}, {}, {}}}, nullptr},
    {"nothing present", FTDI_A, {}, nullptr},
    {"a USB adapter under its old name", FTDI_A, {{"ttyUSB0", "A10K5XYZ", "1-1.2", "1.0"}}, "ttyUSB0"},
    {"a USB adapter under a new name", FTDI_A,
     {{"ttyS0", {}, {}, {}}, {"ttyUSB1", "A10K5XYZ", "1-1.2", "1.0"}}, "ttyUSB1"},
    {"the same adapter in another socket", FTDI_A, {{"ttyUSB3", "A10K5XYZ", "2-4", "1.0"}}, "ttyUSB3"},
    {"another adapter took the old name", FTDI_A,
     {{"ttyUSB0", "B77Q", "1-1.2", "1.0"}, {"ttyUSB1", "A10K5XYZ", "1-1.2", "1.0"}}, "ttyUSB1"},
    {"another adapter took the old name and ours is not back", FTDI_A, {{"ttyUSB0", "B77Q", "1-1.2", "1.0"}}, nullptr},
    {"the old name that udev says nothing about", FTDI_A, {{"ttyUSB0", {}, {}, {}}}, "ttyUSB0"},
    {"another port of the same multi-port adapter", {"ttyUSB2", "FT4232", "1-3", "1.2"},
     {{"ttyUSB4", "FT4232", "1-3", "1.0"}, {"ttyUSB5", "FT4232", "1-3", "1.1"}}, nullptr},
    {"a multi-port adapter's port under a new name", {"ttyUSB2", "FT4232", "1-3", "1.2"},
     {{"ttyUSB4", "FT4232", "1-3", "1.0"}, {"ttyUSB6", "FT4232", "1-3", "1.2"}}, "ttyUSB6"},
    {"an adapter without serial number in the same socket", {"ttyUSB0", {}, "1-1.4", "1.0"},
     {{"ttyUSB1", {}, "1-1.4", "1.0"}}, "ttyUSB1"},
    {"an adapter without serial number in another socket", {"ttyUSB0", {}, "1-1.4", "1.0"},
     {{"ttyUSB1", {}, "1-1.3", "1.0"}}, nullptr},
    {"a serial number on one side only", {"ttyUSB0", {}, "1-1.4", "1.0"}, {{"ttyUSB1", "X1", "1-1.4", "1.0"}},
     nullptr},
    {"a port without USB identity never matches by identity", {"ttyACM0", {}, {}, {}}, {{"ttyACM1", {}, {}, {}}},
     nullptr},
};

TEST(PortIdentity, ALostPortIsFoundByNameOrByItsUsbAdapter)
{
    for (const RETURN_CASE &c : CASES) {
        // Each case passes the lost identity and the present list; the result points into present,
        // or is null.
        const PORT_IDENTITY *found = PORT_IDENTITY::returned(c.lost, c.present);
        // googletest evaluates the streamed message only when the check fails, so found->name is
        // read only when found is not null.
        if (c.expected == nullptr)
            EXPECT_EQ(found, nullptr) << c.what << ": " << found->name;
        else if (found == nullptr)
            ADD_FAILURE() << c.what << ": nothing found";
        else
            EXPECT_EQ(found->name, c.expected) << c.what;
    }
}

}  // namespace
