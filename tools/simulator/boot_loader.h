// BOOT_LOADER: the STM32 system-memory bootloader's USART protocol (ST application note AN3155,
// version 3.1 with Extended Erase) on top of FLASH_MEMORY. It is fed one byte at a time with
// the byte's arrival time and answers through its DEVICE_HOST. What the part's bootloader
// offers follows its layout: the F1 bootloaders (version 2.2) list and take only the legacy
// Erase (0x43), and the L0 and L1 bootloaders refuse the global and bank erases.
//
// Frames: every group of bytes the bootloader answers with ACK (0x79) or NACK (0x1F) is one
// frame, counted from 1 in arrival order over the whole run: the 0x7F synchronisation byte,
// each command code with its complement, each address with its checksum, the read length with
// its complement, each write data block and each erase list. Fault injection works on that
// count. A frame with a wrong complement or checksum, an address outside the part's flash and
// RAM, or an unknown sector gets NACK and the bootloader waits for the next command.
//
// Single-threaded: owned by the simulator's event loop.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/simulator/device_host.h"
#include "tools/simulator/flash_memory.h"

struct BOOT_OPTIONS {
    uint16_t product_id = 0x450;
    int write_ms = 0;          // per Write Memory command
    int sector_erase_ms = 10;  // per erased sector
    int mass_erase_ms = 50;    // global mass erase or one bank
    int nack_at = 0;           // 0 = never
    int silent_at = 0;         // 0 = never
    int ignore_syncs = 0;      // this many first 0x7F bytes go unanswered (still booting)
    bool short_read = false;   // Read Memory replies stop short
    bool strict_sync = false;  // once synchronised, 0x7F is an unknown command as on the chip
};

class BOOT_LOADER {
public:
    static constexpr uint8_t ACK = 0x79;
    static constexpr uint8_t NACK = 0x1F;
    static constexpr uint8_t SYNC = 0x7F;
    static constexpr uint8_t VERSION = 0x31;
    // Data bytes a short Read Memory reply carries at most (the whole reply is then 200 bytes).
    static constexpr uint32_t SHORT_READ_BYTES = 199;

    BOOT_LOADER(FLASH_MEMORY &flash, DEVICE_HOST &host, const BOOT_OPTIONS &options);

    // Back to the state after reset: waiting for the synchronisation byte. The frame count
    // and a silence already injected stay.
    void restart();
    void receive(uint8_t byte, int64_t arrival_ns);

private:
    enum class STATE { WAIT_SYNC, COMMAND, COMMAND_CHECK, ADDRESS, READ_LENGTH, WRITE_DATA, ERASE_LIST };
    enum class COMMAND : uint8_t {
        GET = 0x00,
        GET_VERSION = 0x01,
        GET_ID = 0x02,
        READ_MEMORY = 0x11,
        GO = 0x21,
        WRITE_MEMORY = 0x31,
        LEGACY_ERASE = 0x43,
        EXTENDED_ERASE = 0x44,
    };

    FLASH_MEMORY &flash_;
    DEVICE_HOST &host_;
    BOOT_OPTIONS options_;
    STATE state_ = STATE::WAIT_SYNC;
    uint8_t command_ = 0;
    uint32_t address_ = 0;
    std::vector<uint8_t> frame_;
    int64_t busy_until_ = 0;
    int frame_count_ = 0;
    int syncs_ignored_ = 0;
    bool silent_ = false;

    bool accept_frame(int64_t time);
    void answer(uint8_t reply, int64_t time);
    void reject(int64_t time);
    void start_command(int64_t time);
    bool frame_complete() const;
    void finish_frame(int64_t time);
    void finish_address(int64_t time);
    void finish_read(int64_t time);
    void finish_write(int64_t time);
    void finish_erase(int64_t time);
    bool checksum_ok() const;
    bool legacy_erase() const;
    bool refuses_global_erase() const;
    void finish_legacy_erase(int64_t time);
    void erase_numbers(const std::vector<uint32_t> &numbers, int64_t time);
};
