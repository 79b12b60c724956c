/*
 * Splits the ports option into paths, stats each one, and compares the paths that exist now with
 * those an enumeration noted. note records the option text and the paths found. changed looks at
 * most once per INTERVAL_US and reports a change when the option text differs or the existing
 * paths differ. The vectors are compared in order, and paths keeps the option's order, so the same
 * paths compare equal.
 */
#include "connect/virtual_port_watch.h"

#include <cstdio>
#include <sys/stat.h>

#include "connect/identification.h"
#include "connect/port_table.h"

std::vector<std::string> VIRTUAL_PORT_WATCH::paths(const char *option)
{
    std::vector<std::string> result;
    std::string list = option != nullptr ? option : "";
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        char path[PORT_RECORD::TEXT_SIZE];
        // Each entry is cut to PORT_RECORD::TEXT_SIZE - 1 characters before trimming, so an
        // overlong path is shortened, not dropped.
        std::snprintf(path, sizeof path, "%s", list.substr(start, end - start).c_str());
        identification::trim(path);
        if (path[0] != 0)
            result.emplace_back(path);
        start = end + 1;
    }
    return result;
}

bool VIRTUAL_PORT_WATCH::exists(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::vector<std::string> VIRTUAL_PORT_WATCH::existing_now(const char *option) const
{
    std::vector<std::string> existing;
    for (std::string &path : paths(option))
        if (exists(path))
            existing.push_back(std::move(path));
    return existing;
}

void VIRTUAL_PORT_WATCH::note(const char *option, const std::vector<std::string> &existing)
{
    option_ = option != nullptr ? option : "";
    noted_ = existing;
}

bool VIRTUAL_PORT_WATCH::changed(const char *option, int64_t now_us)
{
    // last_look_us_ starts at 0, so the first call looks as soon as now_us reaches INTERVAL_US.
    if (now_us - last_look_us_ < INTERVAL_US)
        return false;
    last_look_us_ = now_us;
    // A changed option text counts as a change without any stat; otherwise every listed path is
    // stat'ed again.
    return option_ != (option != nullptr ? option : "") || existing_now(option) != noted_;
}
