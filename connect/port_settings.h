// PORT_SETTINGS: the line each serial port is used with, as chosen in the port selection
// dialog and remembered per port in the settings file, in the section [port_settings] of the
// global store with one entry per port name:
//
//   "ttyUSB0" baud=9600 line=7E1 flow=rtscts mode=raw
//
// The command line's -baud, -line and -flow, when given, take the place of what a port
// remembers for the whole run; a value the options do not understand is reported once and
// left out. -raw makes every connection raw whatever a port remembers (the connection sees
// to that, since it holds for TCP too). Main thread only (the store has no lock).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connect/line_format.h"
#include "util/settings.h"

struct PORT_LINE {
    int32_t baud = 0;  // 0: the rates of the baud list, in turn
    LINE_FORMAT format;
    bool raw = false;  // connects without identification; SCPI otherwise

    bool operator==(const PORT_LINE &) const = default;
};

class PORT_SETTINGS {
public:
    static constexpr const char *SECTION = "port_settings";

    // The options are read once, here; baud_given says whether the command line gave -baud.
    PORT_SETTINGS(const PROGRAM_OPTIONS &options, bool baud_given, KVSTORE<KVAL> &store = global_store());

    // One message for each option value that was left out.
    const std::vector<std::string> &option_errors() const { return option_errors_; }
    // What the port remembers (the defaults when nothing).
    PORT_LINE remembered(const char *port) const;
    void remember(const char *port, const PORT_LINE &line);
    // What the next connection to the port uses: what it remembers, with the options given.
    PORT_LINE effective(const char *port) const;

    // "baud=9600 line=7E1 flow=rtscts mode=raw", words in any order, any of them left out (no
    // mode: SCPI). Sets what it understands; false when some word was not understood.
    static bool parse(const char *text, PORT_LINE &line);
    static std::string text(const PORT_LINE &line);

private:
    KVSTORE<KVAL> *section(bool create) const;

    KVSTORE<KVAL> &store_;
    bool baud_given_ = false;
    bool format_given_ = false;
    bool flow_given_ = false;
    LINE_FORMAT options_format_;
    std::vector<std::string> option_errors_;
};
