/*
 * Builds the port selection form and reads it back. The baud items are the usual rates, the
 * offered rates and every port's remembered rate, kept ascending with no duplicates and nothing
 * below 1. follow presets the line fields from the chosen port's remembered line, and preset turns
 * a line into item indices. chosen_line maps the indices back, and an index out of range falls
 * back to that field's default.
 */
#include "connect/port_selection.h"

#include <algorithm>

namespace {

constexpr int32_t USUAL_BAUDS[] = {300,   600,   1200,  2400,   4800,   9600,   14400,
                                   19200, 38400, 57600, 115200, 230400, 460800, 921600};
// These three tables are cast to and from enum values by index, so their order must stay as noted.
const char *const PARITY_NAMES[] = {"None", "Even", "Odd", "Mark", "Space"};  // in the order of PARITY
const char *const FLOW_NAMES[] = {"None", "RTS/CTS", "XON/XOFF"};           // in the order of FLOW_CONTROL
const char *const MODE_NAMES[] = {"SCPI", "raw"};                           // PORT_LINE::raw false, true
// Item 0 of the baud field, which stands for baud 0, meaning each rate of the baud list in turn.
constexpr const char *AUTOMATIC_BAUD = "Automatic (the baud list)";

template <typename T>
int index_of(const std::vector<T> &values, const T &value)
{
    auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : static_cast<int>(found - values.begin());
}

}  // namespace

PORT_SELECTION::PORT_SELECTION(std::vector<PORT> ports, const std::vector<int32_t> &offered_bauds)
    : ports_(std::move(ports)), bauds_(std::begin(USUAL_BAUDS), std::end(USUAL_BAUDS))
{
    for (int32_t rate : offered_bauds)
        bauds_.push_back(rate);
    for (const PORT &port : ports_)
        bauds_.push_back(port.line.baud);
    // A remembered baud of 0 means automatic and must not become a rate item. Offered {9600, 0}
    // plus a port at 250000 keeps 9600 once and adds 250000.
    std::erase_if(bauds_, [](int32_t rate) { return rate <= 0; });
    std::sort(bauds_.begin(), bauds_.end());
    bauds_.erase(std::unique(bauds_.begin(), bauds_.end()), bauds_.end());
}

std::vector<OSW::FORM_FIELD> PORT_SELECTION::fields() const
{
    // One field per FIELD value, indexed by the enum: MODE_FIELD + 1 gives seven fields.
    std::vector<OSW::FORM_FIELD> fields(MODE_FIELD + 1);
    fields[PORT_FIELD].label = "Port";
    for (const PORT &port : ports_)
        fields[PORT_FIELD].items.push_back(port.shown);
    fields[BAUD_FIELD].label = "Baud rate";
    fields[BAUD_FIELD].items.push_back(AUTOMATIC_BAUD);
    for (int32_t rate : bauds_)
        fields[BAUD_FIELD].items.push_back(std::to_string(rate));
    fields[DATA_BITS_FIELD].label = "Data bits";
    for (int bits = LINE_FORMAT::MIN_DATA_BITS; bits <= LINE_FORMAT::MAX_DATA_BITS; ++bits)
        fields[DATA_BITS_FIELD].items.push_back(std::to_string(bits));
    fields[PARITY_FIELD].label = "Parity";
    fields[PARITY_FIELD].items.assign(std::begin(PARITY_NAMES), std::end(PARITY_NAMES));
    fields[STOP_BITS_FIELD].label = "Stop bits";
    fields[STOP_BITS_FIELD].items = {"1", "2"};
    fields[FLOW_FIELD].label = "Flow control";
    fields[FLOW_FIELD].items.assign(std::begin(FLOW_NAMES), std::end(FLOW_NAMES));
    fields[MODE_FIELD].label = "Mode";
    fields[MODE_FIELD].items.assign(std::begin(MODE_NAMES), std::end(MODE_NAMES));
    follow(fields);
    return fields;
}

void PORT_SELECTION::follow(std::vector<OSW::FORM_FIELD> &fields) const
{
    const PORT *port = chosen_port(fields);
    // With no port selected, the line fields show PORT_LINE's defaults.
    preset(fields, port != nullptr ? port->line : PORT_LINE{});
}

void PORT_SELECTION::preset(std::vector<OSW::FORM_FIELD> &fields, const PORT_LINE &line) const
{
    // A rate missing from bauds_ gives -1 + 1 = 0, the automatic item. With only the usual rates,
    // 9600 is bauds_[5] and so becomes item 6.
    fields[BAUD_FIELD].selected = index_of(bauds_, line.baud) + 1;
    // Items start at MIN_DATA_BITS, and stop bits 1 or 2 become items 0 or 1.
    fields[DATA_BITS_FIELD].selected = line.format.data_bits - LINE_FORMAT::MIN_DATA_BITS;
    fields[PARITY_FIELD].selected = static_cast<int>(line.format.parity);
    fields[STOP_BITS_FIELD].selected = line.format.stop_bits - 1;
    fields[FLOW_FIELD].selected = static_cast<int>(line.format.flow);
    fields[MODE_FIELD].selected = line.raw ? 1 : 0;
}

const PORT_SELECTION::PORT *PORT_SELECTION::chosen_port(const std::vector<OSW::FORM_FIELD> &fields) const
{
    // A vector shorter than the form, such as an empty one, selects no port.
    if (fields.size() <= PORT_FIELD)
        return nullptr;
    int index = fields[PORT_FIELD].selected;
    return index >= 0 && index < static_cast<int>(ports_.size()) ? &ports_[static_cast<size_t>(index)] : nullptr;
}

PORT_LINE PORT_SELECTION::chosen_line(const std::vector<OSW::FORM_FIELD> &fields) const
{
    PORT_LINE line;
    if (fields.size() <= MODE_FIELD)
        return line;
    // An item out of range (no item chosen) keeps the default of the field.
    auto selected = [&](FIELD field, size_t count, int fallback) {
        int index = fields[field].selected;
        return index >= 0 && index < static_cast<int>(count) ? index : fallback;
    };
    // The baud field has one item more than bauds_, because the automatic item comes first.
    int baud = selected(BAUD_FIELD, bauds_.size() + 1, 0);
    line.baud = baud > 0 ? bauds_[static_cast<size_t>(baud - 1)] : 0;
    size_t bits_count = LINE_FORMAT::MAX_DATA_BITS - LINE_FORMAT::MIN_DATA_BITS + 1;
    // An unselected data bits field falls back to its last item, MAX_DATA_BITS.
    line.format.data_bits = LINE_FORMAT::MIN_DATA_BITS + selected(DATA_BITS_FIELD, bits_count, static_cast<int>(bits_count) - 1);
    line.format.parity = static_cast<PARITY>(selected(PARITY_FIELD, std::size(PARITY_NAMES), 0));
    line.format.stop_bits = 1 + selected(STOP_BITS_FIELD, 2, 0);
    line.format.flow = static_cast<FLOW_CONTROL>(selected(FLOW_FIELD, std::size(FLOW_NAMES), 0));
    // Only item 1 gives raw, and any other index gives SCPI.
    line.raw = selected(MODE_FIELD, std::size(MODE_NAMES), 0) == 1;
    return line;
}
