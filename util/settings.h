// The program's named values: the framework's global settings store "BV" (persisted in
// "<product>_globals.ini") and the unnamed option store filled from the command line, with
// the variables bound to their keys. Everyone reads and writes the bound variables directly;
// the stores keep the texts (the framework captures them before saving).
//
// Registration order is the order of the keys in the settings file. It happens exactly once,
// in one place (register_settings), on first use of any accessor below, in this order: the
// "BV" store, the application's persisted settings and colours, the option store and the
// program options, then the graph colours of the framework. Nothing depends on the order of
// static initialisers across files. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "util/kvstore.h"

// The settings file of the global store is "<product>_" GLOBAL_SETTINGS_FILE in LOCDATA.
constexpr const char *GLOBAL_SETTINGS_FILE = "globals.ini";
constexpr const char *GLOBAL_STORE_NAME = "BV";

// Program options, in registration order. Given on the command line, never saved.
struct PROGRAM_OPTIONS {
    bool dev = false;                    // development mode
    char IP[KV_STRING_SIZE] = "";        // host:port of an instrument reached over TCP
    char UART[KV_STRING_SIZE] = "";      // list only ports whose description holds this text
    char baud[KV_STRING_SIZE] = "";      // baud rates offered, default "115200,921600,57600"
    char xmlpath[KV_STRING_SIZE] = "";   // folder of the device file; empty: ProgData
    char xmlfile[KV_STRING_SIZE] = "";   // device file name; empty: "korvex.xml"
    char watch[KV_STRING_SIZE] = "";     // HEX file whose newer versions are flashed
    char recon[KV_STRING_SIZE] = "";     // marker file: disconnected while it exists
    int32_t latency_ms = 1;              // USB adapter latency; 0 leaves it alone
    char file[KV_STRING_SIZE] = "";      // log file of received lines
    char ftag[KV_STRING_SIZE] = "";      // log only lines holding this text (any case)
    char ports[KV_STRING_SIZE] = "";     // comma-separated device paths listed as extra ports
    bool reconnect = false;              // wait for a lost port and connect again when it returns
    bool raw = false;                    // connect without identification (any serial device)
    char eol[KV_STRING_SIZE] = "";       // line ending sent: crlf, lf or cr; empty: CRLF
    char lines[KV_STRING_SIZE] = "";     // console lines kept; empty: the console_lines setting
    bool timestamps = false;             // console lines start with their time
    bool logtime = false;                // log lines start with the date and time
    bool logsent = false;                // the log also holds the commands sent
    char line[KV_STRING_SIZE] = "";      // serial line format "8N1"; empty: the port's own or 8N1
    char flow[KV_STRING_SIZE] = "";      // flow control; empty: the port's own or none
};

// One program option: its key, the variable it is bound to, its default as text and the line
// that `korvex --help` shows. The table of these is the only place an option is registered.
struct PROGRAM_OPTION {
    using VARIABLE = std::variant<bool PROGRAM_OPTIONS::*, int32_t PROGRAM_OPTIONS::*,
                                  char (PROGRAM_OPTIONS::*)[KV_STRING_SIZE]>;
    const char *name;
    VARIABLE variable;
    const char *default_text;  // in the text form of the kind ("False", "1", ...)
    const char *value_name;    // the value's placeholder in the help ("host:port"); null: a flag
    const char *help;          // one line, without the default
};

// Persisted settings of the "BV" store, in registration order. The initialisers here are for
// reading before registration only; registration sets every default.
struct GLOBAL_SETTINGS {
    char window_placement[KV_STRING_SIZE] = "";
    char save_directory[KV_STRING_SIZE] = "";    // "?..." is replaced by COMDATA at start
    char load_directory[KV_STRING_SIZE] = "";
    char export_directory[KV_STRING_SIZE] = "";
    double max_FPS = 20;
    bool debug_mode = false;
    bool delete_attrs = false;
    bool show_FPS = false;
    char user_connect_port[KV_STRING_SIZE] = "";
    char user_disconnect_port[KV_STRING_SIZE] = "";
    int32_t last_connect_baud = 115200;
    char last_connect_port[KV_STRING_SIZE] = "";
    char term_last_input_line[KV_STRING_SIZE] = "";

    uint32_t COLOR_WINDOW_BKGND = 0;
    uint32_t COLOR_OBJECT_BKGND = 0;
    uint32_t COLOR_ALERT_TEXT = 0;
    uint32_t COLOR_STATUS_TEXT = 0;
    uint32_t COLOR_DARK_STATUS_TEXT = 0;
    uint32_t COLOR_HELP_TEXT = 0;
    uint32_t COLOR_DARK_HELP_TEXT = 0;
    uint32_t COLOR_NOTICE_TEXT = 0;
    uint32_t COLOR_STATUS_LINE_BORDER = 0;
    uint32_t COLOR_STATUS_LINE_BKGND = 0;

    char view_borders[KV_STRING_SIZE] = "";
    bool reconnect = false;  // as the "reconnect" option, for every run
    int32_t console_lines = 349;        // lines the console keeps unless "lines" is given
    bool console_timestamps = false;    // Alt+T

    // Graph colours, registered after everything else.
    uint32_t COLOR_TRACE_1 = 0;
    uint32_t COLOR_TRACE_2 = 0;
    uint32_t COLOR_TRACE_3 = 0;
    uint32_t COLOR_TRACE_4 = 0;
    uint32_t COLOR_TRACE_5 = 0;
    uint32_t COLOR_TRACE_6 = 0;
    uint32_t COLOR_TRACE_7 = 0;
    uint32_t COLOR_TRACE_8 = 0;
    uint32_t COLOR_TRACE_9 = 0;
    uint32_t COLOR_TRACE_BKGND = 0;
    uint32_t COLOR_GRAPH_PEN = 0;
    uint32_t COLOR_GRAPH_LIGHT_TEXT = 0;
    uint32_t COLOR_SPOT_CURSOR = 0;
    uint32_t COLOR_DARK_TEXT = 0;
    uint32_t COLOR_LIGHT_TEXT = 0;
    uint32_t COLOR_LABEL_TEXT = 0;
};

// Registers every store and key once; later calls do nothing. The accessors call it.
void register_settings();

KVSTORE<KVAL> &global_store();       // "BV"
GLOBAL_SETTINGS &global_settings();  // its bound variables
KVSTORE<KVAL> &option_store();       // unnamed
PROGRAM_OPTIONS &program_options();  // its bound variables
// The program options, in registration order.
std::span<const PROGRAM_OPTION> program_option_table();
// Whether the command line gave the program option of that name.
bool option_given(const char *name);
