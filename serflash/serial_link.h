// The serial port of one call: opened exclusively, raw 8E1 at the requested speed, with the
// frame buffer that holds each outgoing frame and each reply. Waits are poll() waits on the
// descriptor, so a step that waits for the target (up to 20 s for a mass erase) costs no CPU.
// The port is closed when the object goes, on every path out of a call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "serflash/line_sequence.h"

namespace serflash {

enum class READ_REPORT { SILENT, REPORTED };

// The text of a failed open differs between the commands.
enum class OPEN_FAILURE_TEXT { COULD_NOT_OPEN, PORT_CANNOT_BE_OPENED };

class SERIAL_LINK {
public:
    static constexpr int FRAME_SIZE = 260;

    SERIAL_LINK() = default;
    SERIAL_LINK(const SERIAL_LINK &) = delete;
    SERIAL_LINK &operator=(const SERIAL_LINK &) = delete;
    ~SERIAL_LINK() { close(); }

    // Opens and configures the port; on failure the level-1 message has been emitted and the
    // port is closed again.
    bool open(const char *device_path, int speed, OPEN_FAILURE_TEXT failure_text);
    void close();

    // Writes all bytes; on failure emits "WriteFile() failed" (level 2) and sets the failure flag.
    bool write(const uint8_t *bytes, size_t count);
    // The same without the message and the flag.
    bool write_all(const uint8_t *bytes, size_t count);

    // Receives up to wanted bytes (at most FRAME_SIZE) into the frame from its start, until they
    // are there, more than timeout_ms have passed, or the line hangs up or fails; returns the
    // count. A reported time-out emits the time-out message (the port's error text after a
    // hang-up or failure) and sets the failure flag.
    int read(int wanted, int timeout_ms, READ_REPORT report);

    // As read, continuing at offset with a time limit counted from start_ms (see now_ms).
    // Returns the number of bytes in the frame (offset included); reports nothing.
    int read_more(int offset, int wanted, int64_t start_ms, int timeout_ms);
    void report_time_out(int received, int timeout_ms);

    // Drops whatever is pending in both directions.
    void purge();

    void drive_lines(const LINE_SEQUENCE &sequence) const { sequence.run(descriptor); }

    // Each outgoing frame and each reply (replies from its start); see BOOTLOADER::send.
    uint8_t frame[FRAME_SIZE] = {};
    void clear_frame();

    static int64_t now_ms();
    static void pause_ms(int milliseconds);

private:
    bool configure(int speed);
    bool wait_writable(int timeout_ms);
    int descriptor = -1;
    int line_error = 0; // errno of a hang-up or port error; every later wait ends at once
};

enum class LINE_SETTINGS_RESULT { APPLIED, READ_FAILED, WRITE_FAILED };

// Raw 8E1 at the speed (any of the supported ones, 14400 included); what reads back is not
// checked, as a pseudo-terminal silently drops parity.
LINE_SETTINGS_RESULT apply_line_settings(int descriptor, int speed);

} // namespace serflash
