// ISP_CLIENT: the client side of the LPC2000 in-system programming protocol over one port, one
// function per ISP command on top of a shared command exchange ("Flash memory programming
// firmware" chapter of UM10161, UM10120, UM10139 and UM10211). Every command line ends in CR LF
// and is answered by its return code line; the boot loader echoes lines until "A 0" turns the
// echo off, so a line equal to the command sent is skipped. Every failure has been reported at
// level 1 and has set the call's failure flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bootprog/caller_relay.h"
#include "bootprog/lpc_port.h"

namespace bootprog {

class ISP_CLIENT {
public:
    enum RETURN_CODE { CMD_SUCCESS = 0, COMPARE_ERROR = 10 };
    static constexpr int LINES_PER_CHECKSUM = 20;

    ISP_CLIENT(LPC_PORT &port, const CALLER_RELAY &relay) : port_(port), relay_(relay) {}

    // '?' until "Synchronized" comes back, asking the caller between attempts whether to go on;
    // then the handshake with the crystal frequency and the echo turned off. A part still
    // synchronised from an earlier call is taken as it is.
    bool synchronize(const char *port_name, uint32_t crystal_khz);
    bool unlock();
    bool read_part_id(uint32_t &part_id);
    bool read_boot_version(uint32_t &major, uint32_t &minor);
    bool prepare(int first_sector, int last_sector);
    bool erase(int first_sector, int last_sector);
    // W with its data lines; a group the part answers "RESEND" is sent again.
    bool write_ram(uint32_t address, const uint8_t *data, uint32_t count);
    bool copy_to_flash(uint32_t flash_address, uint32_t ram_address, uint32_t count);
    enum class COMPARISON { EQUAL, DIFFERENT, FAILED };
    // M: flash against the RAM the data came through. A difference is reported with its address.
    COMPARISON compare(uint32_t flash_address, uint32_t ram_address, uint32_t count);
    // R with its data lines; a group whose checksum fails is asked for again.
    bool read_memory(uint32_t address, uint32_t count, std::vector<uint8_t> &out);
    bool go(uint32_t address);

private:
    LPC_PORT &port_;
    const CALLER_RELAY &relay_;

    enum class SYNC_ANSWER { NONE, SYNCHRONIZED, ALREADY_SYNCHRONIZED };
    SYNC_ANSWER attempt_sync(int attempt);
    bool handshake_line(const std::string &text);
    // Sends the command and reads its return code; reply_ms on top of the line times.
    bool command(const std::string &text, int &code, int reply_ms);
    // The command must succeed; reports the code otherwise.
    bool command_succeeds(const std::string &text, int reply_ms);
    bool read_value(const char *what, uint32_t &value);
    bool expect_line(const char *expected, const std::string &sent, int timeout_ms);
    bool send_group(const std::vector<std::string> &lines, uint32_t sum, int &attempts);
    bool read_group(size_t bytes, std::vector<uint8_t> &group, uint32_t &sum);
    void fail(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

} // namespace bootprog
