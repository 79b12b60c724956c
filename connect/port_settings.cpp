/*
 * Keeps each port's line as text in the port_settings section of the store and overlays the
 * command-line options on it. The constructor parses -line and -flow once and records a message
 * for each value it rejects. remembered and remember go through section, which creates the section
 * only when writing. parse reads what text writes: baud 0 becomes "auto" and back.
 */
#include "connect/port_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>

namespace {

// A rate the kernel can be asked for: a positive whole number that fits its speed field.
bool parse_rate(const std::string &text, int32_t &rate)
{
    // At most nine digits keep the value below 1000000000, so strtol cannot overflow and the cast
    // to int32_t is exact. Signs and spaces are rejected, and "0" or "000" fails the check that
    // follows.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value <= 0)
        return false;
    rate = static_cast<int32_t>(value);
    return true;
}

// "raw" or "scpi", in any case as the flow control's names.
bool parse_mode(const std::string &text, bool &raw)
{
    // Letter case is ignored, so "RAW", "Scpi" and "scpi" are all accepted.
    bool is_raw = ::strcasecmp(text.c_str(), "raw") == 0;
    if (!is_raw && ::strcasecmp(text.c_str(), "scpi") != 0)
        return false;
    raw = is_raw;
    return true;
}

}  // namespace

PORT_SETTINGS::PORT_SETTINGS(const PROGRAM_OPTIONS &options, bool baud_given, KVSTORE<KVAL> &store)
    : store_(store), baud_given_(baud_given)
{
    // An empty option text means the option was not given.
    if (options.line[0] != 0) {
        format_given_ = options_format_.parse_format(options.line);
        if (!format_given_)
            option_errors_.push_back(std::string("-line=") + options.line +
                                     " is no line format (data bits 5 to 8, parity N, E, O, M or S, stop bits 1 or "
                                     "2, as in 8N1); it is left out");
    }
    if (options.flow[0] != 0) {
        flow_given_ = options_format_.parse_flow(options.flow);
        if (!flow_given_)
            option_errors_.push_back(std::string("-flow=") + options.flow +
                                     " is no flow control (none, rtscts or xonxoff); it is left out");
    }
}

KVSTORE<KVAL> *PORT_SETTINGS::section(bool create) const
{
    if (KVSTORE<KVAL> *found = store_.child(SECTION))
        return found;
    // A SECTION entry that exists but holds no child section is left alone. Null is returned, so
    // remember then stores nothing.
    if (!create || store_.find(SECTION) != nullptr)
        return nullptr;
    KVAL *entry = store_.addchild(SECTION, store_.name());
    return entry != nullptr ? entry->child() : nullptr;
}

PORT_LINE PORT_SETTINGS::remembered(const char *port) const
{
    PORT_LINE line;
    KVSTORE<KVAL> *ports = section(false);
    const KVAL *entry = ports != nullptr && port != nullptr ? ports->find(port) : nullptr;
    // The parse result is ignored: the words that are understood still apply. For "baud=9600
    // mode=x", baud 9600 is kept and the mode stays SCPI.
    if (entry != nullptr && entry->text() != nullptr)
        parse(entry->text(), line);
    return line;
}

void PORT_SETTINGS::remember(const char *port, const PORT_LINE &line)
{
    KVSTORE<KVAL> *ports = section(true);
    // A port with no name is not stored, though the section may already have been created by then.
    if (ports == nullptr || port == nullptr || port[0] == 0)
        return;
    std::string value = text(line);
    if (KVAL *entry = ports->find(port))
        entry->set_text(value.c_str());
    else
        ports->addstr(port, nullptr, 0, value.c_str(), 0, KVF_MULTI);
}

PORT_LINE PORT_SETTINGS::effective(const char *port) const
{
    PORT_LINE line = remembered(port);
    // A -baud on the command line replaces the remembered rate with 0, which means the baud list.
    if (baud_given_)
        line.baud = 0;
    // -line sets data bits, parity and stop bits but not flow, which -flow sets on its own.
    if (format_given_) {
        line.format.data_bits = options_format_.data_bits;
        line.format.parity = options_format_.parity;
        line.format.stop_bits = options_format_.stop_bits;
    }
    if (flow_given_)
        line.format.flow = options_format_.flow;
    return line;
}

bool PORT_SETTINGS::parse(const char *text, PORT_LINE &line)
{
    bool understood = true;
    std::istringstream words(text != nullptr ? text : "");
    // Words are split on whitespace. A word without '=' has an empty value and fails, and a
    // repeated word lets the later one win.
    for (std::string word; words >> word;) {
        size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        bool ok = false;
        if (name == "baud")
            ok = value == "auto" ? (line.baud = 0, true) : parse_rate(value, line.baud);
        else if (name == "line")
            ok = line.format.parse_format(value.c_str());
        else if (name == "flow")
            ok = line.format.parse_flow(value.c_str());
        else if (name == "mode")
            ok = parse_mode(value, line.raw);
        // An unknown or bad word makes the result false, but the remaining words are still
        // applied.
        understood = understood && ok;
    }
    return understood;
}

std::string PORT_SETTINGS::text(const PORT_LINE &line)
{
    std::string baud = line.baud > 0 ? std::to_string(line.baud) : "auto";
    // SCPI, the default, adds nothing: a port that never chose raw keeps the line it had.
    return "baud=" + baud + " line=" + line.format.format_text() + " flow=" + line.format.flow_text() +
           (line.raw ? " mode=raw" : "");
}
