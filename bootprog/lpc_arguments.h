// LPC_ARGUMENTS: the call's arguments. The grammar is serflash's, so one device file serves
// both platforms, with two additions: an optional first argument "-check" (identify and report
// what a run would do, changing nothing) and the command option XTAL=<kHz>, the crystal
// frequency the ISP handshake announces. Both are taken out here and the rest is checked by
// serflash's own argument code.
#pragma once

#include <cstdint>

#include "serflash/call_arguments.h"

namespace bootprog {

struct LPC_ARGUMENTS {
    static constexpr uint32_t DEFAULT_CRYSTAL_KHZ = 12000;

    serflash::CALL_ARGUMENTS call;
    bool check_only = false;
    uint32_t crystal_khz = DEFAULT_CRYSTAL_KHZ;

    // On failure the messages have been emitted and the call takes the exit path.
    serflash::OUTCOME parse(int argc, const char *const argv[]);
};

} // namespace bootprog
