// SCPI_INSTRUMENT: the firmware of the simulated measurement instrument. It reads command
// lines ending in "\n" (a "\r" before it is dropped), answers queries with lines ending in
// "\r\n" (both can be changed, for devices that end lines in CR or LF), keeps an SCPI error queue and a few settable values, can stream NMEA-like sentences,
// and on its ISP command hands the port to the bootloader.
//
// Commands (keywords in long or short form, any letter case, several per line with ';'):
//   *IDN?  *OPC?  *OPC  *RST  *CLS  *TST?  HELP?  SYSTem:ERRor[:NEXT]?  SYSTem:VERSion?
//   VOLTage <V> | VOLTage?   CURRent <A> | CURRent?   FREQuency <Hz> | FREQuency?
//   ECHO 0|1|OFF|ON   RECEiver:NMEA:OUTput 0|1|OFF|ON   SYSTem:CPUReset   and the ISP command.
// The ISP command takes effect isp_delay_ms after it arrived, so a "*OPC?" sent right behind
// it is still answered; after that every byte belongs to the bootloader. On an LPC2000 part
// SYST:ISP:LPC enters its in-system programming the same way.
//
// Single-threaded: owned by the simulator's event loop.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/simulator/device_host.h"

struct INSTRUMENT_OPTIONS {
    std::string idn;                 // empty: "QUENDRIS,KVX-100,SN000123,<version>"
    bool prompt = false;             // answers behind "scpi > "
    bool echo = false;               // every received command line is sent back first
    int stream_ms = 0;               // NMEA-like sentence period, 0 = none
    int stream_length = 0;           // sentence length without "\r\n", 0 = natural
    bool stream_off = false;         // the stream waits for RECEIVER:NMEA:OUTPUT ON
    bool garbage = false;            // every command line gets a line of random bytes instead
                                     // of its answers (commands still act)
    bool silent = false;             // nothing is ever sent (commands still act)
    bool no_idn = false;             // *IDN? is never answered (a device without SCPI)
    // What ends each line sent, in turn ("\r", "\n" or "\r\n"); empty: "\r\n". When given,
    // received lines also end at a CR (a CRLF is one end).
    std::vector<std::string> line_ends;
    std::string isp_command = "SYST:ISP";
    bool lpc_isp = false;            // an LPC2000 part: SYST:ISP:LPC enters its boot loader
    int isp_delay_ms = 100;
};

class SCPI_INSTRUMENT {
public:
    static constexpr const char *PROMPT = "scpi > ";
    static constexpr const char *LPC_ISP_COMMAND = "SYST:ISP:LPC";
    static constexpr size_t LINE_LIMIT = 4096;
    static constexpr size_t ERROR_QUEUE_LIMIT = 10;

    SCPI_INSTRUMENT(DEVICE_HOST &host, const INSTRUMENT_OPTIONS &options);

    // Power-on: settings to their defaults, error queue and input cleared, the identification
    // rebuilt with the firmware version now in flash ("1.00" when the image has none).
    void restart(const std::string &firmware_version, int64_t now_ns);
    void receive(uint8_t byte, int64_t arrival_ns);
    // The client went away: a half-received line is dropped.
    void client_closed()
    {
        line_.clear();
        after_cr_ = false;
    }

    // Periodic work (the sentence stream): when it is next due, and doing what is due.
    int64_t next_timer_ns() const;
    void on_timer(int64_t now_ns);


private:
    struct SETTING {
        const char *pattern;
        const char *unit;
        double minimum;
        double maximum;
        double initial;
        double value;
    };

    DEVICE_HOST &host_;
    INSTRUMENT_OPTIONS options_;
    std::string identification_;
    std::string line_;
    bool line_overflow_ = false;
    bool after_cr_ = false;
    size_t next_line_end_ = 0;
    std::vector<std::string> errors_;
    std::vector<SETTING> settings_;
    bool echo_ = false;
    bool streaming_ = false;
    int64_t next_sentence_ns_ = 0;
    uint32_t sentence_count_ = 0;
    std::minstd_rand random_{12345};

    void handle_line(const std::string &line, int64_t time);
    void handle_command(const std::string &command, int64_t time);
    bool handle_setting(const std::string &header, const std::string &argument, int64_t time);
    bool handle_switch(const std::string &argument, bool &value);
    // Whether real answers go out (not in the silent and garbage test modes).
    bool answers() const;
    void reply(const std::string &text, int64_t time);
    // The next line ending to send.
    std::string line_end();
    bool ends_at_cr() const { return !options_.line_ends.empty(); }
    void send_help(int64_t time);
    void push_error(int code, const char *text);
    std::string pop_error();
    void send_garbage(int64_t time);
    std::string sentence();
    void reset_settings();
};
