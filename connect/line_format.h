// LINE_FORMAT: how bytes travel on a serial line (data bits, parity, stop bits) and how the two
// ends hold each other back (flow control), with the text forms of the "line" and "flow"
// options: "8N1", "7E2", "8M1" and "none", "rtscts", "xonxoff". Pure values; any thread.
#pragma once

#include <string>

enum class PARITY { NONE, EVEN, ODD, MARK, SPACE };
enum class FLOW_CONTROL { NONE, RTS_CTS, XON_XOFF };

class LINE_FORMAT {
public:
    static constexpr int MIN_DATA_BITS = 5;
    static constexpr int MAX_DATA_BITS = 8;

    int data_bits = 8;
    PARITY parity = PARITY::NONE;
    int stop_bits = 1;
    FLOW_CONTROL flow = FLOW_CONTROL::NONE;

    bool operator==(const LINE_FORMAT &) const = default;

    // "8N1": a digit 5 to 8, a parity letter N, E, O, M or S (any case), a stop bit count 1 or 2,
    // with nothing around them. Sets data bits, parity and stop bits only; false (nothing set)
    // for anything else.
    bool parse_format(const char *text);
    // "none", "rtscts" or "xonxoff" in any letter case; false (nothing set) for anything else.
    bool parse_flow(const char *text);
    std::string format_text() const;
    const char *flow_text() const;
};
