// What the simulated flash models share: saving their bytes as a raw image and finding the
// firmware version an image carries ("KVXFW:<version>").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes to path as a raw image; false with the reason in error.
bool dump_flash(const std::vector<uint8_t> &flash, const std::string &path, std::string &error);
// The printable text after the first "KVXFW:" marker (at most 32 characters), or "" without one.
std::string firmware_version_in(const std::vector<uint8_t> &flash);
