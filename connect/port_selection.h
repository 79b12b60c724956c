// PORT_SELECTION: the form of the port selection dialog: the port and, for it, the baud rate,
// the data bits, the parity, the stop bits, the flow control and the mode (SCPI or raw), preset
// from what each port
// remembers and following the port the user picks. A pure function of its ports; the window
// layer shows the form (OSW::form_dialog).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connect/port_settings.h"
#include "window/osw.h"

class PORT_SELECTION {
public:
    struct PORT {
        std::string shown;  // the dialog's text of the port
        int32_t key = 0;
        PORT_LINE line;  // what the port remembers
    };
    enum FIELD : int { PORT_FIELD, BAUD_FIELD, DATA_BITS_FIELD, PARITY_FIELD, STOP_BITS_FIELD, FLOW_FIELD, MODE_FIELD };

    // offered_bauds: the rates of the baud list, offered besides the usual ones.
    PORT_SELECTION(std::vector<PORT> ports, const std::vector<int32_t> &offered_bauds);

    // The first port selected, its line preset.
    std::vector<OSW::FORM_FIELD> fields() const;
    // Presets the line fields from the port now selected.
    void follow(std::vector<OSW::FORM_FIELD> &fields) const;
    // The port the fields select (null when none) and the line they choose.
    const PORT *chosen_port(const std::vector<OSW::FORM_FIELD> &fields) const;
    PORT_LINE chosen_line(const std::vector<OSW::FORM_FIELD> &fields) const;

private:
    void preset(std::vector<OSW::FORM_FIELD> &fields, const PORT_LINE &line) const;

    std::vector<PORT> ports_;
    std::vector<int32_t> bauds_;  // ascending; the baud field's item i + 1 is bauds_[i]
};
