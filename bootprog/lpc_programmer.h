// LPC_PROGRAMMER: one whole operation of the library: WRITE, READ and WRITEREAD of a HEX image,
// ERASE, SEND, and their -check forms, from the run summary to Go.
//
// Flash is written in blocks through a RAM buffer: W to RAM, P and C to flash. A block is the
// largest copy size (4096, 1024, 512 or 256 bytes) the part's RAM holds beside the boot loader's
// own, so every block lies in one sector. The block holding the vector table goes last, so a run
// cut short leaves no valid user code and the part stays in its boot loader. WRITEREAD compares
// each block in the part (M, flash against the RAM the checksummed lines filled) right after
// copying it; READ reads the image's pages back (R) and compares them here.
#pragma once

#include "bootprog/caller_relay.h"
#include "bootprog/isp_client.h"
#include "bootprog/lpc_arguments.h"
#include "bootprog/lpc_image.h"
#include "bootprog/lpc_part_table.h"
#include "bootprog/lpc_port.h"

namespace bootprog {

class LPC_PROGRAMMER {
public:
    LPC_PROGRAMMER(const LPC_ARGUMENTS &arguments, const CALLER_RELAY &relay) : arguments_(arguments), relay_(relay) {}

    // ABORTED: a usage, file, port set-up, out-of-memory or verification failure (the exit path).
    // FINISHED: the failure flag tells how the exchange went.
    serflash::OUTCOME run();

private:
    struct BLOCK {
        uint32_t address;
        uint32_t size;
    };

    const LPC_ARGUMENTS &arguments_;
    const CALLER_RELAY &relay_;
    LPC_PORT port_;
    LPC_IMAGE image_;
    const LPC_PART *part_ = nullptr;

    serflash::OUTCOME run_image_command(int speed);
    serflash::OUTCOME run_erase_command(int speed);
    serflash::OUTCOME run_send_command(int speed);
    serflash::OUTCOME load_image(int speed);
    serflash::OUTCOME open_port(int speed);
    bool identify(ISP_CLIENT &client);
    bool image_fits() const;
    std::vector<int> sectors_to_erase() const;
    bool erase_sectors(ISP_CLIENT &client, const std::vector<int> &sectors);
    uint32_t block_size() const;
    std::vector<BLOCK> image_blocks() const;
    serflash::OUTCOME write_blocks(ISP_CLIENT &client, const std::vector<BLOCK> &blocks);
    serflash::OUTCOME read_back(ISP_CLIENT &client, const std::vector<BLOCK> &blocks);
    void report_plan(const std::vector<int> &sectors, const std::vector<BLOCK> &blocks) const;
    void report_progress(uint32_t done, uint32_t total) const;
};

} // namespace bootprog
