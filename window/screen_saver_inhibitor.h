// SCREEN_SAVER_INHIBITOR: holds off the desktop's screen saver and monitor power saving through
// the session bus service org.freedesktop.ScreenSaver (Inhibit returns a cookie, UnInhibit
// gives it back). Without a session bus or without the service it does nothing and says
// nothing. The calls are asynchronous, so a slow or stuck service never stops the window.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class QDBusPendingCallWatcher;

namespace OSW {

class SCREEN_SAVER_INHIBITOR {
public:
    SCREEN_SAVER_INHIBITOR() = default;
    ~SCREEN_SAVER_INHIBITOR();
    SCREEN_SAVER_INHIBITOR(const SCREEN_SAVER_INHIBITOR &) = delete;
    SCREEN_SAVER_INHIBITOR &operator=(const SCREEN_SAVER_INHIBITOR &) = delete;

    // Asks for the inhibition unless it is held or asked for already.
    void hold(const std::string &application, const std::string &reason);
    // Gives the inhibition back, at once or as soon as the service has answered the request.
    void release();
    bool held() const { return state_ == STATE::HELD; }

private:
    enum class STATE { RELEASED, ASKED, HELD };

    void take_answer(bool answered, uint32_t cookie);
    void give_back(uint32_t cookie);

    STATE state_ = STATE::RELEASED;
    bool release_asked_ = false;  // released while the request was still on its way
    uint32_t cookie_ = 0;
    QDBusPendingCallWatcher *pending_ = nullptr;
};

}  // namespace OSW
