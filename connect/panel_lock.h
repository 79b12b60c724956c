// PANEL_LOCK: the connection's recursive lock, which also knows how deep its holder is (the
// hardware thread reports that count when it ends, so a lock left held shows up in the log).
#pragma once

#include <atomic>
#include <mutex>

class PANEL_LOCK {
public:
    void lock()
    {
        mutex_.lock();
        ++depth_;
    }
    void unlock()
    {
        --depth_;
        mutex_.unlock();
    }
    // The current holder's recursion count; 0 when nobody holds it.
    int depth() const { return depth_.load(); }

private:
    std::recursive_mutex mutex_;
    std::atomic<int> depth_{0};
};
