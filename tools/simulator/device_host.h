// DEVICE_HOST: what a simulated device (the bootloader or the instrument firmware) may ask of
// the simulator that runs it. Called only from the simulator's event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// BOOTLOADER is the STM32 one; LPC_ISP the LPC2000 part's in-system programming.
enum class DEVICE_MODE { INSTRUMENT, BOOTLOADER, LPC_ISP };

class DEVICE_HOST {
public:
    virtual ~DEVICE_HOST() = default;
    // Queues bytes for the client; they start on the line no earlier than not_before_ns.
    virtual void transmit(const uint8_t *data, size_t length, int64_t not_before_ns) = 0;
    void transmit(std::string_view text, int64_t not_before_ns) {
        transmit(reinterpret_cast<const uint8_t *>(text.data()), text.size(), not_before_ns);
    }
    // Bytes queued for the client and not yet delivered.
    virtual size_t transmit_backlog() const = 0;
    // Restarts the part in the given mode at the given time; bytes that arrive from then on go
    // to the new mode.
    virtual void switch_mode(DEVICE_MODE mode, int64_t at_ns) = 0;
};
