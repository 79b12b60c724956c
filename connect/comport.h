// COMPORT: the byte-stream port the hardware thread talks to an instrument through; a serial
// line here, a TCP connection in IP_COMPORT. Reads poll: a driver read waits at most 10 ms.
//
// Threads: one thread at a time uses a port (the hardware thread while it runs, the main
// thread otherwise). is_open may be asked from any thread. interrupt_io may be called from any
// thread: it ends every wait of the port's user at once (the call fails with EINTR and the port
// closes) until clear_interrupt. The results of error_text, read_any and read_text live in
// buffers of the calling thread and stay valid until that thread's next call of the same
// operation.
#pragma once

#include <atomic>
#include <cstdint>

#include "connect/interrupt_event.h"
#include "connect/linux_termios.h"

class COMPORT {
public:
    static constexpr int NAME_SIZE = 260;
    // One read takes what the driver holds, up to this much: a smaller buffer than a line costs
    // the reading thread a wake-up per piece of every line of a fast stream.
    static constexpr int READ_AHEAD_SIZE = 4096;
    static constexpr int BUFFER_SIZE = 16384;
    static constexpr int FORMAT_SIZE = 4096;
    static constexpr int NO_TERMINATOR = -1;
    static constexpr int32_t UNLIMITED = 2147483647;

    COMPORT() = default;
    COMPORT(const COMPORT &) = delete;
    COMPORT &operator=(const COMPORT &) = delete;

    virtual ~COMPORT();
    virtual bool is_open();
    virtual int save_last_error();
    virtual const char *error_text(int code = 0);
    virtual void set_dtr(bool on);
    virtual void set_rts(bool on);
    virtual void close();
    // name is a device node under /dev (ttyUSB0) or, when it holds a '/', a path.
    // Returns 0 or an errno value; EBUSY when another program holds the port.
    virtual int open(const char *name, uint32_t baud, bool dtr_control, bool dtr_state, int byte_size);
    virtual int set_baud(uint32_t baud);
    // Parity, stop bits and flow control of the next open; its data bits are open's byte_size.
    void set_line_format(const LINE_FORMAT &format) { line_format_ = format; }
    // A modem line as asked, whatever the DTR control of open; errno (ENOTCONN when closed).
    virtual int set_modem_line(MODEM_LINE line, bool on);
    // MODEM_STATUS_BIT bits of the input lines; errno where the port has none.
    virtual int modem_status(int &bits_out);
    virtual int write_format(const char *format, ...) __attribute__((format(printf, 2, 3)));
    virtual int write(const void *data, int length, int *written_out = nullptr);
    virtual int write_string(const char *text, int *written_out = nullptr);
    virtual int read_byte(uint8_t &byte_out, int &got_out);
    virtual const uint8_t *read_any(int &length_inout, int32_t total_ms, int32_t interchar_ms);
    // total_ms > 0 limits the wait for the first byte, < 0 the whole read; interchar_ms limits
    // the quiet time after a byte. The buffer (may be null) is not terminated.
    virtual int read_until(uint8_t *buffer, int &length_inout, int32_t total_ms, int32_t interchar_ms,
                           int terminator);
    // The system time (microseconds since 1601) at which the driver handed over the first byte
    // that the last read_until took (over TCP: when the line was taken); 0 when it took none.
    int64_t first_byte_time_us() const { return first_byte_time_us_; }
    virtual const char *read_text(int32_t total_ms, int32_t interchar_ms, int terminator, int max_length);
    virtual int drain(int32_t ms);
    // Whether bytes already read from the driver wait to be taken.
    bool bytes_read_ahead() const { return read_ahead_count_ > 0; }

    // A write that makes no progress for this long fails with ETIMEDOUT (an instrument that
    // stopped reading, flow control that never releases); tests shorten it.
    int write_stall_ms = 10000;

    // The path of a port name: /dev/<name>, or the name itself when it holds a '/'.
    static void device_path(const char *name, char *path, size_t size);

    const char *name() const { return name_; }
    int last_error() const { return last_error_; }
    void interrupt_io() { interrupt_.signal(); }
    // A pause of the port's user that interrupt_io ends early; false when it did.
    bool pause_ms(int milliseconds) const { return interrupt_.sleep_ms(milliseconds); }
    void clear_interrupt() { interrupt_.reset(); }

protected:
    // Records code (an errno value) as the last error and returns it.
    int record_error(int code);
    void set_name(const char *name);
    const INTERRUPT_EVENT &interrupt() const { return interrupt_; }
    void set_first_byte_time(int64_t time_us) { first_byte_time_us_ = time_us; }

private:
    int open_device(const char *path);
    int configure(uint32_t baud, int byte_size);
    void restore_and_release();
    // Waits up to the driver wait for bytes and reads them into the empty read-ahead; 0 with
    // nothing read when the wait ends without any.
    int fill_read_ahead();
    // Takes up to room read-ahead bytes (reading more when it is empty), ending after a
    // terminator byte (ended); buffer may be null. Returns an error code.
    int take_run(uint8_t *buffer, int room, int terminator, int &taken, bool &ended);

    std::atomic<int> handle_{-1};
    bool dtr_control_ = false;
    LINE_FORMAT line_format_;
    TTY_SETTINGS line_settings_{};
    TTY_SETTINGS saved_settings_{};
    bool settings_saved_ = false;  // only settings that were read are ever written back
    uint8_t read_ahead_[READ_AHEAD_SIZE] = {};
    int read_ahead_start_ = 0;
    int read_ahead_count_ = 0;
    int64_t read_ahead_time_us_ = 0; // when the bytes in read_ahead_ came from the driver
    char name_[NAME_SIZE] = {};
    int last_error_ = 0;
    INTERRUPT_EVENT interrupt_;
    int64_t first_byte_time_us_ = 0;
};
