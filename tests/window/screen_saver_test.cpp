// The screen saver is held off while the main window is active, through a real
// org.freedesktop.ScreenSaver peer on a private session bus; without a bus nothing is said
// and nothing waits. The test without a bus runs first: the bus connection is made once per
// process.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "window/main_window.h"

namespace {

// Pumps for at most 20 seconds until done holds, and returns done's final value so that a timeout
// fails the caller's assertion.
bool pump_until(const std::function<bool()> &done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // The layer stops pumping once its window is gone; the bus still needs the events.
        if (!OSW::pump())
            QCoreApplication::processEvents();
        // The short sleep keeps the loop from spinning while messages travel through the bus.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Pumps for a fixed 300 ms whatever happens, giving queued messages and replies time to be
// handled.
void pump_a_while()
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end)
        OSW::pump();
}

// The desktop's side: answers Inhibit with a new cookie and records every call.
class SCREEN_SAVER_SERVICE : public QDBusVirtualObject {
public:
    struct CALL {
        std::string member;
        std::vector<QVariant> arguments;
    };

    // Each call is recorded under the lock before it is answered, so any reply the window sees
    // comes from a call that has already been counted.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        {
            std::lock_guard<std::mutex> hold(lock_);
            calls_.push_back({message.member().toStdString(), {arguments.begin(), arguments.end()}});
        }
        // Inhibit gets a fresh cookie from last_cookie, first 101 and then 102, which the test
        // later expects back in UnInhibit; any other member gets an empty reply.
        if (message.member() == "Inhibit")
            connection.send(message.createReply(QVariant::fromValue(++last_cookie)));
        else
            connection.send(message.createReply());
        return true;
    }
    // Introspection is answered with nothing; calls are handled without it.
    QString introspect(const QString &) const override { return {}; }

    size_t count(const std::string &member)
    {
        std::lock_guard<std::mutex> hold(lock_);
        size_t found = 0;
        for (const CALL &call : calls_)
            found += call.member == member ? 1 : 0;
        return found;
    }
    // Callers wait for a matching call first, so calls_ holds at least one entry here.
    CALL last()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_.back();
    }

    // Atomic because handleMessage may run on the bus library's thread while the test reads the
    // value.
    std::atomic<uint32_t> last_cookie{100};

private:
    // The bus library may call from its own thread.
    std::mutex lock_;
    std::vector<CALL> calls_;
};

// Feeds an activation change straight into the window procedure of the current window, as a focus
// change would.
void activate(bool active)
{
    OSW::window_procedure(OSW::window_handle(), OSW::WM_ACTIVATE, active ? OSW::WA_ACTIVE : OSW::WA_INACTIVE, 0);
}

class ScreenSaverTest : public testing::Test {
protected:
    // The name given to start, "Korvex", is what the test expects as the first Inhibit argument;
    // the shown window is pumped for a while so it settles before the test acts.
    void open_window()
    {
        ASSERT_TRUE(OSW::start(nullptr, "Korvex", true, nullptr, nullptr));
        ASSERT_NE(OSW::create_window(52), nullptr);
        OSW::show_window();
        pump_a_while();
    }
    // Pumping until pump returns false lets the layer finish with the destroyed window before the
    // next test opens one.
    void TearDown() override
    {
        OSW::destroy_window();
        while (OSW::pump()) {
        }
    }
};

TEST_F(ScreenSaverTest, WithoutASessionBusNothingIsSaidAndNothingWaits)
{
    // The directory is made per process and named by the process id.
    std::string runtime = std::filesystem::temp_directory_path() / ("korvex-runtime-" + std::to_string(getpid()));
    std::filesystem::create_directories(runtime);
    const char *old_runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string saved_runtime = old_runtime != nullptr ? old_runtime : "";
    // With the address variable removed and XDG_RUNTIME_DIR pointing at an empty directory, there
    // is no session bus to connect to.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Both streams are captured so that any message about the bus, from the layer or from the bus
    // library, can be searched for.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto start = std::chrono::steady_clock::now();
    open_window();
    // Three rounds of deactivation and activation, the changes that reach the screen saver when a
    // bus exists.
    for (int i = 0; i < 3; ++i) {
        activate(false);
        activate(true);
    }
    pump_a_while();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::string said = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("Bus"), std::string::npos) << said;
    EXPECT_EQ(said.find("bus"), std::string::npos) << said;
    EXPECT_EQ(said.find("ScreenSaver"), std::string::npos) << said;
    std::filesystem::remove_all(runtime);
    // An old value that was unset or empty is restored as unset.
    if (saved_runtime.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
}

// A private session bus for this process: dbus-daemon prints its address and process id.
class PRIVATE_BUS {
public:
    // --fork detaches the daemon, and with --print-address=1 and --print-pid=1 it writes the
    // address and then the process id to standard output, each on its own line. If popen fails,
    // address stays empty and pid stays 0, which the test asserts against.
    PRIVATE_BUS()
    {
        FILE *daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (daemon == nullptr)
            return;
        char line[512] = {};
        if (std::fgets(line, sizeof line, daemon) != nullptr)
            address = std::string(line).substr(0, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, daemon) != nullptr)
            pid = std::atoi(line);
        pclose(daemon);
    }
    ~PRIVATE_BUS()
    {
        // Only a known daemon is stopped, since kill with pid 0 would signal the whole process
        // group.
        if (pid > 0)
            kill(pid, SIGTERM);
    }
    std::string address;
    pid_t pid = 0;
};

TEST_F(ScreenSaverTest, ActivationInhibitsAndDeactivationAndCloseGiveItBack)
{
    PRIVATE_BUS bus;
    ASSERT_FALSE(bus.address.empty());
    ASSERT_GT(bus.pid, 0);
    // Set before open_window so that the window layer connects to this bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);

    // A bus without the service: the window works on and nothing is said.
    testing::internal::CaptureStderr();
    // The bus has no screen saver service yet.
    open_window();
    activate(true);
    pump_a_while();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("ScreenSaver"), std::string::npos) << said;

    // A second connection to the same bus plays the desktop; its connection name is used to
    // disconnect it at the end.
    QDBusConnection peer = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "screen saver peer");
    ASSERT_TRUE(peer.isConnected());
    SCREEN_SAVER_SERVICE service;
    // Both the object path and the well-known name are needed before calls from the window reach
    // service.
    ASSERT_TRUE(peer.registerVirtualObject("/org/freedesktop/ScreenSaver", &service));
    ASSERT_TRUE(peer.registerService("org.freedesktop.ScreenSaver"));

    // A fresh activation, now that the service exists, must produce exactly one Inhibit.
    activate(false);
    activate(true);
    ASSERT_TRUE(pump_until([&] { return service.count("Inhibit") == 1; }));
    const SCREEN_SAVER_SERVICE::CALL inhibit = service.last();
    ASSERT_EQ(inhibit.arguments.size(), 2u);
    EXPECT_EQ(inhibit.arguments[0].toString().toStdString(), "Korvex");
    activate(true);  // already held: not asked again
    activate(false);
    // UnInhibit must carry 101, the cookie from the reply to the first Inhibit, and no further
    // Inhibit may have been sent.
    ASSERT_TRUE(pump_until([&] { return service.count("UnInhibit") == 1; }));
    ASSERT_EQ(service.last().arguments.size(), 1u);
    EXPECT_EQ(service.last().arguments[0].toUInt(), 101u);
    EXPECT_EQ(service.count("Inhibit"), 1u);

    activate(true);
    // This second Inhibit receives cookie 102.
    ASSERT_TRUE(pump_until([&] { return service.count("Inhibit") == 2; }));
    pump_a_while();  // the cookie has come back
    // Destroying the window gives the held cookie back without any deactivation.
    OSW::destroy_window();
    ASSERT_TRUE(pump_until([&] { return service.count("UnInhibit") == 2; }));
    EXPECT_EQ(service.last().arguments[0].toUInt(), 102u);

    // Deactivated before the answer came: given back as soon as it comes.
    open_window();
    activate(false);
    pump_a_while();
    size_t given_back = service.count("UnInhibit");
    // Activating and then deactivating at once sends Inhibit and drops the hold before its reply
    // arrives; the cookie from that reply, the newest one service handed out, must then come back
    // in UnInhibit.
    activate(true);
    activate(false);
    ASSERT_TRUE(pump_until([&] { return service.count("UnInhibit") == given_back + 1; }));
    EXPECT_EQ(service.last().arguments[0].toUInt(), service.last_cookie.load());
    // The peer leaves the bus while service, a local declared after it, still exists.
    peer.unregisterService("org.freedesktop.ScreenSaver");
    QDBusConnection::disconnectFromBus("screen saver peer");
}

}  // namespace
