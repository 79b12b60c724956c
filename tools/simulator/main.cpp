// korvex-sim: a simulated SCPI instrument with an STM32 UART bootloader, for the tests and
// the demo. See SIM_OPTIONS::usage() for the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korvex_version.h"
#include "tools/simulator/hex_image.h"
#include "tools/simulator/sim_options.h"
#include "tools/simulator/simulator.h"

namespace {

// A firmware image that looks the part: a vector table (stack top in RAM, reset handler in
// the image), the version marker, then code-like bytes that differ from version to version.
std::vector<uint8_t> firmware_image(const std::string &version, uint32_t size) {
    static constexpr uint32_t MARKER_OFFSET = 0x200;
    std::vector<uint8_t> image(size);
    uint32_t seed = 2166136261u;
    for (char c : version)
        seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
    for (uint32_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        image[i] = static_cast<uint8_t>(seed >> 24);
    }
    const uint32_t words[2] = {FLASH_MEMORY::RAM_BASE + FLASH_MEMORY::RAM_SIZE,
                               FLASH_MEMORY::FLASH_BASE + MARKER_OFFSET + 0x101};
    for (uint32_t i = 0; i < 8 && i < size; ++i)
        image[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    std::string marker = "KVXFW:" + version;
    marker.push_back('\0');
    if (MARKER_OFFSET + marker.size() <= size)
        std::memcpy(image.data() + MARKER_OFFSET, marker.data(), marker.size());
    else if (marker.size() <= size)
        std::memcpy(image.data() + size - marker.size(), marker.data(), marker.size());
    return image;
}

// An ARM7 vector table: every entry loads the PC from the address table behind it; the word at
// 0x14 is left for the programming tool's valid-user-code checksum.
void set_arm7_vectors(std::vector<uint8_t> &image) {
    static constexpr uint32_t LOAD_PC = 0xE59FF018; // LDR PC, [PC, #24]
    static constexpr uint32_t CHECKSUM_WORD = 5;
    for (uint32_t word = 0; word < 8 && (word + 1) * 4 <= image.size(); ++word) {
        uint32_t value = word == CHECKSUM_WORD ? 0 : LOAD_PC;
        std::memcpy(image.data() + word * 4, &value, 4);
    }
}

int make_hex(const SIM_OPTIONS &options) {
    std::string error;
    std::vector<uint8_t> image = firmware_image(options.image_version, options.image_size);
    const bool lpc = !options.lpc.part.empty();
    if (lpc)
        set_arm7_vectors(image);
    if (!HEX_IMAGE::write(options.make_hex_path, lpc ? 0 : FLASH_MEMORY::FLASH_BASE, image, error)) {
        std::fprintf(stderr, "korvex-sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    SIM_OPTIONS options;
    std::string error;
    if (!options.parse(argc, argv, error)) {
        std::fprintf(stderr, "korvex-sim: %s (see korvex-sim --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(SIM_OPTIONS::usage(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("korvex-sim " KORVEX_VERSION "\n", stdout);
        return 0;
    }
    if (!options.make_hex_path.empty())
        return make_hex(options);
    SIMULATOR simulator(options);
    return simulator.run();
}
