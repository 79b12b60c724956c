// RUNNER_HOST: what the bootloader library runner needs of the application while a library
// call runs nested inside the main thread: console output, an alert, and keeping the window
// alive. Every operation is called on the main thread only.
#pragma once

class RUNNER_HOST {
public:
    virtual void runner_print(const char *text) = 0;
    virtual void runner_alert(const char *text) = 0;
    // Redraws every control and presents the frame.
    virtual void runner_refresh() = 0;
    // One turn of the framework; false once the program is shutting down.
    virtual bool runner_poll() = 0;
    // Makes the console follow its newest line.
    virtual void runner_follow_console() = 0;
    // The framework's microsecond clock.
    virtual long long runner_now_us() = 0;
    // Bytes written so far by the current call, for the connection panel's counter.
    virtual void runner_bytes(int total) = 0;

protected:
    ~RUNNER_HOST() = default;
};
