/*
 * Drives one inhibition through three states: hold sends Inhibit without waiting and enters ASKED,
 * the reply handler passes the result to take_answer, which enters HELD with the cookie or falls
 * back to RELEASED on an error, and release sends UnInhibit with the stored cookie. A release that
 * comes while the request is still ASKED only sets release_asked_, and take_answer gives the
 * cookie back as soon as it arrives. The session bus is consulted only when one is expected, and
 * its connection is made once and reused.
 */
#include "window/screen_saver_inhibitor.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QtGlobal>

namespace OSW {

namespace {

const char *const SERVICE = "org.freedesktop.ScreenSaver";
const char *const PATH = "/org/freedesktop/ScreenSaver";
const char *const INTERFACE = "org.freedesktop.ScreenSaver";
// After this long without an answer the reply is an error and the state returns to RELEASED.
constexpr int CALL_TIMEOUT_MS = 5000;

// Without an address and without the per-user bus socket there is no session bus; asking
// the bus library then could start a bus of its own (autolaunch), so nothing is asked.
bool session_bus_expected()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // The per-user bus counts only if XDG_RUNTIME_DIR is set and its "bus" entry exists and is a
    // socket.
    return !runtime.isEmpty() && stat((runtime + "/bus").constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

QDBusConnection *session_bus()
{
    if (!session_bus_expected())
        return nullptr;
    // Made once on the first call; later calls only check that the connection is still up.
    static QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() ? &bus : nullptr;
}

}  // namespace

SCREEN_SAVER_INHIBITOR::~SCREEN_SAVER_INHIBITOR()
{
    // An answer still on its way must not reach this object any more.
    delete pending_;
    pending_ = nullptr;
    // With the reply dropped no cookie will come, so ASKED is cleared here; otherwise release
    // would only set release_asked_ and the state would stay ASKED.
    if (state_ == STATE::ASKED)
        state_ = STATE::RELEASED;
    release();
}

void SCREEN_SAVER_INHIBITOR::hold(const std::string &application, const std::string &reason)
{
    // A new hold cancels a release asked for during a pending request, so the answer that arrives
    // is kept.
    release_asked_ = false;
    if (state_ != STATE::RELEASED)
        return;
    QDBusConnection *bus = session_bus();
    if (bus == nullptr)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "Inhibit");
    call << QString::fromStdString(application) << QString::fromStdString(reason);
    pending_ = new QDBusPendingCallWatcher(bus->asyncCall(call, CALL_TIMEOUT_MS));
    state_ = STATE::ASKED;
    QObject::connect(pending_, &QDBusPendingCallWatcher::finished, [this](QDBusPendingCallWatcher *done) {
        QDBusPendingReply<uint32_t> reply = *done;
        // Deleted later rather than now because the watcher is the sender of the signal being
        // handled.
        done->deleteLater();
        pending_ = nullptr;
        // An error gives cookie 0 and sends the state back to RELEASED.
        take_answer(!reply.isError(), reply.isError() ? 0 : reply.value());
    });
}

void SCREEN_SAVER_INHIBITOR::take_answer(bool answered, uint32_t cookie)
{
    state_ = answered ? STATE::HELD : STATE::RELEASED;
    cookie_ = cookie;
    // A release asked for while waiting is carried out now that the cookie is known.
    if (answered && release_asked_)
        release();
}

void SCREEN_SAVER_INHIBITOR::release()
{
    if (state_ == STATE::ASKED) {
        release_asked_ = true;
        return;
    }
    if (state_ != STATE::HELD)
        return;
    // The state is cleared before the call so a second release finds nothing to give back.
    state_ = STATE::RELEASED;
    release_asked_ = false;
    give_back(cookie_);
}

void SCREEN_SAVER_INHIBITOR::give_back(uint32_t cookie)
{
    QDBusConnection *bus = session_bus();
    if (bus == nullptr)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "UnInhibit");
    call << cookie;
    // Sent without waiting for a reply; with no bus the cookie is simply dropped.
    bus->send(call);
}

}  // namespace OSW
