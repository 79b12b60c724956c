/*
 * Simulates a line-based SCPI instrument. receive assembles bytes into lines, handle_line echoes
 * each line and splits it at semicolons, and handle_command matches every header against SCPI
 * patterns. Replies go through the host stamped with the line's arrival time, so the line paces
 * them from there. Errors collect in a bounded queue read by SYSTem:ERRor?, settings are
 * range-checked numbers, and the bootloader commands ask the host for a mode switch after a delay.
 * A timer driven through next_timer_ns and on_timer queues GPS sentences slightly ahead of their
 * due times.
 */
#include "tools/simulator/scpi_instrument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int DEFAULT_STREAM_MS = 1000;
// Sentences are queued this far ahead of their time (the line releases them on time), so a
// fast stream costs one wake-up per several sentences.
constexpr int64_t STREAM_LOOKAHEAD_NS = 10 * NS_PER_MS;
// A stream this far behind (the simulator was not scheduled) skips ahead instead of bursting.
constexpr int64_t STREAM_CATCH_UP_NS = 1000 * NS_PER_MS;
// Sentences are skipped while this much output still waits for the line.
constexpr size_t STREAM_BACKLOG_LIMIT = 8192;

std::string upper(std::string text) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string &text) {
    // An all-blank text gives an empty string; otherwise the text between the first and last
    // non-blank characters is kept.
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string &text, char separator) {
    // Empty parts are kept, so "a;;b" gives three parts and an empty text gives one empty part;
    // callers trim and skip them.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// One keyword node: the input must be the short form (the pattern's leading capitals and
// symbols) or the whole long form, in any letter case.
bool node_matches(const std::string &input, const std::string &pattern) {
    // The short form runs up to the first lowercase letter: "SYSTem" gives "SYST", and "*IDN" has
    // none, so it is its own short form. After uppercasing the input, "syst" and "System" match
    // while "SYS" and "SYSTE" do not.
    size_t short_length = 0;
    while (short_length < pattern.size() &&
           !std::islower(static_cast<unsigned char>(pattern[short_length])))
        ++short_length;
    std::string typed = upper(input);
    return typed == upper(pattern) || typed == pattern.substr(0, short_length);
}

// Whether a command header matches an SCPI pattern such as "SYSTem:ERRor?".
bool scpi_match(std::string header, std::string pattern) {
    // A query header only meets a query pattern, so "VOLT?" never matches "VOLTage"; every pattern
    // passed here is a non-empty literal, so back() is valid.
    bool header_query = !header.empty() && header.back() == '?';
    bool pattern_query = pattern.back() == '?';
    if (header_query != pattern_query)
        return false;
    if (header_query) {
        header.pop_back();
        pattern.pop_back();
    }
    // One leading colon (the root) is accepted on the header; the patterns carry none.
    if (!header.empty() && header.front() == ':')
        header.erase(0, 1);
    std::vector<std::string> typed = split(header, ':');
    std::vector<std::string> wanted = split(pattern, ':');
    // Every node must be typed; an optional node such as [:NEXT] is covered by matching the
    // pattern both with and without it.
    if (typed.size() != wanted.size())
        return false;
    for (size_t i = 0; i < typed.size(); ++i)
        if (!node_matches(typed[i], wanted[i]))
            return false;
    return true;
}

std::string format_value(double value) {
    char text[32];
    // %.10g prints 0.1 as "0.1" and 1e9 as "1000000000", with no trailing zeros.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

const char *const HELP_LINES[] = {
    "Commands:",
    "  *IDN?  *OPC?  *OPC  *RST  *CLS  *TST?  HELP?",
    "  SYSTem:ERRor[:NEXT]?  SYSTem:VERSion?  SYSTem:CPUReset",
    "  VOLTage <V>  VOLTage?  CURRent <A>  CURRent?  FREQuency <Hz>  FREQuency?",
    "  ECHO <0|1>  RECEiver:NMEA:OUTput <0|1>",
};

} // namespace

SCPI_INSTRUMENT::SCPI_INSTRUMENT(DEVICE_HOST &host, const INSTRUMENT_OPTIONS &options)
    : host_(host), options_(options) {
    // Voltage is held between 0 and 30 starting at 0, current between 0 and 5 starting at 0.1,
    // frequency between 1 and 1e9 starting at 1000.
    settings_ = {
        {"VOLTage", "V", 0.0, 30.0, 0.0, 0.0},
        {"CURRent", "A", 0.0, 5.0, 0.1, 0.1},
        {"FREQuency", "HZ", 1.0, 1e9, 1000.0, 1000.0},
    };
}

void SCPI_INSTRUMENT::restart(const std::string &firmware_version, int64_t now_ns) {
    // An empty version falls back to "1.00". A configured idn replaces the default, and its first
    // "{version}" is replaced, so "A,B,1,{version}" with version 2.1 becomes "A,B,1,2.1"; the
    // default has no placeholder.
    std::string version = firmware_version.empty() ? "1.00" : firmware_version;
    identification_ = options_.idn.empty() ? "QUENDRIS,KVX-100,SN000123," + version : options_.idn;
    static constexpr std::string_view VERSION_FIELD = "{version}";
    size_t marker = identification_.find(VERSION_FIELD);
    if (marker != std::string::npos)
        identification_.replace(marker, VERSION_FIELD.size(), version);
    line_.clear();
    line_overflow_ = false;
    after_cr_ = false;
    errors_.clear();
    echo_ = options_.echo;
    // Streaming starts only with a positive period that is not switched off; the first sentence is
    // due one period after restart, and never less than 1 ms ahead, even with a period of 0.
    streaming_ = options_.stream_ms > 0 && !options_.stream_off;
    next_sentence_ns_ = now_ns + std::max(options_.stream_ms, 1) * NS_PER_MS;
    reset_settings();
}

void SCPI_INSTRUMENT::reset_settings() {
    for (SETTING &setting : settings_)
        setting.value = setting.initial;
}

void SCPI_INSTRUMENT::receive(uint8_t byte, int64_t arrival_ns) {
    // A CR ends a line only where ends_at_cr allows, and the LF right after such a CR is
    // swallowed, so CR LF counts as one line end.
    bool lf_of_crlf = after_cr_ && byte == '\n';
    after_cr_ = byte == '\r' && ends_at_cr();
    if (lf_of_crlf)
        return;
    if (byte != '\n' && !after_cr_) {
        // Bytes beyond LINE_LIMIT are dropped, and the whole line then yields only error -223 when
        // it ends.
        if (line_.size() < LINE_LIMIT)
            line_ += static_cast<char>(byte);
        else
            line_overflow_ = true;
        return;
    }
    std::string line;
    line.swap(line_);
    // A CR that did not end the line, as with CR LF where CR alone is not a line end, is stripped
    // here.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line_overflow_) {
        line_overflow_ = false;
        push_error(-223, "Too much data");
        return;
    }
    handle_line(line, arrival_ns);
}

void SCPI_INSTRUMENT::handle_line(const std::string &line, int64_t time) {
    if (trim(line).empty())
        return;
    // The echo is the whole raw line, before any splitting, followed by the next line ending.
    if (echo_ && !options_.silent)
        host_.transmit(line + line_end(), time);
    // A garbled instrument still acts on what it hears; only its answers are nonsense.
    if (options_.garbage)
        send_garbage(time);
    // Every command of a line shares the line's arrival time, so their replies queue back to back.
    for (const std::string &command : split(line, ';')) {
        std::string text = trim(command);
        if (!text.empty())
            handle_command(text, time);
    }
}

void SCPI_INSTRUMENT::handle_command(const std::string &command, int64_t time) {
    size_t blank = command.find_first_of(" \t");
    std::string header = command.substr(0, blank);
    std::string argument = blank == std::string::npos ? "" : trim(command.substr(blank));

    // The bootloader commands are whole-command, case-insensitive matches tested before any SCPI
    // header, so they win; the switch is scheduled isp_delay_ms after the line arrived.
    if (upper(command) == upper(options_.isp_command)) {
        host_.switch_mode(DEVICE_MODE::BOOTLOADER, time + options_.isp_delay_ms * NS_PER_MS);
    } else if (options_.lpc_isp && upper(command) == LPC_ISP_COMMAND) {
        host_.switch_mode(DEVICE_MODE::LPC_ISP, time + options_.isp_delay_ms * NS_PER_MS);
    } else if (scpi_match(header, "*IDN?")) {
        if (!options_.no_idn)
            reply(identification_, time);
    } else if (scpi_match(header, "*OPC?")) {
        reply("1", time);
    } else if (scpi_match(header, "*TST?")) {
        reply("0", time);
    } else if (scpi_match(header, "*OPC")) {
        // Every operation here completes at once, so there is nothing to wait for.
    } else if (scpi_match(header, "*RST")) {
        reset_settings();
    } else if (scpi_match(header, "*CLS")) {
        errors_.clear();
    } else if (scpi_match(header, "HELP?")) {
        send_help(time);
    } else if (scpi_match(header, "SYSTem:ERRor?") || scpi_match(header, "SYSTem:ERRor:NEXT?")) {
        reply(pop_error(), time);
    } else if (scpi_match(header, "SYSTem:VERSion?")) {
        reply("1999.0", time);
    } else if (scpi_match(header, "SYSTem:CPUReset")) {
        // A CPU reset is a switch to instrument mode at the line's arrival time, with no delay.
        host_.switch_mode(DEVICE_MODE::INSTRUMENT, time);
    } else if (scpi_match(header, "ECHO")) {
        handle_switch(argument, echo_);
    } else if (scpi_match(header, "RECEiver:NMEA:OUTput")) {
        // Turning output on restarts the schedule one period after this line, falling back to 1000
        // ms when no period is configured; turning it off only stops the timer.
        if (handle_switch(argument, streaming_) && streaming_)
            next_sentence_ns_ = time + (options_.stream_ms > 0 ? options_.stream_ms : DEFAULT_STREAM_MS) * NS_PER_MS;
    } else if (!handle_setting(header, argument, time)) {
        push_error(-113, "Undefined header");
    }
}

bool SCPI_INSTRUMENT::handle_switch(const std::string &argument, bool &value) {
    std::string word = upper(argument);
    if (word == "1" || word == "ON")
        value = true;
    else if (word == "0" || word == "OFF")
        value = false;
    else {
        // An empty argument queues -109 and any other word -104; in both cases the value keeps its
        // old state.
        push_error(argument.empty() ? -109 : -104, argument.empty() ? "Missing parameter" : "Data type error");
        return false;
    }
    return true;
}

bool SCPI_INSTRUMENT::handle_setting(const std::string &header, const std::string &argument,
                                     int64_t time) {
    for (SETTING &setting : settings_) {
        std::string pattern = setting.pattern;
        // The query form is tried before the command form. A matched command returns true even
        // when it fails, because its error is already queued and -113 must not follow.
        if (scpi_match(header, pattern + "?")) {
            reply(format_value(setting.value), time);
            return true;
        }
        if (!scpi_match(header, pattern))
            continue;
        if (argument.empty()) {
            push_error(-109, "Missing parameter");
            return true;
        }
        char *end = nullptr;
        // Only the setting's unit may follow the number, in any case and after blanks, so "5", "5
        // V" and "5v" pass for VOLTage, while "5 mV", "abc", "inf" and "nan" give -104.
        double value = std::strtod(argument.c_str(), &end);
        std::string rest = upper(trim(end));
        if (end == argument.c_str() || (!rest.empty() && rest != setting.unit) || !std::isfinite(value)) {
            push_error(-104, "Data type error");
            return true;
        }
        // The range is inclusive: 30 V is accepted, and 30.01 V gives -222.
        if (value < setting.minimum || value > setting.maximum) {
            push_error(-222, "Data out of range");
            return true;
        }
        setting.value = value;
        return true;
    }
    return false;
}

std::string SCPI_INSTRUMENT::line_end() {
    if (options_.line_ends.empty())
        return "\r\n";
    // Endings rotate through the configured list, one per line sent, so with "\n" and "\r\n" the
    // lines alternate; with no list every line ends in CR LF.
    return options_.line_ends[next_line_end_++ % options_.line_ends.size()];
}

// A silent or garbled instrument sends no real replies, though it still acts on commands.
bool SCPI_INSTRUMENT::answers() const { return !options_.silent && !options_.garbage; }

void SCPI_INSTRUMENT::reply(const std::string &text, int64_t time) {
    if (answers())
        host_.transmit((options_.prompt ? PROMPT : "") + text + line_end(), time);
}

void SCPI_INSTRUMENT::send_help(int64_t time) {
    if (!answers())
        return;
    bool first = true;
    for (const char *line : HELP_LINES) {
        // Only the first help line goes through reply, so only it carries the prompt.
        if (first)
            reply(line, time);
        else
            host_.transmit(std::string(line) + line_end(), time);
        first = false;
    }
    // The bootloader command line always closes the help, naming whatever isp_command is
    // configured.
    host_.transmit("  " + options_.isp_command + "  (enter the bootloader)" + line_end(), time);
}

void SCPI_INSTRUMENT::push_error(int code, const char *text) {
    std::string entry = std::to_string(code) + ",\"" + text + "\"";
    // Once the queue is full, the newest entry is overwritten with -350, so the oldest errors
    // survive and the last entry shows that some were lost.
    if (errors_.size() < ERROR_QUEUE_LIMIT)
        errors_.push_back(entry);
    else
        errors_.back() = "-350,\"Queue overflow\"";
}

std::string SCPI_INSTRUMENT::pop_error() {
    // An empty queue answers 0,"No error"; otherwise entries come out oldest first.
    if (errors_.empty())
        return "0,\"No error\"";
    std::string entry = errors_.front();
    errors_.erase(errors_.begin());
    return entry;
}

void SCPI_INSTRUMENT::send_garbage(int64_t time) {
    if (options_.silent)
        return;
    // Between 16 and 48 random bytes are drawn, and CR and LF are skipped so the garbage stays one
    // line; skipping only shortens it, and NUL never occurs because values start at 1.
    std::uniform_int_distribution<int> length(16, 48);
    std::uniform_int_distribution<int> value(1, 255);
    std::string text;
    for (int i = length(random_); i > 0; --i) {
        int byte = value(random_);
        if (byte != '\n' && byte != '\r')
            text += static_cast<char>(byte);
    }
    host_.transmit(text + line_end(), time);
}

int64_t SCPI_INSTRUMENT::next_timer_ns() const {
    // The timer fires STREAM_LOOKAHEAD_NS before a sentence is due, so one wake-up can queue
    // several sentences; INT64_MAX means no timer.
    return streaming_ ? next_sentence_ns_ - STREAM_LOOKAHEAD_NS : INT64_MAX;
}

void SCPI_INSTRUMENT::on_timer(int64_t now_ns) {
    if (!streaming_ || now_ns < next_timer_ns())
        return;
    int64_t period = (options_.stream_ms > 0 ? options_.stream_ms : DEFAULT_STREAM_MS) * NS_PER_MS;
    // A schedule more than a second behind restarts at now: with a 100 ms period, a 3 s stall
    // yields one sentence, not 30.
    if (now_ns - next_sentence_ns_ > STREAM_CATCH_UP_NS)
        next_sentence_ns_ = now_ns;
    // Each sentence is stamped with its own due time, and the schedule advances even when a
    // sentence is skipped for silence or a backlog of 8192 bytes or more, so the stream keeps its
    // period instead of catching up.
    for (; next_sentence_ns_ <= now_ns + STREAM_LOOKAHEAD_NS; next_sentence_ns_ += period)
        if (!options_.silent && host_.transmit_backlog() < STREAM_BACKLOG_LIMIT)
            host_.transmit(sentence() + line_end(), next_sentence_ns_);
}

// A GPS fix sentence with the current UTC time, a slowly moving position and a valid
// checksum; padded in its last field to the configured length.
std::string SCPI_INSTRUMENT::sentence() {
    time_t now = std::time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    ++sentence_count_;
    char body[128];
    // The fraction of a second and both minutes fields come from the sentence count: latitude
    // steps by 1 and longitude by 7 per sentence, each modulo 10000.
    std::snprintf(body, sizeof body,
                  "GPGGA,%02d%02d%02d.%02u,4807.%04u,N,01131.%04u,E,1,08,0.9,545.4,M,46.9,M,,",
                  utc.tm_hour, utc.tm_min, utc.tm_sec, sentence_count_ % 100,
                  sentence_count_ % 10000, (sentence_count_ * 7) % 10000);
    std::string text = body;
    // "$" + body + "*" + two checksum digits.
    size_t natural = text.size() + 4;
    // Zeros appended to the empty last field bring the whole sentence, line ending excluded, to
    // stream_length; a length at or below the natural size leaves it unpadded.
    if (options_.stream_length > 0 && static_cast<size_t>(options_.stream_length) > natural)
        text.append(static_cast<size_t>(options_.stream_length) - natural, '0');
    // The checksum is the XOR of every character between "$" and "*", printed as two uppercase hex
    // digits.
    uint8_t checksum = 0;
    for (char c : text)
        checksum ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", checksum);
    return "$" + text + tail;
}
