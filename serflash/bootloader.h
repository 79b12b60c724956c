// The STM32 UART bootloader protocol (the USART protocol of ST's built-in bootloader): one
// function per command over shared frame helpers. Every function reports a rejected or missing
// reply itself (level-1 text, failure flag) unless noted, and returns false; the caller then
// ends the exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "serflash/flash_layout.h"
#include "serflash/serial_link.h"

namespace serflash {

inline constexpr uint8_t ACK = 0x79;
inline constexpr uint8_t NACK = 0x1F;
inline constexpr uint8_t SYNC_BYTE = 0x7F;
// Units one erase request names at most: 128 two-byte numbers with the count and the checksum
// make a 259-byte frame, the most a bootloader's command buffer is sure to take.
inline constexpr int MAX_ERASE_UNITS = 128;

// How synchronisation treats the first attempt: the programming commands stay quiet about it;
// ERASE drains the line first and reports a time-out on both attempts.
enum class SYNC_STYLE { QUIET_FIRST_ATTEMPT, DRAIN_AND_REPORT_BOTH };

// What a NACK to the synchronisation byte means: a failure, or (RESUME) a bootloader that is
// still synchronised from an earlier run. Such a bootloader takes the first 0x7F as a command
// code and waits for its complement, so it may stay silent and NACK only the second.
enum class SYNC_NACK { FAILS, MEANS_SYNCHRONIZED };

class BOOTLOADER {
public:
    BOOTLOADER(SERIAL_LINK &link, const char *port_name) : link(link), port_name(port_name) {}

    bool synchronize(SYNC_STYLE style, SYNC_NACK nack);
    // Synchronise, Get and Get ID: how every bootloader exchange starts.
    bool identify(SYNC_STYLE style, SYNC_NACK nack, uint16_t &product_id);
    bool get();                          // reports the bootloader version, keeps the command list
    bool get_id(uint16_t &product_id);  // reports the device ID

    // The erase command the bootloader offers by its Get list: Extended Erase, or the legacy
    // Erase when only that is listed.
    ERASE_COMMAND erase_command() const;

    // Erase, first half: the command itself ("Erase request not confirmed" when rejected).
    bool start_erase(ERASE_COMMAND command);
    // Erase, second half: the parameters, then the wait for the erase to finish. The wait
    // reports only a time-out: the erase users word a rejection differently.
    bool send_mass_erase(ERASE_COMMAND command);
    bool send_sector_erase(ERASE_COMMAND command, const uint16_t *sectors, int count);
    bool erase_confirmed(int timeout_ms);

    // One 256-byte block (read_memory: length bytes, 1 to 256); the percentage line is emitted
    // once the address is accepted.
    bool write_memory(uint32_t address, const uint8_t *block, int percent);
    bool read_memory(uint32_t address, uint8_t *block, int percent, int length = 256);
    bool go(uint32_t address);

private:
    bool send(size_t count);
    bool send_command(uint8_t code);
    bool send_address(uint32_t address);
    bool send_with_checksum(const uint8_t *bytes, size_t count);
    bool reply_is_ack(int received) const;
    bool expect_ack(int timeout_ms, int failure_level, const char *failure_text);
    enum class ATTEMPT { ACKNOWLEDGED, REFUSED, NOT_ACKNOWLEDGED, WRITE_FAILED };
    ATTEMPT attempt_sync(READ_REPORT report);

    SERIAL_LINK &link;
    const char *port_name;
    bool listed[256] = {}; // command codes of the Get reply
};

} // namespace serflash
