// Feeds arbitrary bytes to the Intel HEX loader as a file. The first byte picks whether a
// section ("ALPHA") is requested, so both the marker rules and plain files are exercised.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "serflash/call_context.h"
#include "serflash/hex_image.h"

using namespace serflash;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (data == nullptr || size == 0)
        return 0;
    const int descriptor = memfd_create("serflash_hex", 0);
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
    call_context().begin(nullptr, [](void *, int, const char *) { return 1; }, nullptr, nullptr);
    static HEX_IMAGE image; // kept across inputs: obtaining 2 MiB each time would dominate the run
    if (image.allocate() && image.read_file(path, (data[0] & 1) != 0 ? "ALPHA" : nullptr) == OUTCOME::FINISHED)
        image.finish((data[0] & 2) != 0);
    close(descriptor);
    return 0;
}
