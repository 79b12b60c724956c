// Reads arbitrary bytes as a settings file into a store with bound values, then writes and
// captures it: nothing may crash, leak or overrun a bound buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/kvstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVSTORE<KVAL> store{"BV"};
    store.set_level(100);  // quiet: the messages are not what is tested here
    char text[16] = "";
    int32_t number = 0;
    double value = 0;
    bool flag = false;
    uint32_t color = 0, color_default = 0xFF00FF00;
    store.addstr("text", text, "default");
    store.addnum("number", &number);
    store.adddbl("value", &value);
    store.addbool("flag", &flag);
    store.addcolor("color", &color, &color_default, "Colour");
    store.addchild("child", nullptr)->child()->addstr("inner", text, nullptr);

    char *copy = static_cast<char *>(std::malloc(size + 1));
    if (size > 0)
        std::memcpy(copy, data, size);
    std::FILE *in = fmemopen(copy, size + 1, "r");  // size + 1: fmemopen refuses size 0
    if (in != nullptr) {
        store.read_section(in, 0);
        std::fclose(in);
    }
    std::free(copy);
    if (std::strlen(text) >= sizeof text)
        std::abort();

    char *written = nullptr;
    size_t written_size = 0;
    if (std::FILE *out = open_memstream(&written, &written_size)) {
        store.capture();
        store.write_section(out);
        std::fclose(out);
    }
    std::free(written);
    return 0;
}
