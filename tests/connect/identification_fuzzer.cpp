// Instrument answers of any bytes and length through the identification text rules: nothing
// may read or write outside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "connect/identification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> answer(data, data + size);
    answer.push_back(0);
    char shown[identification::SHOWN_LENGTH + 1];
    identification::printable(answer.data(), shown, sizeof shown);
    identification::matches_device(answer.data(), "kvx_100");
    identification::matches_device("QUENDRIS,KVX-100", answer.data());
    identification::contains_nocase(answer.data(), "echo 0");
    std::vector<char> line = answer;
    identification::remove_prompt(line.data());
    identification::trim(line.data());
    char command[64];
    std::snprintf(command, sizeof command, "%.*s", static_cast<int>(std::strlen(answer.data())), answer.data());
    identification::substitute_time_of_day(command, sizeof command, 4294967295u);
    return 0;
}
