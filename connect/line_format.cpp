/*
 * Parses and prints the "line" and "flow" option texts. Both tables are indexed by enum value, so
 * their order must follow PARITY and FLOW_CONTROL.
 */
#include "connect/line_format.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char PARITY_LETTERS[] = "NEOMS";  // in the order of PARITY
constexpr const char *FLOW_NAMES[] = {"none", "rtscts", "xonxoff"};  // in the order of FLOW_CONTROL

}  // namespace

bool LINE_FORMAT::parse_format(const char *text)
{
    if (text == nullptr || std::strlen(text) != 3)
        return false;
    int bits = text[0] - '0';
    const char *letter = std::strchr(PARITY_LETTERS, std::toupper(static_cast<unsigned char>(text[1])));
    int stops = text[2] - '0';
    // Example "7e2": bits 7, 'E' found at index 1 gives PARITY::EVEN, stops 2. "9N1" or "8X1" fail
    // here before any field changes.
    if (bits < MIN_DATA_BITS || bits > MAX_DATA_BITS || text[1] == 0 || letter == nullptr || (stops != 1 && stops != 2))
        return false;
    data_bits = bits;
    parity = static_cast<PARITY>(letter - PARITY_LETTERS);
    stop_bits = stops;
    return true;
}

bool LINE_FORMAT::parse_flow(const char *text)
{
    if (text == nullptr)
        return false;
    // strcasecmp makes "RtsCts" match too; the index found is the enum value.
    for (size_t i = 0; i < std::size(FLOW_NAMES); ++i) {
        if (::strcasecmp(text, FLOW_NAMES[i]) == 0) {
            flow = static_cast<FLOW_CONTROL>(i);
            return true;
        }
    }
    return false;
}

std::string LINE_FORMAT::format_text() const
{
    std::string text;
    // Each field becomes one character, so 8 data bits, ODD and 1 stop bit print as "8O1".
    text += static_cast<char>('0' + data_bits);
    text += PARITY_LETTERS[static_cast<int>(parity)];
    text += static_cast<char>('0' + stop_bits);
    return text;
}

const char *LINE_FORMAT::flow_text() const
{
    return FLOW_NAMES[static_cast<int>(flow)];
}
