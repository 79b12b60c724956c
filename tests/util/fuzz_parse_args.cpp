// Splits arbitrary bytes at line ends into an argument vector and parses it into an option
// store with every kind of option, groups and a usage text with substitutions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/parse_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVSTORE<KVAL> store;
    store.set_level(100);
    bool dev = false;
    char ip[32] = "", baud[32] = "", one[8] = "", two[8] = "", need[8] = "";
    int32_t latency = 1;
    store.addbool("dev", &dev);
    store.addstr("IP", ip, "");
    store.addstr("baud", baud, "115200");
    store.addnum("latency_ms", &latency);
    store.addstr("read", one, "", 0, KVF_ONE_OF);
    store.addstr("write", two, "", 0, KVF_ONE_OF);
    store.addstr("port", need, "", 0, KVF_REQUIRED);

    std::vector<std::string> arguments{"korvex"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\n') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;  // NUL bytes end an argument early, as in a real argv
        }
    }
    if (!current.empty())
        arguments.push_back(current);
    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    // The usage text is the first argument itself, so '$' substitution sees fuzzed text too.
    const char *usage = arguments.size() > 1 ? arguments[1].c_str() : "-baud=rate (default $)";
    store.parse_args(static_cast<int>(argv.size()), argv.data(), usage, 3, 1, WILDCARDS::OFF);
    if (std::strlen(ip) >= sizeof ip || std::strlen(baud) >= sizeof baud)
        std::abort();
    return 0;
}
