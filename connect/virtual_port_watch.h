// VIRTUAL_PORT_WATCH: the paths of the "ports" option. Nothing announces them (a
// pseudo-terminal makes no udev event), so the connection looks at them itself: once a second
// while disconnected, a stat of each path tells whether one appeared or went away since the
// last enumeration.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VIRTUAL_PORT_WATCH {
public:
    static constexpr int64_t INTERVAL_US = 1'000'000;

    // The option's comma-separated paths, blanks around each removed, empty ones left out.
    static std::vector<std::string> paths(const char *option);
    static bool exists(const std::string &path);

    // What an enumeration found: the paths of option that exist.
    void note(const char *option, const std::vector<std::string> &existing);
    // True when at least INTERVAL_US passed since the last look and the paths that exist now
    // differ from those noted.
    bool changed(const char *option, int64_t now_us);

private:
    std::vector<std::string> existing_now(const char *option) const;

    std::string option_;
    std::vector<std::string> noted_;
    int64_t last_look_us_ = 0;
};
