// The serial line's format and flow control: the option texts, the termios flags built for each
// (a pseudo-terminal drops parity, so the flags are checked as built), every format through a
// real pseudo-terminal, and the per-port settings with their file round trip.
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "connect/comport.h"
#include "connect/line_format.h"
#include "connect/port_selection.h"
#include "connect/port_settings.h"
#include "tests/connect/pty_pair.h"

namespace {

// The five parities in the order that every_format walks them and that the port selection's parity
// list indexes them, so index 3 is MARK.
constexpr PARITY ALL_PARITIES[] = {PARITY::NONE, PARITY::EVEN, PARITY::ODD, PARITY::MARK, PARITY::SPACE};
constexpr FLOW_CONTROL ALL_FLOWS[] = {FLOW_CONTROL::NONE, FLOW_CONTROL::RTS_CTS, FLOW_CONTROL::XON_XOFF};

// Crosses 4 data sizes, 5 parities and 2 stop counts into 40 formats, all carrying the given flow.
// Bits form the outer loop and stops the inner one, so the list runs 5N1, 5N2, 5E1 and on to 8S2.
std::vector<LINE_FORMAT> every_format(FLOW_CONTROL flow)
{
    std::vector<LINE_FORMAT> formats;
    for (int bits = 5; bits <= 8; ++bits)
        for (PARITY parity : ALL_PARITIES)
            for (int stops = 1; stops <= 2; ++stops)
                formats.push_back({bits, parity, stops, flow});
    return formats;
}

// Every refused text must leave the format exactly as it was. Every accepted text sets data bits,
// parity and stop bits but keeps the flow control that was already there.
TEST(LineFormat, ParsesTheOptionTextsAndRefusesEverythingElse)
{
    struct {
        const char *text;
        bool ok;
        int bits;
        PARITY parity;
        int stops;
    } cases[] = {
        {"8N1", true, 8, PARITY::NONE, 1},   {"7E1", true, 7, PARITY::EVEN, 1},  {"7o2", true, 7, PARITY::ODD, 2},
        {"5M1", true, 5, PARITY::MARK, 1},   {"6s2", true, 6, PARITY::SPACE, 2}, {"9N1", false, 0, PARITY::NONE, 0},
        {"4N1", false, 0, PARITY::NONE, 0},  {"8X1", false, 0, PARITY::NONE, 0}, {"8N0", false, 0, PARITY::NONE, 0},
        {"8N3", false, 0, PARITY::NONE, 0},  {"8N", false, 0, PARITY::NONE, 0},  {"8N1 ", false, 0, PARITY::NONE, 0},
        {" 8N1", false, 0, PARITY::NONE, 0}, {"", false, 0, PARITY::NONE, 0},    {"N81", false, 0, PARITY::NONE, 0},
        {"8N10", false, 0, PARITY::NONE, 0}, {"8\0" "1", false, 0, PARITY::NONE, 0},
    };
    for (const auto &c : cases) {
        // The starting format differs from the default in every field and uses XON_XOFF flow. A
        // parse that writes defaults, or a refused parse that touches any field, therefore shows
        // up in the checks below.
        LINE_FORMAT format{6, PARITY::ODD, 2, FLOW_CONTROL::XON_XOFF};
        LINE_FORMAT before = format;
        // The string "8\0" "1" is split into two literals so the 1 is not read as part of an octal
        // escape. The parser sees a C string that ends after "8", so it must refuse it even though
        // bytes follow the NUL.
        EXPECT_EQ(format.parse_format(c.text), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(format, before) << c.text;
            continue;
        }
        EXPECT_EQ(format.data_bits, c.bits) << c.text;
        EXPECT_EQ(format.parity, c.parity) << c.text;
        EXPECT_EQ(format.stop_bits, c.stops) << c.text;
        EXPECT_EQ(format.flow, FLOW_CONTROL::XON_XOFF) << c.text;
    }
    // A null text is refused rather than read.
    EXPECT_FALSE(LINE_FORMAT{}.parse_format(nullptr));
    // Round trip over all 40 formats: the text of each parses back to an equal format. This holds
    // only because parse_format leaves flow alone and a default-built LINE_FORMAT already has flow
    // NONE.
    for (const LINE_FORMAT &format : every_format(FLOW_CONTROL::NONE)) {
        LINE_FORMAT again;
        ASSERT_TRUE(again.parse_format(format.format_text().c_str())) << format.format_text();
        EXPECT_EQ(again, format) << format.format_text();
    }
    EXPECT_EQ(LINE_FORMAT{}.format_text(), "8N1");
}

// Flow names match without regard to case, so "RTSCTS" is accepted. A refused name leaves the flow
// at the RTS_CTS it started with.
TEST(LineFormat, FlowControlNames)
{
    struct {
        const char *text;
        bool ok;
        FLOW_CONTROL flow;
    } cases[] = {{"none", true, FLOW_CONTROL::NONE},         {"RTSCTS", true, FLOW_CONTROL::RTS_CTS},
                 {"xonxoff", true, FLOW_CONTROL::XON_XOFF},  {"rts/cts", false, FLOW_CONTROL::RTS_CTS},
                 {"", false, FLOW_CONTROL::RTS_CTS},         {"xon", false, FLOW_CONTROL::RTS_CTS}};
    for (const auto &c : cases) {
        LINE_FORMAT format{8, PARITY::NONE, 1, FLOW_CONTROL::RTS_CTS};
        EXPECT_EQ(format.parse_flow(c.text), c.ok) << c.text;
        EXPECT_EQ(format.flow, c.flow) << c.text;
        if (c.ok) {
            // flow_text always gives the lowercase name, so "RTSCTS" reads back as "rtscts" while
            // the other accepted names read back unchanged.
            EXPECT_STREQ(format.flow_text(), std::string(c.text) == "RTSCTS" ? "rtscts" : c.text);
        }
    }
}

// Every format and flow control, built over settings that had every flag of the line set, so
// that a flag left from before shows as well as one missing.
TEST(LineFormat, TermiosFlagsOfEveryFormatAndFlowControl)
{
    // Indexed by data_bits - 5, so 5 bits expects CS5 and 8 bits expects CS8.
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    for (FLOW_CONTROL flow : ALL_FLOWS) {
        for (const LINE_FORMAT &format : every_format(flow)) {
            SCOPED_TRACE(format.format_text() + " " + format.flow_text());
            TTY_SETTINGS settings;
            // HUPCL lies outside the line format and must survive the build. The other control
            // bits must end up set only where the format asks for them.
            settings.control_flags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
            settings.input_flags = IXON | IXOFF | IXANY | ICRNL | INPCK | ISTRIP;
            tty_make_line_settings(settings, 9600, format);
            uint32_t control = settings.control_flags;
            EXPECT_EQ(control & CSIZE, sizes[format.data_bits - 5]);
            // Mark and space both set CMSPAR. MARK also sets PARODD while SPACE clears it, so 7M1
            // expects PARENB|CMSPAR|PARODD and 7S1 expects PARENB|CMSPAR.
            bool parity = format.parity != PARITY::NONE;
            bool mark_or_space = format.parity == PARITY::MARK || format.parity == PARITY::SPACE;
            bool odd = format.parity == PARITY::ODD || format.parity == PARITY::MARK;
            EXPECT_EQ((control & PARENB) != 0, parity);
            EXPECT_EQ((control & CMSPAR) != 0, mark_or_space);
            EXPECT_EQ((control & PARODD) != 0, odd);
            EXPECT_EQ((control & CSTOPB) != 0, format.stop_bits == 2);
            EXPECT_EQ((control & CRTSCTS) != 0, flow == FLOW_CONTROL::RTS_CTS);
            // CREAD and CLOCAL are set for every format and flow.
            EXPECT_EQ(control & (CREAD | CLOCAL), static_cast<uint32_t>(CREAD | CLOCAL));
            EXPECT_NE(control & HUPCL, 0u) << "flags outside the line stay";
            bool software = flow == FLOW_CONTROL::XON_XOFF;
            // Only XON_XOFF turns on IXON and IXOFF. The other input flags set beforehand are
            // cleared whatever the flow.
            EXPECT_EQ((settings.input_flags & IXON) != 0, software);
            EXPECT_EQ((settings.input_flags & IXOFF) != 0, software);
            EXPECT_EQ(settings.input_flags & (IXANY | ICRNL | INPCK | ISTRIP), 0u);
            if (software) {
                // The start and stop characters are checked only under software flow control. For
                // the other flows they are left unchecked.
                EXPECT_EQ(settings.control_characters[VSTART], 0x11);
                EXPECT_EQ(settings.control_characters[VSTOP], 0x13);
            }
            // The single rate given to tty_make_line_settings sets both the output and the input
            // speed.
            EXPECT_EQ(settings.output_speed, 9600u);
            EXPECT_EQ(settings.input_speed, 9600u);
        }
    }
}

// Each format and each flow control opens a real pseudo-terminal and carries bytes both ways.
// The pseudo-terminal keeps the stop bits, the software flow control and the rate; it makes
// every character 8 bits without parity, which the table above covers instead.
TEST(LineFormat, EveryFormatAPseudoTerminalAcceptsOpensAndPassesData)
{
    // All 40 formats without flow control are tried, plus one format with each of the two kinds of
    // flow control.
    std::vector<LINE_FORMAT> formats = every_format(FLOW_CONTROL::NONE);
    formats.push_back({8, PARITY::NONE, 1, FLOW_CONTROL::RTS_CTS});
    formats.push_back({7, PARITY::EVEN, 2, FLOW_CONTROL::XON_XOFF});
    // One pseudo-terminal pair serves every format. Each pass opens the port on its path and
    // closes it again before the next pass.
    PTY_PAIR pty;
    ASSERT_TRUE(pty.ok());
    for (const LINE_FORMAT &format : formats) {
        SCOPED_TRACE(format.format_text() + " " + format.flow_text());
        COMPORT port;
        // The line format is set before open so that open applies it to the terminal. A failing
        // open prints the port's error text.
        port.set_line_format(format);
        ASSERT_EQ(port.open(pty.path().c_str(), 19200, false, true, format.data_bits), 0) << port.error_text(0);
        TTY_SETTINGS seen;
        // The settings are read through the master side to see what the port applied on the other
        // side.
        ASSERT_EQ(tty_get_settings(pty.master(), seen), 0);
        EXPECT_EQ((seen.control_flags & CSTOPB) != 0, format.stop_bits == 2);
        EXPECT_EQ((seen.input_flags & IXON) != 0, format.flow == FLOW_CONTROL::XON_XOFF);
        EXPECT_EQ(seen.output_speed, 19200u);
        // Bytes are checked in both directions: the port's output must reach the master within
        // 5000 ms, and a line sent from the master must come back through read_text up to its
        // '\n'.
        ASSERT_EQ(port.write_string("out\r\n"), 0);
        EXPECT_EQ(pty.receive_until("out\r\n", 5000), "out\r\n");
        ASSERT_TRUE(pty.send("in\n"));
        EXPECT_STREQ(port.read_text(5000, 500, '\n', 64), "in\n");
        port.close();
    }
}

// A text made of key=value pairs. Keys that are understood still take effect even when another
// part is refused: in "baud=-5 line=8O1" the line is set although the result is false. A later
// mode overrides an earlier one, and mode names match without regard to case.
TEST(PortSettings, TextsOfALine)
{
    struct {
        const char *text;
        bool understood;
        PORT_LINE line;
    } cases[] = {
        {"", true, {}},
        {"baud=9600 line=7E1 flow=rtscts", true, {9600, {7, PARITY::EVEN, 1, FLOW_CONTROL::RTS_CTS}}},
        {"flow=xonxoff   baud=auto", true, {0, {8, PARITY::NONE, 1, FLOW_CONTROL::XON_XOFF}}},
        {"line=5S2", true, {0, {5, PARITY::SPACE, 2, FLOW_CONTROL::NONE}}},
        {"baud=-5 line=8O1", false, {0, {8, PARITY::ODD, 1, FLOW_CONTROL::NONE}}},
        {"baud=99999999999 flow=none", false, {}},
        {"baud=12x line=9N1 colour=red", false, {}},
        {"baud", false, {}},
        {"mode=raw", true, {0, {}, true}},
        {"baud=9600 line=7E1 flow=rtscts mode=raw", true, {9600, {7, PARITY::EVEN, 1, FLOW_CONTROL::RTS_CTS}, true}},
        {"mode=raw baud=4800 mode=scpi", true, {4800, {}, false}},
        {"mode=RAW line=7O1", true, {0, {7, PARITY::ODD, 1, FLOW_CONTROL::NONE}, true}},
        {"mode=binary line=7O1", false, {0, {7, PARITY::ODD, 1, FLOW_CONTROL::NONE}, false}},
        {"mode= flow=xonxoff", false, {0, {8, PARITY::NONE, 1, FLOW_CONTROL::XON_XOFF}, false}},
        {"mode", false, {}},
    };
    for (const auto &c : cases) {
        // A fresh PORT_LINE for each case, so nothing parsed in one case carries into the next.
        PORT_LINE line;
        EXPECT_EQ(PORT_SETTINGS::parse(c.text, line), c.understood) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        PORT_LINE again;
        // Whatever line a case ends with, including a partly refused one, must print to a text
        // that parses cleanly back to the same line.
        EXPECT_TRUE(PORT_SETTINGS::parse(PORT_SETTINGS::text(c.line).c_str(), again)) << c.text;
        EXPECT_EQ(again, c.line) << PORT_SETTINGS::text(c.line);
    }
    // A rate of 0 prints as "auto", and the mode is written only when it is raw.
    EXPECT_EQ(PORT_SETTINGS::text({}), "baud=auto line=8N1 flow=none");
    EXPECT_EQ(PORT_SETTINGS::text({115200, {}, true}), "baud=115200 line=8N1 flow=none mode=raw");
}

// What a port remembers goes through the settings file and comes back for that port alone;
// options given on the command line take its place, and bad ones are reported and left out.
TEST(PortSettings, RememberedPerPortThroughTheFileAndOverriddenByOptions)
{
    PROGRAM_OPTIONS options;
    KVSTORE<KVAL> store("BV");
    // The settings work over the store they are given, so writing that store to a file carries
    // everything remembered.
    PORT_SETTINGS settings(options, false, store);
    EXPECT_TRUE(settings.option_errors().empty());
    EXPECT_EQ(settings.remembered("ttyUSB0"), PORT_LINE{});
    const PORT_LINE usb{9600, {7, PARITY::EVEN, 2, FLOW_CONTROL::RTS_CTS}};
    const PORT_LINE virtual_port{0, {8, PARITY::MARK, 1, FLOW_CONTROL::XON_XOFF}, true};
    // A second remember for the same port replaces the first, so ttyUSB0 comes back as usb and not
    // at 1200.
    settings.remember("ttyUSB0", {1200, {}});
    settings.remember("ttyUSB0", usb);
    // A port name containing a slash and a space must survive the file round trip as a key.
    settings.remember("/tmp/sim/kvx pty", virtual_port);
    // The store is written to a temporary file, rewound, and read into a second store. A fresh
    // PORT_SETTINGS is then built over that second store.
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(store.write_section(file));
    std::rewind(file);
    KVSTORE<KVAL> loaded("BV");
    ASSERT_TRUE(loaded.read_section(file, 0));
    std::fclose(file);
    PORT_SETTINGS reread(options, false, loaded);
    EXPECT_EQ(reread.remembered("ttyUSB0"), usb);
    EXPECT_EQ(reread.remembered("/tmp/sim/kvx pty"), virtual_port);
    EXPECT_EQ(reread.remembered("ttyUSB1"), PORT_LINE{});
    // With no options given, the effective line is just the remembered one.
    EXPECT_EQ(reread.effective("ttyUSB0"), usb);

    // "5o1" shows the option's parity letter may be lowercase. In this effective line the rate
    // becomes 0, not the remembered 9600, while the mode still comes from the port.
    std::snprintf(options.line, sizeof options.line, "5o1");
    std::snprintf(options.flow, sizeof options.flow, "none");
    PORT_SETTINGS overridden(options, true, loaded);
    EXPECT_EQ(overridden.effective("ttyUSB0"), (PORT_LINE{0, {5, PARITY::ODD, 1, FLOW_CONTROL::NONE}}));
    EXPECT_EQ(overridden.remembered("ttyUSB0"), usb);
    EXPECT_EQ(overridden.effective("/tmp/sim/kvx pty"), (PORT_LINE{0, {5, PARITY::ODD, 1, FLOW_CONTROL::NONE}, true}))
        << "the options leave the mode as remembered";

    // Both options are bad. Two errors come back, line first and then flow, and the effective
    // lines fall back to what each port remembers, or to the default for a port with nothing
    // remembered.
    std::snprintf(options.line, sizeof options.line, "8N3");
    std::snprintf(options.flow, sizeof options.flow, "hardware");
    PORT_SETTINGS bad(options, false, loaded);
    ASSERT_EQ(bad.option_errors().size(), 2u);
    EXPECT_EQ(bad.option_errors()[0], "-line=8N3 is no line format (data bits 5 to 8, parity N, E, O, M or S, stop "
                                      "bits 1 or 2, as in 8N1); it is left out");
    EXPECT_EQ(bad.option_errors()[1], "-flow=hardware is no flow control (none, rtscts or xonxoff); it is left out");
    EXPECT_EQ(bad.effective("ttyUSB0"), usb);
    EXPECT_EQ(bad.effective("ttyUSB1"), PORT_LINE{});
}

// The form presets each port's remembered line, follows the port picked, and reads back the
// line the lists choose; rates of the baud list and remembered rates are offered too.
TEST(PortSelection, PresetsFollowThePortAndReadBackTheChoice)
{
    const PORT_LINE usb{31250, {7, PARITY::EVEN, 2, FLOW_CONTROL::RTS_CTS}, true};
    // The first port has the default line and the second remembers usb. The baud list given is
    // 115200, 250000 and 9600.
    PORT_SELECTION selection({{"ttyS0 (16550A)", 1, {}}, {"ttyUSB0 (FT232R)", 10001, usb}}, {115200, 250000, 9600});
    std::vector<OSW::FORM_FIELD> fields = selection.fields();
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[PORT_SELECTION::PORT_FIELD].items, (std::vector<std::string>{"ttyS0 (16550A)", "ttyUSB0 (FT232R)"}));
    const std::vector<std::string> &bauds = fields[PORT_SELECTION::BAUD_FIELD].items;
    // After the automatic item, the rates merge ones that neither list gives (such as 300 and
    // 921600), the baud list, and remembered rates such as 31250. They are sorted by number and
    // none appears twice.
    EXPECT_EQ(bauds.front(), "Automatic (the baud list)");
    for (const char *rate : {"300", "9600", "31250", "115200", "250000", "921600"})
        EXPECT_NE(std::find(bauds.begin(), bauds.end(), rate), bauds.end()) << rate;
    EXPECT_EQ(fields[PORT_SELECTION::MODE_FIELD].label, "Mode");
    EXPECT_EQ(fields[PORT_SELECTION::MODE_FIELD].items, (std::vector<std::string>{"SCPI", "raw"}));
    // The sort check starts after the first item because "Automatic" cannot be read as a number.
    EXPECT_TRUE(std::is_sorted(bauds.begin() + 1, bauds.end(),
                               [](const std::string &a, const std::string &b) { return std::stol(a) < std::stol(b); }));
    EXPECT_EQ(std::count(bauds.begin(), bauds.end(), "9600"), 1);
    // Before anything is picked, the first port is chosen and the lists give the default line.
    EXPECT_EQ(selection.chosen_port(fields)->key, 1);
    EXPECT_EQ(selection.chosen_line(fields), PORT_LINE{});

    // follow loads the picked port's remembered line into the lists. The baud selection then
    // points at 31250 and the mode at raw.
    fields[PORT_SELECTION::PORT_FIELD].selected = 1;
    selection.follow(fields);
    EXPECT_EQ(bauds[static_cast<size_t>(fields[PORT_SELECTION::BAUD_FIELD].selected)], "31250");
    EXPECT_EQ(fields[PORT_SELECTION::MODE_FIELD].selected, 1);
    EXPECT_EQ(selection.chosen_line(fields), usb);
    // Parity index 3 is MARK and flow index 2 is XON_XOFF. Baud index 0 is the automatic rate 0
    // and mode index 0 is SCPI, while data and stop bits stay as loaded.
    fields[PORT_SELECTION::PARITY_FIELD].selected = 3;
    fields[PORT_SELECTION::FLOW_FIELD].selected = 2;
    fields[PORT_SELECTION::BAUD_FIELD].selected = 0;
    fields[PORT_SELECTION::MODE_FIELD].selected = 0;
    EXPECT_EQ(selection.chosen_line(fields), (PORT_LINE{0, {7, PARITY::MARK, 2, FLOW_CONTROL::XON_XOFF}}));
    // Back on the first port, its SCPI mode comes back with the rest of its line.
    fields[PORT_SELECTION::MODE_FIELD].selected = 1;
    fields[PORT_SELECTION::PORT_FIELD].selected = 0;
    selection.follow(fields);
    EXPECT_EQ(fields[PORT_SELECTION::MODE_FIELD].selected, 0);
    EXPECT_EQ(selection.chosen_line(fields), PORT_LINE{});
    fields[PORT_SELECTION::MODE_FIELD].selected = 1;
    EXPECT_EQ(selection.chosen_line(fields), (PORT_LINE{0, {}, true}));
    // Mode index 2 is past the two items.
    fields[PORT_SELECTION::MODE_FIELD].selected = 2;
    EXPECT_EQ(selection.chosen_line(fields), PORT_LINE{}) << "an item past the list keeps SCPI";

    // Nothing chosen in a list keeps that list's default.
    for (OSW::FORM_FIELD &field : fields)
        field.selected = -1;
    EXPECT_EQ(selection.chosen_port(fields), nullptr);
    EXPECT_EQ(selection.chosen_line(fields), PORT_LINE{});
}

}  // namespace
