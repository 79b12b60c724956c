// Port keys, the refresh of the port records (sorting, filter, arrival and removal, IP mode),
// virtual ports, lock files, the latency timer and the device monitor.
#include <gtest/gtest.h>

#include "tests/connect/stdout_capture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

#include "connect/connection.h"
#include "connect/ipconn.h"
#include "connect/linux_udev.h"
#include "util/timeutil.h"

namespace {

namespace fs = std::filesystem;

// The system's enumeration replaced by a list the test controls (no adapters to plug here).
class SCRIPTED_PORTS : public CONNECTION {
public:
    using CONNECTION::CONNECTION;
    // Returns a copy of whatever the test last stored in entries, so each refresh_ports call in
    // RefreshTest sees exactly that list, in that order, instead of the machine's real ports.
    std::vector<PORT_ENTRY> enumerate_ports() override { return entries; }
    std::vector<PORT_ENTRY> entries;
};

// Walks every slot of the fixed table in index order and skips unused slots, so the result shows
// the table's stored order; after the first refresh below that is ttyS0, ttyUSB3, ttyUSB12, not
// the order the system listed them.
std::vector<std::string> record_names(CONNECTION &connection)
{
    std::vector<std::string> names;
    for (int i = 0; i < PORT_TABLE::RECORDS; ++i)
        if (connection.records().at(i).used())
            names.emplace_back(connection.records().at(i).name);
    return names;
}

// mkdtemp replaces the XXXXXX with unique characters and creates the directory; the destructor
// removes it with everything the test wrote inside, even when an assertion leaves the test early.
class TempFolder {
public:
    TempFolder()
    {
        // Must be a writable array, because mkdtemp rewrites the X characters in place.
        char pattern[] = "/tmp/korvex-connect-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// The table pins the key rule: family base plus the name's number plus one. ttyS starts at 0,
// ttyUSB at 10000, ttyACM at 20000, ttyAMA at 30000, ttyXRUSB at 40000 and rfcomm at 50000. For
// example ttyUSB12 gives 10000 + 12 + 1 = 10013. A name without digits, like "ttyUSB", gets the
// same 10001 as ttyUSB0, and the +1 keeps every key above zero.
TEST(PortKey, SortsLikeTheNamesAndNeverZero)
{
    struct CASE {
        const char *name;
        int32_t key;
    } cases[] = {
        {"ttyS0", 1}, {"ttyS3", 4}, {"ttyUSB0", 10001}, {"ttyUSB12", 10013}, {"ttyACM2", 20003},
        {"ttyAMA0", 30001}, {"ttyXRUSB1", 40002}, {"rfcomm0", 50001}, {"ttyUSB", 10001},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(PORT_TABLE::serial_key(c.name), c.key) << c.name;
    // Pseudo-terminals sort at 60000 or above, a step of 9 from pts/3 to pts/12 keeps numeric
    // order, and any other path lands in a different family of 10000.
    int32_t pts3 = PORT_TABLE::serial_key("/dev/pts/3");
    int32_t pts12 = PORT_TABLE::serial_key("/dev/pts/12");
    int32_t other = PORT_TABLE::serial_key("/tmp/sim7");
    EXPECT_GE(pts3, 60000);
    EXPECT_EQ(pts12 - pts3, 9);
    EXPECT_NE(other / 10000, pts3 / 10000);
    EXPECT_EQ(PORT_TABLE::serial_key("/dev/pts/3"), pts3);  // a family keeps its place
    // An overflowing number is clamped to the top of its family: 10000 + 9998 + 1 = 19999.
    EXPECT_EQ(PORT_TABLE::serial_key("ttyUSB99999999999999"), 10000 + 9998 + 1);
    // number_key reads decimal digits, gives 0 for a name with no number, and clamps a value past
    // int32 to INT32_MAX.
    EXPECT_EQ(PORT_TABLE::number_key("5025"), 5025);
    EXPECT_EQ(PORT_TABLE::number_key("telnet"), 0);
    EXPECT_EQ(PORT_TABLE::number_key("99999999999"), INT32_MAX);
}

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override { options.latency_ms = 0; }

    // Installs the scripted list, runs one refresh while stdout is captured, and returns the
    // attached/removed lines it printed, so tests can check both the announcements and the
    // records.
    std::string refresh(std::vector<PORT_ENTRY> entries)
    {
        connection.entries = std::move(entries);
        STDOUT_CAPTURE capture;
        connection.refresh_ports();
        return capture.take();
    }

    PROGRAM_OPTIONS options;
    GLOBAL_SETTINGS settings;
    // Declared after options and settings, so both are already constructed when the connection
    // receives them; members are built in declaration order.
    SCRIPTED_PORTS connection{std::make_unique<COMPORT>(), nullptr, options, settings};
};

// Announcements follow the order the system listed the ports, while the table is sorted by key.
// record_by_name ignores case ("TTYUSB3" finds ttyUSB3), and ttyUSB3's key is 10000 + 3 + 1 =
// 10004.
TEST_F(RefreshTest, NewPortsAreAnnouncedInSystemOrderAndSortedByKey)
{
    std::string printed = refresh({{"ttyUSB12 (FT232R USB UART)", "ttyUSB12"}, {"ttyUSB3 (CP2102)", "ttyUSB3"},
                                   {"ttyS0 (serial8250)", "ttyS0"}});
    EXPECT_EQ(printed, "ttyUSB12 attached\nttyUSB3 attached\nttyS0 attached\n");
    EXPECT_EQ(record_names(connection), (std::vector<std::string>{"ttyS0", "ttyUSB3", "ttyUSB12"}));
    EXPECT_STREQ(connection.record_by_name("TTYUSB3")->description, "ttyUSB3 (CP2102)");
    EXPECT_EQ(connection.key_of("ttyUSB12"), 10013);
    EXPECT_EQ(connection.record_by_number(10004), connection.record_by_name("ttyUSB3"));

    // New ports are announced first, then vanished ones in table order, each removal followed by
    // an empty line. An unchanged list prints nothing at all.
    printed = refresh({{"ttyUSB3 (CP2102)", "ttyUSB3"}, {"ttyACM0 (Pico)", "ttyACM0"}});
    EXPECT_EQ(printed, "ttyACM0 attached\nttyS0 removed\n\nttyUSB12 removed\n\n");
    EXPECT_EQ(record_names(connection), (std::vector<std::string>{"ttyUSB3", "ttyACM0"}));
    EXPECT_EQ(refresh({{"ttyUSB3 (CP2102)", "ttyUSB3"}, {"ttyACM0 (Pico)", "ttyACM0"}}), "");
}

// The filter is matched against the description, not the name. That is why "Communications" keeps
// only ttyS1, and "ttyUSB1" matches "ttyUSB10 (...)" but not ttyUSB4.
TEST_F(RefreshTest, UartFilterIsACaseSensitiveSubstringOfTheDescription)
{
    struct CASE {
        const char *filter;
        std::vector<std::string> listed;
    } cases[] = {
        {"", {"ttyS1", "ttyUSB4", "ttyUSB10"}},
        {"USB", {"ttyUSB4", "ttyUSB10"}},
        {"usb", {}},
        {"ttyUSB1", {"ttyUSB10"}},
        {"Communications", {"ttyS1"}},
    };
    // The same connection is reused and only the option changes, so each refresh must also drop
    // ports that stop passing the new filter. For example, "usb" after "USB" must leave the table
    // empty.
    for (const CASE &c : cases) {
        std::snprintf(options.UART, sizeof options.UART, "%s", c.filter);
        refresh({{"ttyUSB4 (USB Serial Port)", "ttyUSB4"}, {"ttyS1 (Communications Port)", "ttyS1"},
                 {"ttyUSB10 (USB Serial Port)", "ttyUSB10"}});
        EXPECT_EQ(record_names(connection), c.listed) << c.filter;
    }
}

// 300 ports exceed the table, so the count stops at PORT_TABLE::RECORDS and add_record returns
// null once no slot is free. first_record also reports the slot it found through index.
TEST_F(RefreshTest, FullTableIgnoresFurtherPorts)
{
    std::vector<PORT_ENTRY> entries;
    for (int i = 0; i < 300; ++i)
        entries.push_back({"ttyUSB" + std::to_string(i) + " (x)", "ttyUSB" + std::to_string(i)});
    refresh(entries);
    EXPECT_EQ(connection.record_count(), PORT_TABLE::RECORDS);
    EXPECT_EQ(connection.add_record("ttyACM0"), nullptr);
    int index = -1;
    EXPECT_STREQ(connection.first_record(index)->name, "ttyUSB0");
    EXPECT_EQ(index, 0);
}

// Paths outside the known families must still get distinct positive keys, including leading zeros,
// an empty number and numbers far past 9999.
TEST(PortKey, EveryVirtualPortHasItsOwnKey)
{
    // Names that share their digits' value, or whose numbers run past a family's range.
    const std::vector<std::string> names = {
        "/tmp/sim1", "/tmp/sim01", "/tmp/sim001", "/tmp/sim", "/tmp/sim0", "/tmp/sim00", "/tmp/sim10",
        "/tmp/sim010", "/tmp/sim9998", "/tmp/sim9999", "/tmp/sim10001", "/tmp/sim1001", "/tmp/sim100001",
        "/tmp/sim99999999999999", "/tmp/sim99999999999998",
    };
    // emplace refuses a key already present and returns the earlier entry, so the failure message
    // names both colliding paths.
    std::map<int32_t, std::string> seen;
    for (const std::string &name : names) {
        int32_t key = PORT_TABLE::serial_key(name.c_str());
        EXPECT_GT(key, 0) << name;
        auto [place, added] = seen.emplace(key, name);
        EXPECT_TRUE(added) << name << " has the key of " << place->second;
    }
    // A number without leading zeros still sorts like the names within its family.
    EXPECT_EQ(PORT_TABLE::serial_key("/tmp/sim12") - PORT_TABLE::serial_key("/tmp/sim3"), 9);
    // Within a family the step is still 12 - 3 = 9, while known device names keep the numeric
    // rule, under which 01 and 1 share a key.
    EXPECT_EQ(PORT_TABLE::serial_key("ttyUSB01"), PORT_TABLE::serial_key("ttyUSB1"));  // real names keep their rule
}

// Virtual entries carry descriptions ending in " (virtual)", so this filter keeps only the two
// files. sim1 and sim01 share a number value but must still be two records.
TEST(VirtualPorts, EachPathConnectsItsOwnRecord)
{
    TempFolder folder;
    std::string one = folder.path / "sim1";
    std::string zero_one = folder.path / "sim01";
    std::ofstream(one).put('x');
    std::ofstream(zero_one).put('x');
    PROGRAM_OPTIONS options;
    GLOBAL_SETTINGS settings;
    std::snprintf(options.ports, sizeof options.ports, "%s,%s", one.c_str(), zero_one.c_str());
    std::snprintf(options.UART, sizeof options.UART, "(virtual)");  // whatever ports this machine has
    CONNECTION connection(std::make_unique<COMPORT>(), nullptr, options, settings);
    STDOUT_CAPTURE capture;
    connection.refresh_ports();
    ASSERT_EQ(connection.record_count(), 2);
    // Looking each path up by its own key must lead back to a record carrying that exact path.
    for (const std::string &path : {one, zero_one}) {
        PORT_RECORD *record = connection.record_by_number(connection.key_of(path.c_str()));
        ASSERT_NE(record, nullptr) << path;
        EXPECT_EQ(record->name, path);
    }
}

// The path does not exist at the first refresh, so the table starts empty. follow_virtual_ports
// alone then has to notice the file appearing and disappearing.
TEST(VirtualPorts, PathsThatAppearOrVanishAreFollowedWhileDisconnected)
{
    TempFolder folder;
    std::string path = folder.path / "sim5";
    PROGRAM_OPTIONS options;
    GLOBAL_SETTINGS settings;
    std::snprintf(options.ports, sizeof options.ports, "%s", path.c_str());
    std::snprintf(options.UART, sizeof options.UART, "(virtual)");
    CONNECTION connection(std::make_unique<COMPORT>(), nullptr, options, settings);
    STDOUT_CAPTURE capture;
    connection.refresh_ports();
    EXPECT_EQ(connection.record_count(), 0);
    auto follow_until = [&](int count) {
        uint32_t start = milliseconds_now();
        // Polls every 20 ms for up to 10 s. Subtracting as uint32 and casting to int32 keeps the
        // elapsed time right even if the millisecond counter wraps between start and now.
        while (connection.record_count() != count && static_cast<int32_t>(milliseconds_now() - start) < 10000) {
            connection.follow_virtual_ports();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return connection.record_count() == count;
    };
    std::ofstream(path).put('x');
    EXPECT_TRUE(follow_until(1));
    fs::remove(path);
    EXPECT_TRUE(follow_until(0));
    const std::string &printed = capture.take();
    // The attached line must come before the removed line. A missing "attached" gives npos, the
    // largest value, so the comparison fails.
    EXPECT_LT(printed.find(path + " attached"), printed.find(path + " removed")) << printed;
}

TEST(VirtualPorts, ExistingPathsOfThePortsOptionAreListed)
{
    TempFolder folder;
    std::string present = folder.path / "sim0";
    std::string claimed = folder.path / "sim1";
    std::ofstream(present).put('x');
    std::ofstream(claimed).put('x');
    PROGRAM_OPTIONS options;
    GLOBAL_SETTINGS settings;
    // Spaces around entries must be ignored and a path that does not exist must be left out; each
    // existing path is listed with its name followed by " (virtual)".
    std::snprintf(options.ports, sizeof options.ports, " %s , %s/missing,%s", present.c_str(), folder.path.c_str(),
                  claimed.c_str());
    CONNECTION connection(std::make_unique<COMPORT>(), nullptr, options, settings);
    std::vector<PORT_ENTRY> entries = connection.enumerate_ports();
    auto listed = [&](const std::string &name) {
        return std::any_of(entries.begin(), entries.end(), [&](const PORT_ENTRY &e) {
            return e.name == name && e.description == name + " (virtual)";
        });
    };
    EXPECT_TRUE(listed(present));
    EXPECT_TRUE(listed(claimed));
    EXPECT_FALSE(listed(folder.path.string() + "/missing"));
}

// port_claimed searches each colon-separated folder for "LCK..<base name>", skipping folders that
// do not exist. It counts the port as claimed only when the file holds, after leading spaces, the
// PID of a running process. So this process's PID claims ttyUSB0, while 999999999, unreadable text
// or no file leave a port free. A full device path is reduced to its last component.
TEST(LockFiles, PortClaimedOnlyByALivingProcess)
{
    TempFolder folder;
    std::ofstream(folder.path / "LCK..ttyUSB0") << "      " << ::getpid() << "\n";
    std::ofstream(folder.path / "LCK..ttyUSB1") << "  999999999\n";
    std::ofstream(folder.path / "LCK..ttyUSB2") << "garbage\n";
    std::string folders = "/nonexistent:" + folder.path.string();
    EXPECT_TRUE(port_claimed("ttyUSB0", folders.c_str()));
    EXPECT_TRUE(port_claimed("/some/where/ttyUSB0", folders.c_str()));
    EXPECT_FALSE(port_claimed("ttyUSB1", folders.c_str()));
    EXPECT_FALSE(port_claimed("ttyUSB2", folders.c_str()));
    EXPECT_FALSE(port_claimed("ttyUSB3", folders.c_str()));
}

// Under the given root, the timer lives at bus/usb-serial/devices/<name>/latency_timer.
// adjust_latency writes and returns true only when the value differs. It prints one line with the
// old and new value, and returns false without output for an adapter that has no such file.
TEST(Latency, ChangedOnlyWhenDifferentAndReadBack)
{
    TempFolder folder;
    fs::path device = folder.path / "bus/usb-serial/devices/ttyUSB0";
    fs::create_directories(device);
    std::ofstream(device / "latency_timer") << "16\n";
    const char *root = folder.path.c_str();
    STDOUT_CAPTURE capture;
    EXPECT_TRUE(adjust_latency("ttyUSB0", 1, root));
    EXPECT_FALSE(adjust_latency("ttyUSB0", 1, root));  // already there: nothing written or printed
    EXPECT_FALSE(adjust_latency("ttyUSB1", 1, root));  // no such adapter
    std::string printed = capture.take();
    EXPECT_EQ(printed, "(Found port ttyUSB0 in sysfs: latency was 16, now 1) ");
    int value = 0;
    std::ifstream(device / "latency_timer") >> value;
    EXPECT_EQ(value, 1);
}

// With no device events pending, reader returns 0, whether or not it is passed the monitor.
TEST(DeviceMonitor, StartsAndReportsNothingWhenNothingHappened)
{
    DEVICE_MONITOR monitor;
    ASSERT_TRUE(monitor.start());
    EXPECT_GE(monitor.fd(), 0);
    EXPECT_EQ(DEVICE_MONITOR::reader(monitor.fd(), &monitor), 0u);
    EXPECT_EQ(DEVICE_MONITOR::reader(monitor.fd(), nullptr), 0u);
}

TEST(SystemPorts, EnumerationNamesEveryEntryWithItsDescription)
{
    // rfind(prefix, 0) == 0 is a prefix test: each description must begin with the entry's name
    // and " (".
    for (const PORT_ENTRY &entry : list_serial_ports()) {
        EXPECT_FALSE(entry.name.empty());
        EXPECT_EQ(entry.description.rfind(entry.name + " (", 0), 0u) << entry.description;
    }
}

}  // namespace
