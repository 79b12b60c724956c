/*
 * Helpers over a simulated flash image held as a byte vector: dump_flash writes the image to a
 * file and reports failure through an error string, and firmware_version_in pulls out a version
 * string that follows a marker.
 */
#include "tools/simulator/flash_contents.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

bool dump_flash(const std::vector<uint8_t> &flash, const std::string &path, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(flash.data(), 1, flash.size(), file) == flash.size();
    // The fclose result is checked as well, because buffered data can still fail to reach the file
    // when it is closed.
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string firmware_version_in(const std::vector<uint8_t> &flash) {
    static constexpr char MARKER[] = "KVXFW:";
    static constexpr size_t MARKER_LENGTH = sizeof(MARKER) - 1;
    static constexpr size_t VERSION_LIMIT = 32;
    auto found = std::search(flash.begin(), flash.end(), MARKER, MARKER + MARKER_LENGTH);
    std::string version;
    if (found == flash.end())
        return version;
    // Only the first marker counts. The version is the run of printable non-space ASCII after it,
    // at most 32 characters, and it is empty if no such character follows.
    for (auto at = found + MARKER_LENGTH; at != flash.end() && version.size() < VERSION_LIMIT; ++at) {
        if (*at < 0x21 || *at > 0x7E)
            break;
        version += static_cast<char>(*at);
    }
    return version;
}
