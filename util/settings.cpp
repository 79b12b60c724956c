/*
 * Declares every program setting and command-line option once and binds each to a field of two
 * structs, through one registry built on first use. The registry holds the settings store, named
 * GLOBAL_STORE_NAME, with its GLOBAL_SETTINGS, and an option store with its PROGRAM_OPTIONS. Its
 * constructor registers the application settings with their colours, then the options from
 * OPTION_TABLE, then the graph colours. Every accessor below goes through registry(), so whichever
 * is called first builds and registers everything.
 */
#include "util/settings.h"

#include <cstdlib>

namespace {

using OPTIONS = PROGRAM_OPTIONS;

// Each row gives the option's name, the PROGRAM_OPTIONS member it binds, its default text, a
// placeholder for the value (null for the bool options here) and a description.
// program_option_table hands the rows out as they stand. register_option reads the default text
// according to the member's type, so "False" becomes false and "1" becomes 1.
const PROGRAM_OPTION OPTION_TABLE[] = {
    {"dev", &OPTIONS::dev, "False", nullptr,
     "development mode: frame rate shown, Esc quits, update file names not checked"},
    {"IP", &OPTIONS::IP, "", "host:port", "reach the instrument over TCP instead of a serial port"},
    {"UART", &OPTIONS::UART, "", "text",
     "list only serial ports whose description contains the text (case-sensitive)"},
    {"baud", &OPTIONS::baud, "115200,921600,57600", "rate,...",
     "baud rates the connection panel offers"},
    {"xmlpath", &OPTIONS::xmlpath, "", "folder",
     "folder of the device file (default: the installed share/korvex folder)"},
    {"xmlfile", &OPTIONS::xmlfile, "", "file", "device file in that folder (default: korvex.xml)"},
    {"watch", &OPTIONS::watch, "", "file.hex",
     "update the firmware from this Intel HEX file whenever it gets newer"},
    {"recon", &OPTIONS::recon, "", "marker",
     "stay disconnected while the marker file exists, reconnect when it is removed"},
    {"latency_ms", &OPTIONS::latency_ms, "1", "ms",
     "USB serial adapter latency set before each connection; 0 leaves it alone"},
    {"file", &OPTIONS::file, "", "log.txt", "append every received line to this file"},
    {"ftag", &OPTIONS::ftag, "", "text",
     "log only received lines that contain the text (any letter case)"},
    {"ports", &OPTIONS::ports, "", "path,...",
     "also list these device paths as ports (pseudo-terminals, for example)"},
    {"reconnect", &OPTIONS::reconnect, "False", nullptr,
     "when the port or TCP connection is lost, wait for it and connect again when it returns"},
    {"raw", &OPTIONS::raw, "False", nullptr,
     "raw mode: no identification, no connect strings, no *OPC? waits (any serial device)"},
    {"eol", &OPTIONS::eol, "", "crlf|lf|cr",
     "line ending sent (default crlf); received lines then end at CR, LF or CRLF"},
    {"lines", &OPTIONS::lines, "", "N",
     "console lines kept, 1 to 1000000 (default: the console_lines setting, 349)"},
    {"timestamps", &OPTIONS::timestamps, "False", nullptr,
     "start each console line with the time its first byte arrived (Alt+T toggles)"},
    {"logtime", &OPTIONS::logtime, "False", nullptr,
     "start each line of the log file with the local date and time"},
    {"logsent", &OPTIONS::logsent, "False", nullptr,
     "also log the commands sent, marked \"> \", without the added *OPC? queries and answers"},
    {"line", &OPTIONS::line, "", "8N1",
     "serial line format: data bits 5-8, parity N/E/O/M/S, stop bits 1-2 (default: the port's or 8N1)"},
    {"flow", &OPTIONS::flow, "", "none|rtscts|xonxoff",
     "serial flow control (default: the port's or none)"},
};

// One colour setting: its key name, the GLOBAL_SETTINGS field it binds, its default ARGB value,
// and a label that addcolor receives as its description.
struct COLOR_KEY {
    const char *name;
    uint32_t GLOBAL_SETTINGS::*variable;
    uint32_t default_argb;
    const char *label;
};

// The colours of the application and the framework's status line.
const COLOR_KEY APPLICATION_COLORS[] = {
    {"COLOR_WINDOW_BKGND", &GLOBAL_SETTINGS::COLOR_WINDOW_BKGND, 0xFFFFFFFF, "Window background"},
    {"COLOR_OBJECT_BKGND", &GLOBAL_SETTINGS::COLOR_OBJECT_BKGND, 0xFFEBF5FF, "Object background"},
    {"COLOR_ALERT_TEXT", &GLOBAL_SETTINGS::COLOR_ALERT_TEXT, 0xFFFF0000, "Alert text"},
    {"COLOR_STATUS_TEXT", &GLOBAL_SETTINGS::COLOR_STATUS_TEXT, 0xFF646464, "Light status text"},
    {"COLOR_DARK_STATUS_TEXT", &GLOBAL_SETTINGS::COLOR_DARK_STATUS_TEXT, 0xFF3C3C3C,
     "Dark status text"},
    {"COLOR_HELP_TEXT", &GLOBAL_SETTINGS::COLOR_HELP_TEXT, 0xFF787878, "Light help text"},
    {"COLOR_DARK_HELP_TEXT", &GLOBAL_SETTINGS::COLOR_DARK_HELP_TEXT, 0xFF505050, "Dark help text"},
    {"COLOR_NOTICE_TEXT", &GLOBAL_SETTINGS::COLOR_NOTICE_TEXT, 0xFFFF00FF, "Notice text"},
    {"COLOR_STATUS_LINE_BORDER", &GLOBAL_SETTINGS::COLOR_STATUS_LINE_BORDER, 0xFFA0A0A0,
     "Status line border"},
    {"COLOR_STATUS_LINE_BKGND", &GLOBAL_SETTINGS::COLOR_STATUS_LINE_BKGND, 0xFFF0F0F0,
     "Status line background"},
};

// The colours of the framework's graph module (no window of the program draws a graph, but
// the keys belong to the settings file).
const COLOR_KEY GRAPH_COLORS[] = {
    {"COLOR_TRACE_1", &GLOBAL_SETTINGS::COLOR_TRACE_1, 0xFF0000FF, "Trace 1"},
    {"COLOR_TRACE_2", &GLOBAL_SETTINGS::COLOR_TRACE_2, 0xFFFF00FF, "Trace 2"},
    {"COLOR_TRACE_3", &GLOBAL_SETTINGS::COLOR_TRACE_3, 0xFF108210, "Trace 3"},
    {"COLOR_TRACE_4", &GLOBAL_SETTINGS::COLOR_TRACE_4, 0xFFFF0000, "Trace 4"},
    {"COLOR_TRACE_5", &GLOBAL_SETTINGS::COLOR_TRACE_5, 0xFF00C0FF, "Trace 5"},
    {"COLOR_TRACE_6", &GLOBAL_SETTINGS::COLOR_TRACE_6, 0xFFBB8300, "Trace 6"},
    {"COLOR_TRACE_7", &GLOBAL_SETTINGS::COLOR_TRACE_7, 0xFF00C800, "Trace 7"},
    {"COLOR_TRACE_8", &GLOBAL_SETTINGS::COLOR_TRACE_8, 0xFFA817BA, "Trace 8"},
    {"COLOR_TRACE_9", &GLOBAL_SETTINGS::COLOR_TRACE_9, 0xFF1B92AB, "Trace 9"},
    {"COLOR_TRACE_BKGND", &GLOBAL_SETTINGS::COLOR_TRACE_BKGND, 0xFFFFFFFF, "Trace background"},
    {"COLOR_GRAPH_PEN", &GLOBAL_SETTINGS::COLOR_GRAPH_PEN, 0xFF000000, "Graph lines"},
    {"COLOR_GRAPH_LIGHT_TEXT", &GLOBAL_SETTINGS::COLOR_GRAPH_LIGHT_TEXT, 0xFF769CBB,
     "Graph light text"},
    {"COLOR_SPOT_CURSOR", &GLOBAL_SETTINGS::COLOR_SPOT_CURSOR, 0xFFFF0000, "Spot cursor"},
    {"COLOR_DARK_TEXT", &GLOBAL_SETTINGS::COLOR_DARK_TEXT, 0xFF000000, "Dark text"},
    {"COLOR_LIGHT_TEXT", &GLOBAL_SETTINGS::COLOR_LIGHT_TEXT, 0xFFFFFFFF, "Light text"},
    {"COLOR_LABEL_TEXT", &GLOBAL_SETTINGS::COLOR_LABEL_TEXT, 0xFF00FFFF, "Label text"},
};

// Stores and variables live together, constructed on first use, so no static initialiser of
// another file can see them half made.
struct REGISTRY {
    // The members are built in this order, and the constructor body runs only after all four
    // exist, so registration always binds fully built fields.
    KVSTORE<KVAL> global_store{GLOBAL_STORE_NAME};
    GLOBAL_SETTINGS settings;
    KVSTORE<KVAL> option_store;
    PROGRAM_OPTIONS options;

    REGISTRY()
    {
        register_application_settings();
        register_options();
        // The graph colours go in last, after the options, but still into the settings store.
        register_colors(GRAPH_COLORS);
    }

    template <size_t N>
    void register_colors(const COLOR_KEY (&table)[N])
    {
        // default_argb lies in a table of static storage duration, so the pointer passed stays
        // valid for the whole program.
        for (const COLOR_KEY &key : table)
            global_store.addcolor(key.name, &(settings.*key.variable), &key.default_argb,
                                  key.label);
    }

    void register_application_settings()
    {
        KVSTORE<KVAL> &s = global_store;
        GLOBAL_SETTINGS &v = settings;
        s.addstr("window_placement", v.window_placement,
                 "0x0, 1, (-1,-1), (-1,-1), (345,353,1167,981)");
        s.addstr("save_directory", v.save_directory, "?");
        s.addstr("load_directory", v.load_directory, "?");
        s.addstr("export_directory", v.export_directory, "?");
        // Numbers and bools are set before they are added, since addnum, adddbl and addbool form
        // the first text from the variable's current value. So max_FPS is registered as 20.
        v.max_FPS = 20;
        s.adddbl("max_FPS", &v.max_FPS);
        v.debug_mode = v.delete_attrs = v.show_FPS = false;
        s.addbool("debug_mode", &v.debug_mode);
        s.addbool("delete_attrs", &v.delete_attrs);
        s.addbool("show_FPS", &v.show_FPS);
        s.addstr("user_connect_port", v.user_connect_port, "");
        s.addstr("user_disconnect_port", v.user_disconnect_port, "");
        v.last_connect_baud = 115200;
        s.addnum("last_connect_baud", &v.last_connect_baud);
        s.addstr("last_connect_port", v.last_connect_port, "");
        s.addstr("term_last_input_line", v.term_last_input_line, "*IDN?");
        // The application colours are added here, between term_last_input_line and view_borders.
        register_colors(APPLICATION_COLORS);
        s.addstr("view_borders", v.view_borders,
                 "h0=0.54130 v0=0.45536 h0=0.65896 v1=0.79408 h0=0.50000");
        // This "reconnect" belongs to the settings store. The option of the same name is in the
        // option store, so the two are separate entries.
        v.reconnect = false;
        s.addbool("reconnect", &v.reconnect);
        v.console_lines = 349;
        s.addnum("console_lines", &v.console_lines);
        v.console_timestamps = false;
        s.addbool("console_timestamps", &v.console_timestamps);
    }

    void register_options()
    {
        for (const PROGRAM_OPTION &option : OPTION_TABLE)
            std::visit([&](auto member) { register_option(option, options.*member); },
                       option.variable);
    }

    void register_option(const PROGRAM_OPTION &option, bool &variable)
    {
        // The variable takes its default before addbool, because addbool forms the entry's first
        // text from it.
        variable = read_bool_text(option.default_text);
        option_store.addbool(option.name, &variable);
    }

    void register_option(const PROGRAM_OPTION &option, int32_t &variable)
    {
        // The base-10 conversion stops at the first non-digit, so an empty default gives 0 and "1"
        // gives 1.
        variable = static_cast<int32_t>(std::strtol(option.default_text, nullptr, 10));
        option_store.addnum(option.name, &variable);
    }

    void register_option(const PROGRAM_OPTION &option, char (&variable)[KV_STRING_SIZE])
    {
        // The array reference picks the addstr template, so the capacity is KV_STRING_SIZE, and
        // the default text becomes the entry's first text.
        option_store.addstr(option.name, variable, option.default_text);
    }
};

REGISTRY &registry()
{
    // A function-local static is built once, on the first call, and C++ guarantees that even when
    // several threads reach it together.
    static REGISTRY instance;
    return instance;
}

}  // namespace

void register_settings()
{
    // Only forces the registry into being; every entry is registered by the time this returns.
    registry();
}

KVSTORE<KVAL> &global_store()
{
    return registry().global_store;
}

GLOBAL_SETTINGS &global_settings()
{
    return registry().settings;
}

KVSTORE<KVAL> &option_store()
{
    return registry().option_store;
}

PROGRAM_OPTIONS &program_options()
{
    return registry().options;
}

std::span<const PROGRAM_OPTION> program_option_table()
{
    return OPTION_TABLE;
}

bool option_given(const char *name)
{
    // True only after parse_args has set KVS_SUPPLIED on that entry. A default value or an unknown
    // name gives false.
    const KVAL *entry = option_store().find(name);
    return entry != nullptr && (entry->user_value & KVS_SUPPLIED) != 0;
}
