/*
 * Parses the simulator's command line into SIM_OPTIONS. One table maps each option that takes a
 * value to a setter that checks its text and stores it in a field; a second table maps each flag
 * to the bool it sets. Each argument is matched against the flag table first and then against the
 * value table. After every argument has been handled, complete() decides whether the options form
 * a runnable whole, unless --help or --version was given. lpc_isp() later copies the fault options
 * shared with the STM32 bootloader into the LPC2000 set, and usage() holds the help text that
 * describes all of them.
 */
#include "tools/simulator/sim_options.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <type_traits>

namespace {

// Succeeds only when all of text is one integer in [minimum, maximum] written in base. For
// example, "12" in base 10 gives 12, "12a" fails at the 'a', and "0x450" in base 16 gives 0x450,
// because strtoll accepts the prefix. Leading white space and a sign are accepted as strtoll
// accepts them. value is written only on success, so a failed parse leaves the caller's field
// unchanged.
bool parse_number(const std::string &text, int base, int64_t minimum, int64_t maximum,
                  int64_t &value) {
    // strtoll reads "" as 0 and stops at the terminator, so without this check an empty value
    // would pass as zero.
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtoll sets errno only on failure (ERANGE for a number beyond long long), so a leftover
    // value from an earlier call must be cleared first.
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || *end != 0 || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

} // namespace

// The help text printed for --help and on a bad command line; the options it describes are the
// ones parse() accepts.
const char *SIM_OPTIONS::usage() {
    return R"(Usage: korvex-sim (--pty LINK | --tcp PORT) [options]
       korvex-sim --make-hex OUT.hex --fw-version TEXT [--size N]
       korvex-sim --help | --version

A simulated measurement instrument with an STM32 UART bootloader (AN3155) behind it.
One process is one device. Once listening it prints "ready <path-or-port>" on stdout
and flushes it. SIGTERM, SIGINT or SIGHUP end it cleanly (the flash is dumped when --dump
was given) with status 0; status 1 when the link or a file fails, 2 on a bad command line.
SIGUSR1 unplugs the link (the pty and its LINK go away, or the TCP listener and its client
close) and SIGUSR2 plugs it back at the same address (a new pty behind LINK); the device
keeps its state meanwhile.
Options take their value as the next argument or after '=' (--tcp=0).

A pty client sees nothing that was sent before it opened the port (bytes sent while nobody
has it open are lost, as on a real line), and its exclusive-use flag (TIOCEXCL) is cleared
when it closes. Over TCP a client that disconnects loses what was queued for it.

Where:
  --pty LINK             create a pseudo-terminal and publish its slave path as the
                         symbolic link LINK (replaced if present, removed at exit)
  --tcp PORT             listen on 127.0.0.1:PORT instead, one client at a time; a client
                         that closes makes it listen again (PORT 0 = any free port)
Device:
  --mode scpi|boot       start as the SCPI instrument (default) or in the bootloader;
                         either way Go starts the instrument with the image in flash, and
                         the ISP command brings the bootloader back (unsynchronised)
  --baud N               pace bytes at N baud, 11 bits per byte, both directions; default:
                         the rate the client set on the pty (none over TCP); 0 = no pacing
  --instrument-baud N    the instrument's own UART rate: bytes a pty client sends at any
                         other rate are lost, as framing errors would lose them (for
                         baud-rate rotation); the bootloader detects the rate itself
  --baud-after-go N      the instrument's UART rate once Go has started the image in flash
                         (new firmware that talks at another rate)
  --load FILE            initial flash: a raw image (bank 0 then bank 1, up to 2 MiB) or an
                         Intel HEX file; default all erased (0xFF)
  --dump FILE            write the flash at exit as a raw 2 MiB image
Bootloader:
  --pid HEX              product ID answered to Get ID (default 0x450). A known part (the
                         IDs of ST's AN2606 for F0 to H7) gets its real flash size, pages or
                         sectors, legacy Erase only (F1) or no global erase (L0, L1); any
                         other ID two 1 MiB banks of 128 KiB sectors (bank 1 = sector 8 up)
  --family NAME          the first product ID of a family: F0 F1 F2 F3 F4 F7 G0 G4 L0 L1 L4
                         L5 U5 WB WL H7
  --write-ms N           time of one Write Memory command (default 0)
  --sector-erase-ms N    time per erased sector (default 10)
  --mass-erase-ms N      time of a mass or bank erase (default 50)
  --nack-at N            answer the Nth frame with NACK (1-based). Frames are counted
                         over the whole run in arrival order: the 0x7F sync byte, each
                         command code pair, each address, each read length, each write
                         block, each erase list
  --silent-at N          answer nothing from the Nth frame on
  --ignore-syncs N       leave the first N 0x7F bytes unanswered (a part still booting:
                         with 1, a client's second synchronisation attempt succeeds)
  --stuck-byte HEX       the flash byte at address HEX (for example 08000200) never
                         programs (an erase still sets it to 0xFF), so a read-back
                         verification that covers it fails
  --short-read           Read Memory replies carry at most 199 data bytes and never all
                         asked (a 256-byte read answers 0x79 and 199 bytes)
  --strict-sync          once synchronised, 0x7F is an unknown command as on the chip
                         (default: a 0x7F between commands is acknowledged again)
LPC2000 part (instead of the STM32; flash at 0, 8N1 paced at 10 bits per byte):
  --lpc PART             simulate the part's ISP boot loader: LPC2103, LPC2132, LPC2138,
                         LPC2148, LPC2368 or LPC2378. --mode boot and SYST:ISP:LPC enter
                         it; the instrument starts only from flash whose eight vector words
                         sum to zero, at start, CPU reset and Go (else the boot loader runs).
                         --load/--dump then hold its flash; --silent-at counts commands,
                         --ignore-syncs '?' bytes, --write-ms is the time of one copy to
                         flash and --sector-erase-ms that of one sector
  --lpc-error-at N       answer the Nth command (1-based, handshake lines not counted) with
                         the error code of --lpc-error-code (default 11, BUSY), doing nothing
  --lpc-error-code N     the code --lpc-error-at answers
  --corrupt-line N       the Nth UU-encoded data line (written or read) is damaged once,
                         so its group's checksum fails and the group is sent again
Instrument:
  --idn TEXT             identification; "{version}" in TEXT becomes the firmware version
                         (default "QUENDRIS,KVX-100,SN000123,<version>", the version read
                         from the "KVXFW:" marker in flash, "1.00" when none)
  --prompt               answer behind "scpi > " (for example "scpi > 1" to "*OPC?")
  --echo                 echo each received command line before answering
  --stream MS            send an NMEA-like "$GPGGA,...*CS" sentence every MS milliseconds
                         (80-character lines every 1 ms fit a 921600-baud line)
  --stream-length N      pad each sentence to N characters (without "\r\n")
  --stream-off           start with the stream switched off: RECEIVER:NMEA:OUTPUT ON starts
                         it at the --stream period
  --garbage              answer every command line with a line of random bytes
  --silent               answer nothing at all
  --no-idn               never answer *IDN? (a device that does not speak SCPI, such as a
                         GPS module; with --stream and --echo it streams and echoes)
  --line-end cr|lf|crlf|mixed
                         end every line sent (answers, echoes, the stream) in CR, LF or
                         CRLF, or in CR, LF and CRLF in turn (mixed); received lines then
                         end at a CR, an LF or a CRLF too (default: sent lines end in CRLF,
                         received lines at LF)
                         (in both modes commands still act: the ISP command works)
  --isp-command TEXT     command that enters the bootloader (default "SYST:ISP"); Go
                         restarts the instrument with the image then in flash
  --isp-delay-ms N       delay before the bootloader takes over (default 100); lines
                         that arrive meanwhile (a "*OPC?" behind the ISP command) are
                         still answered by the instrument
Firmware images:
  --make-hex OUT.hex     write an Intel HEX firmware image at 0x08000000 that carries
                         "KVXFW:<version>" and exit (with --lpc: at 0 with an ARM7 vector
                         table whose checksum word is left 0)
  --fw-version TEXT      the version stored in the image
  --size N               image size in bytes (default 65536, at most 1048576)
  --help                 this text
  --version              print the simulator's version and exit

The instrument reads lines ending "\n" or "\r\n" and answers lines ending "\r\n":
  *IDN? *OPC? *OPC *RST *CLS *TST? HELP? SYST:ERR? SYST:VERS? SYST:CPUR
  VOLT <V> VOLT? CURR <A> CURR? FREQ <Hz> FREQ? ECHO 0|1 RECE:NMEA:OUT 0|1
)";
}

// Fills the fields from argv and stops at the first unknown option, missing value or rejected
// value, with a message in error. Fields set before that point keep their new values.
bool SIM_OPTIONS::parse(int argc, char **argv, std::string &error) {
    using SETTER = std::function<bool(const std::string &)>;
    // Builds a setter that parses a number in base within [minimum, maximum] and stores it in
    // field. The setter holds a reference to a member of this object, so it is valid only while
    // parse runs. The limits given must fit the field's type for the cast to keep the value; for
    // example, --tcp is an int limited to 0..65535.
    auto number_into = [](auto &field, int base, int64_t minimum, int64_t maximum) {
        return SETTER([&field, base, minimum, maximum](const std::string &text) {
            int64_t value = 0;
            if (!parse_number(text, base, minimum, maximum, value))
                return false;
            // field is an auto reference, so decltype yields a reference type; removing the
            // reference gives the field's own type, such as uint32_t for --instrument-baud.
            field = static_cast<std::remove_reference_t<decltype(field)>>(value);
            return true;
        });
    };
    // Any text is accepted, the empty string included; complete() is what rejects an empty ISP
    // command.
    auto text_into = [](std::string &field) {
        return SETTER([&field](const std::string &text) {
            field = text;
            return true;
        });
    };
    // Option name to setter. A setter that returns false makes the whole parse fail with "bad
    // value".
    const std::map<std::string, SETTER> valued = {
        {"--pty", text_into(pty_link)},
        {"--tcp", number_into(tcp_port, 10, 0, 65535)},
        {"--mode",
         [this](const std::string &text) {
             // Only the two exact lowercase words are accepted; "SCPI" is a bad value.
             if (text != "scpi" && text != "boot")
                 return false;
             start_mode = text == "boot" ? DEVICE_MODE::BOOTLOADER : DEVICE_MODE::INSTRUMENT;
             return true;
         }},
        {"--pid", number_into(boot.product_id, 16, 0, 0xFFFF)},
        {"--family",
         [this](const std::string &text) {
             // Looks the name up in the known layouts without regard to case, so "f4" and "F4"
             // both work. The first row of that family supplies the product ID; an unknown name is
             // a bad value.
             int count = 0;
             const serflash::FLASH_LAYOUT *layouts = serflash::flash_layouts(count);
             for (int row = 0; row < count; ++row)
                 if (strcasecmp(layouts[row].family, text.c_str()) == 0) {
                     boot.product_id = layouts[row].product_id;
                     return true;
                 }
             return false;
         }},
        {"--baud", number_into(baud, 10, 0, 100'000'000)},
        {"--instrument-baud", number_into(instrument_baud, 10, 1, 100'000'000)},
        {"--baud-after-go", number_into(baud_after_go, 10, 1, 100'000'000)},
        {"--write-ms", number_into(boot.write_ms, 10, 0, 600'000)},
        {"--sector-erase-ms", number_into(boot.sector_erase_ms, 10, 0, 600'000)},
        {"--mass-erase-ms", number_into(boot.mass_erase_ms, 10, 0, 600'000)},
        {"--nack-at", number_into(boot.nack_at, 10, 1, INT32_MAX)},
        {"--silent-at", number_into(boot.silent_at, 10, 1, INT32_MAX)},
        {"--ignore-syncs", number_into(boot.ignore_syncs, 10, 0, INT32_MAX)},
        {"--stuck-byte", number_into(stuck_byte, 16, FLASH_MEMORY::FLASH_BASE,
                                     FLASH_MEMORY::FLASH_BASE + FLASH_MEMORY::FLASH_SIZE - 1)},
        {"--load", text_into(load_path)},
        {"--dump", text_into(dump_path)},
        {"--idn", text_into(instrument.idn)},
        {"--line-end",
         [this](const std::string &text) {
             // Each name gives the sequence of line ends that the instrument sends in turn;
             // "mixed" cycles through CR, LF and CRLF. A non-empty list also makes received lines
             // end at a CR.
             static const std::map<std::string, std::vector<std::string>> ENDS = {
                 {"cr", {"\r"}}, {"lf", {"\n"}}, {"crlf", {"\r\n"}}, {"mixed", {"\r", "\n", "\r\n"}}};
             auto found = ENDS.find(text);
             if (found == ENDS.end())
                 return false;
             instrument.line_ends = found->second;
             return true;
         }},
        {"--stream", number_into(instrument.stream_ms, 10, 1, 3'600'000)},
        {"--stream-length", number_into(instrument.stream_length, 10, 1, 4000)},
        {"--isp-command", text_into(instrument.isp_command)},
        {"--isp-delay-ms", number_into(instrument.isp_delay_ms, 10, 0, 600'000)},
        {"--lpc",
         [this](const std::string &text) {
             // The part name and the LPC ISP switch are stored before the name is checked; an
             // unknown part still makes the parse fail.
             lpc.part = text;
             instrument.lpc_isp = true;
             return LPC_FLASH::find_part(text) != nullptr;
         }},
        {"--lpc-error-at", number_into(lpc.error_at, 10, 1, INT32_MAX)},
        {"--lpc-error-code", number_into(lpc.error_code, 10, 1, 255)},
        {"--corrupt-line", number_into(lpc.corrupt_line, 10, 1, INT32_MAX)},
        {"--make-hex", text_into(make_hex_path)},
        {"--fw-version", text_into(image_version)},
        {"--size", number_into(image_size, 10, 1, FLASH_MEMORY::BANK_SIZE)},
    };
    // Options without a value. Each one only ever sets its field to true; nothing on the command
    // line turns it off again.
    const std::map<std::string, bool *> flags = {
        {"--short-read", &boot.short_read}, {"--strict-sync", &boot.strict_sync},
        {"--prompt", &instrument.prompt},   {"--echo", &instrument.echo},
        {"--garbage", &instrument.garbage}, {"--silent", &instrument.silent},
        {"--no-idn", &instrument.no_idn},   {"--stream-off", &instrument.stream_off},
        {"--help", &help},                  {"--version", &version},
    };
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool inline_value = false;
        // Only arguments starting with "--" are split, and only at their first '=', so "--idn=A=B"
        // gives the value "A=B". An argument that does not start with "--" keeps its whole text as
        // the name.
        if (size_t equals = name.find('='); equals != std::string::npos && name.rfind("--", 0) == 0) {
            value = name.substr(equals + 1);
            name.resize(equals);
            inline_value = true;
        }
        // A flag written with '=' (such as "--echo=1") skips this branch and is not found in the
        // value table either, so it is reported as an unknown option.
        if (auto flag = flags.find(name); flag != flags.end() && !inline_value) {
            *flag->second = true;
            continue;
        }
        auto option = valued.find(name);
        if (option == valued.end()) {
            error = "unknown option '" + std::string(argv[i]) + "'";
            return false;
        }
        // The next argument is taken as the value whatever it looks like. "--idn --echo" therefore
        // sets the identification to "--echo" and does not turn on echo.
        if (!inline_value) {
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!option->second(value)) {
            error = "bad value '" + value + "' for " + name;
            return false;
        }
    }
    // --help or --version makes the parse succeed without the checks in complete(), so "--help"
    // alone needs no link option.
    return help || version || complete(error);
}

// Copies the STM32 options that also apply to the LPC2000 loader. --write-ms becomes the time of
// one copy to flash, and --silent-at and --ignore-syncs keep their names.
LPC_ISP_OPTIONS SIM_OPTIONS::lpc_isp() const {
    LPC_ISP_OPTIONS merged = lpc;
    merged.silent_at = boot.silent_at;
    merged.ignore_syncs = boot.ignore_syncs;
    merged.copy_ms = boot.write_ms;
    merged.sector_erase_ms = boot.sector_erase_ms;
    return merged;
}

// Checks that the options given form a runnable whole.
bool SIM_OPTIONS::complete(std::string &error) const {
    // Writing a HEX image needs no link, so only the version is required in that case.
    if (!make_hex_path.empty()) {
        if (image_version.empty()) {
            error = "--make-hex needs --fw-version";
            return false;
        }
        return true;
    }
    // Both sides are true when neither option was given and both are false when both were given;
    // either way the check fails. Only one link option makes the two sides differ.
    if (pty_link.empty() == (tcp_port < 0)) {
        error = "give exactly one of --pty LINK and --tcp PORT";
        return false;
    }
    // Rejected here because a value given after '=' or as a separate argument may be empty.
    if (instrument.isp_command.empty()) {
        error = "the ISP command must not be empty";
        return false;
    }
    return true;
}
