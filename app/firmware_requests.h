// The main loop's two firmware requests. The Update and Verify buttons and the watched HEX
// file set them from inside a frame; the main loop serves them between frames, because the
// procedures pump the framework themselves. Main thread only.
#pragma once

struct FIRMWARE_REQUESTS {
    bool pending_update = false;
    bool pending_verify = false;
    bool update_from_watch = false; // the pending update is for the watched file

    void request_update(bool from_watch)
    {
        update_from_watch = from_watch;
        pending_update = true;
        pending_verify = false;
    }
    void request_verify()
    {
        update_from_watch = false;
        pending_update = false;
        pending_verify = true;
    }
    void clear() { *this = FIRMWARE_REQUESTS(); }
};

FIRMWARE_REQUESTS &firmware_requests();
