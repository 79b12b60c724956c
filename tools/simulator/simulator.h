// SIMULATOR: one simulated device on one link. It runs a single-threaded event loop on
// ppoll(): bytes from the client are stamped with their paced arrival times and handed, in
// order, to whichever firmware runs (the SCPI instrument or the bootloader); the firmware's
// replies go out paced; the loop sleeps until the next byte, reply or stream sentence is due,
// so an idle simulator costs nothing. SIGTERM, SIGINT and SIGHUP are taken only inside
// ppoll(), which makes the stop race-free; so are SIGUSR1 and SIGUSR2, which unplug the link
// and plug it back.
#pragma once

#include <memory>
#include <string>

#include "tools/simulator/boot_loader.h"
#include "tools/simulator/device_host.h"
#include "tools/simulator/flash_memory.h"
#include "tools/simulator/link.h"
#include "tools/simulator/lpc_flash.h"
#include "tools/simulator/lpc_isp.h"
#include "tools/simulator/paced_line.h"
#include "tools/simulator/scpi_instrument.h"
#include "tools/simulator/sim_options.h"

class SIMULATOR : public DEVICE_HOST {
public:
    explicit SIMULATOR(const SIM_OPTIONS &options);

    // Opens the link, prints "ready ...", serves until a stop signal; the exit status.
    int run();

    void transmit(const uint8_t *data, size_t length, int64_t not_before_ns) override;
    size_t transmit_backlog() const override { return line_.transmit_backlog(); }
    void switch_mode(DEVICE_MODE mode, int64_t at_ns) override;

private:
    SIM_OPTIONS options_;
    FLASH_MEMORY flash_;
    BOOT_LOADER boot_loader_;
    SCPI_INSTRUMENT instrument_;
    // The LPC2000 part, when --lpc chose one: its flash replaces the STM32 one for the image.
    std::unique_ptr<LPC_FLASH> lpc_flash_;
    std::unique_ptr<LPC_ISP> lpc_isp_;
    std::unique_ptr<LINK> link_;
    PACED_LINE line_;
    DEVICE_MODE mode_ = DEVICE_MODE::INSTRUMENT;
    DEVICE_MODE pending_mode_ = DEVICE_MODE::INSTRUMENT;
    int64_t switch_at_ = PACED_LINE::NEVER;
    bool write_blocked_ = false;

    bool prepare(std::string &error);
    void serve();
    void follow_plug_signals();
    int64_t next_wake(int64_t now) const;
    void read_client(int64_t now);
    void deliver(const uint8_t *data, size_t length, int64_t now);
    void client_gone();
    bool understood() const;
    void apply_switch(int64_t time);
    void flush(int64_t now);
    void update_baud();
    std::string firmware_version() const;
    bool load_flash(std::string &error);
    // The mode a reset into the instrument really ends in: an LPC2000 part without valid
    // vectors stays in its boot loader.
    DEVICE_MODE started_mode(DEVICE_MODE mode) const;
    bool finish();
};
