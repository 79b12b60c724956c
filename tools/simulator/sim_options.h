// SIM_OPTIONS: the simulator's command line (see usage() for the whole text).
#pragma once

#include <cstdint>
#include <string>

#include "tools/simulator/boot_loader.h"
#include "tools/simulator/lpc_isp.h"
#include "tools/simulator/scpi_instrument.h"

struct SIM_OPTIONS {
    std::string pty_link;       // --pty
    int tcp_port = -1;          // --tcp; -1 = not given
    DEVICE_MODE start_mode = DEVICE_MODE::INSTRUMENT;
    int64_t baud = -1;          // --baud; -1 = follow the client's pty setting
    uint32_t instrument_baud = 0; // --instrument-baud; 0 = the instrument hears every rate
    uint32_t baud_after_go = 0;   // --baud-after-go; 0 = the image keeps the instrument's rate
    uint32_t stuck_byte = 0;    // --stuck-byte; 0 = none
    std::string load_path;
    std::string dump_path;
    BOOT_OPTIONS boot;
    INSTRUMENT_OPTIONS instrument;
    LPC_ISP_OPTIONS lpc;        // --lpc and its faults; see lpc_isp()

    std::string make_hex_path;  // --make-hex
    std::string image_version;  // --fw-version
    uint32_t image_size = 65536;
    bool help = false;
    bool version = false;       // --version: the program's own

    // False with a message on a bad or incomplete command line.
    bool parse(int argc, char **argv, std::string &error);
    static const char *usage();
    // The LPC2000 options with those it shares with the STM32 bootloader (--silent-at,
    // --ignore-syncs, --write-ms, --sector-erase-ms).
    LPC_ISP_OPTIONS lpc_isp() const;

private:
    // Whether the options given make a runnable whole.
    bool complete(std::string &error) const;
};
