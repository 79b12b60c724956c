// Feeds arbitrary bytes to the LPC2000 HEX loader as a file. The first byte picks whether a
// section ("ALPHA") is requested; a loaded image also gets its vector checksum word.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "bootprog/lpc_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (data == nullptr || size == 0)
        return 0;
    const int descriptor = memfd_create("bootprog_hex", 0);
    if (descriptor < 0)
        return 0;
    const uint8_t *text = data + 1;
    size_t left = size - 1;
    while (left > 0) {
        const ssize_t written = write(descriptor, text, left);
        if (written <= 0)
            break;
        text += written;
        left -= static_cast<size_t>(written);
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    serflash::call_context().begin(nullptr, [](void *, int, const char *) { return 1; }, nullptr, nullptr);
    bootprog::LPC_IMAGE image;
    uint32_t checksum = 0;
    if (image.allocate() &&
        image.read_file(path, (data[0] & 1) != 0 ? "ALPHA" : nullptr) == serflash::OUTCOME::FINISHED)
        image.patch_vector_checksum(checksum);
    close(descriptor);
    return 0;
}
