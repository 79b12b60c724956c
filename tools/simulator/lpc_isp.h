// LPC_ISP: the in-system programming command handler of an NXP LPC2000 part's boot loader over
// its UART, as the "Flash memory programming firmware" chapters of the family user manuals
// describe it (UM10161, UM10120, UM10139, UM10211). It is fed one byte at a time with the
// byte's arrival time and answers through its DEVICE_HOST.
//
// Handshake: '?' is answered "Synchronized"; the client's "Synchronized" line is answered "OK",
// then its crystal frequency line (kHz) "OK". Echo is on until "A 0". Commands are lines; the
// answer is the return code line, followed by the command's values. W and R move their data as
// UU-encoded lines with a checksum line (the sum of the raw bytes) after every 20 lines and at
// the end, answered "OK" or "RESEND". Flash commands (E, C) need the unlock code and prepared
// sectors; every E and C locks the sectors again.
//
// Fault injection counts command lines from 1 over the whole run (the handshake lines are not
// commands) and data lines from 1 in both directions.
// Single-threaded: owned by the simulator's event loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/simulator/device_host.h"
#include "tools/simulator/lpc_flash.h"

struct LPC_ISP_OPTIONS {
    std::string part;       // "" = no LPC2000 part
    int error_at = 0;       // this command answers error_code and does nothing; 0 = never
    int error_code = 11;    // BUSY
    int corrupt_line = 0;   // this data line arrives (W) or leaves (R) damaged once; 0 = never
    int silent_at = 0;      // from this command on nothing is answered; 0 = never
    int ignore_syncs = 0;   // this many '?' go unanswered
    int copy_ms = 0;        // per copy RAM to flash
    int sector_erase_ms = 10;
};

class LPC_ISP {
public:
    static constexpr uint32_t UNLOCK_CODE = 23130;
    static constexpr int LINES_PER_CHECKSUM = 20;
    static constexpr uint32_t BYTES_PER_LINE = 45;

    enum RETURN_CODE {
        CMD_SUCCESS = 0,
        INVALID_COMMAND = 1,
        SRC_ADDR_ERROR = 2,
        DST_ADDR_ERROR = 3,
        SRC_ADDR_NOT_MAPPED = 4,
        DST_ADDR_NOT_MAPPED = 5,
        COUNT_ERROR = 6,
        INVALID_SECTOR = 7,
        SECTOR_NOT_BLANK = 8,
        SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION = 9,
        COMPARE_ERROR = 10,
        PARAM_ERROR = 12,
        ADDR_ERROR = 13,
        ADDR_NOT_MAPPED = 14,
        CMD_LOCKED = 15,
        INVALID_CODE = 16,
    };

    LPC_ISP(LPC_FLASH &flash, DEVICE_HOST &host, const LPC_ISP_OPTIONS &options);

    // After reset: unsynchronised, echo on, locked. The counts and an injected silence stay.
    void restart();
    void receive(uint8_t byte, int64_t arrival_ns);

private:
    enum class STATE { WAIT_SYNC, SYNC_LINE, CRYSTAL_LINE, COMMAND, WRITE_DATA, READ_DATA };

    LPC_FLASH &flash_;
    DEVICE_HOST &host_;
    LPC_ISP_OPTIONS options_;
    STATE state_ = STATE::WAIT_SYNC;
    std::string line_;
    bool echo_ = true;
    bool unlocked_ = false;
    std::vector<bool> prepared_;
    int64_t busy_until_ = 0;
    int command_count_ = 0;
    int data_line_count_ = 0;
    int syncs_ignored_ = 0;
    bool silent_ = false;
    // The W or R transfer in progress: the whole range, what is done, and the current group.
    uint32_t transfer_address_ = 0;
    uint32_t transfer_left_ = 0;
    std::vector<uint8_t> group_;
    int group_lines_ = 0;

    void send(const std::string &text, int64_t time);
    void answer(int code, int64_t time);
    void handle_line(const std::string &line, int64_t time);
    void handle_command(const std::string &line, int64_t time);
    int run_command(const std::vector<std::string> &words, int64_t &time, std::string &values);
    int unlock(const std::vector<uint32_t> &arguments);
    int prepare(const std::vector<uint32_t> &arguments);
    int erase(const std::vector<uint32_t> &arguments, int64_t &time);
    int blank_check(const std::vector<uint32_t> &arguments, std::string &values);
    int start_write(const std::vector<uint32_t> &arguments);
    int start_read(const std::vector<uint32_t> &arguments);
    int copy(const std::vector<uint32_t> &arguments, int64_t &time);
    int compare(const std::vector<uint32_t> &arguments, std::string &values);
    int go(const std::vector<std::string> &words, const std::vector<uint32_t> &arguments, int64_t time);
    int sectors_checked(uint32_t first, uint32_t last) const;
    bool sectors_prepared(uint32_t address, uint32_t length) const;
    void write_data_line(const std::string &line, int64_t time);
    void send_read_group(int64_t time);
    void read_reply(const std::string &line, int64_t time);
};
