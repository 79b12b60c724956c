/*
 * Runs one simulated device. It holds the STM32 flash and bootloader, the SCPI instrument, an
 * optional LPC2000 flash with its ISP loader, a paced line and the pty or TCP link. run() waits in
 * ppoll on the link's descriptors until the next due instant or a signal. serve() then reads the
 * client's bytes, stamps each with its paced arrival time and hands it to the component for the
 * current mode. It also applies a pending mode switch once its instant has passed, runs the
 * instrument's stream and writes whatever the paced line has due. The components call back
 * transmit() and switch_mode(), and the signal handlers only set the flags that the loop reads.
 */
#include "tools/simulator/simulator.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/prctl.h>

#include "tools/simulator/pty_link.h"
#include "tools/simulator/tcp_link.h"

namespace {

// Set by the signal handlers and read in the main loop; volatile sig_atomic_t is the type that a
// handler may safely write.
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t unplug_requested = 0;
volatile sig_atomic_t plug_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }
void on_unplug_signal(int) { unplug_requested = 1; }
void on_plug_signal(int) { plug_requested = 1; }

// Blocks the signals taken outside ppoll() and returns the mask that ppoll() should use.
sigset_t install_signals() {
    static constexpr struct {
        int number;
        void (*handler)(int);
    } HANDLED[] = {{SIGTERM, on_stop_signal},   {SIGINT, on_stop_signal},
                   {SIGHUP, on_stop_signal},    {SIGUSR1, on_unplug_signal},
                   {SIGUSR2, on_plug_signal}};
    // With SIGPIPE ignored, a write to a client that has gone away returns an error, which flush()
    // handles through client_gone(), instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const auto &entry : HANDLED) {
        struct sigaction action {};
        action.sa_handler = entry.handler;
        sigemptyset(&action.sa_mask);
        sigaction(entry.number, &action, nullptr);
        sigaddset(&blocked, entry.number);
    }
    sigset_t previous;
    // These signals stay blocked outside ppoll. One that arrives while serve() runs stays pending
    // and interrupts the next ppoll at once, so it is not lost between the loop check and the
    // wait.
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    // The mask given to ppoll is the earlier one with the handled signals removed, so they are
    // delivered only while ppoll waits.
    for (const auto &entry : HANDLED)
        sigdelset(&previous, entry.number);
    return previous;
}

} // namespace

SIMULATOR::SIMULATOR(const SIM_OPTIONS &options)
    : options_(options), flash_(options.boot.product_id),
      boot_loader_(flash_, *this, options.boot), instrument_(*this, options.instrument) {
    // An LPC2000 flash and ISP loader exist only when the part name is one that find_part knows;
    // otherwise the STM32 flash and bootloader serve.
    if (const LPC_PART *part = LPC_FLASH::find_part(options.lpc.part)) {
        lpc_flash_ = std::make_unique<LPC_FLASH>(*part);
        lpc_isp_ = std::make_unique<LPC_ISP>(*lpc_flash_, *this, options.lpc_isp());
        // Without parity a byte is ten bit times on the line.
        line_.set_bits_per_byte(10);
    }
}

std::string SIMULATOR::firmware_version() const {
    return lpc_flash_ ? lpc_flash_->firmware_version() : flash_.firmware_version();
}

bool SIMULATOR::load_flash(std::string &error) {
    if (options_.load_path.empty())
        return true;
    return lpc_flash_ ? lpc_flash_->load(options_.load_path, error) : flash_.load(options_.load_path, error);
}

// On an LPC2000 part, a request for the bootloader becomes its ISP loader, and the instrument runs
// only when the vector words of the flash are valid; for example, an erased flash started in SCPI
// mode comes up in the ISP loader. Without an LPC2000 part the mode is returned unchanged.
DEVICE_MODE SIMULATOR::started_mode(DEVICE_MODE mode) const {
    if (!lpc_flash_ || mode == DEVICE_MODE::LPC_ISP)
        return mode;
    if (mode == DEVICE_MODE::BOOTLOADER || !lpc_flash_->valid_user_code())
        return DEVICE_MODE::LPC_ISP;
    return mode;
}

int SIMULATOR::run() {
    sigset_t wait_mask = install_signals();
    // Paced replies are due at exact instants, tens of microseconds apart at high rates; the
    // default 50 us timer slack would add to every turnaround.
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::string error;
    if (!prepare(error)) {
        std::fprintf(stderr, "korvex-sim: %s\n", error.c_str());
        return 1;
    }
    // Printed only after prepare(), so the address reported is already open for a client.
    std::printf("ready %s\n", link_->address().c_str());
    std::fflush(stdout);
    while (!stop_requested) {
        int64_t now = PACED_LINE::now_ns();
        pollfd fds[2] = {};
        nfds_t count = 0;
        if (link_->data_fd() >= 0)
            fds[count++] = {link_->data_fd(), static_cast<short>(POLLIN | (write_blocked_ ? POLLOUT : 0)), 0};
        if (link_->control_fd() >= 0)
            fds[count++] = {link_->control_fd(), POLLIN, 0};
        int64_t wake = next_wake(now);
        timespec timeout{};
        timespec *timeout_pointer = nullptr;
        // NEVER means that nothing is due, so ppoll waits without a timeout until the link or a
        // signal wakes it.
        if (wake != PACED_LINE::NEVER) {
            int64_t wait = std::max<int64_t>(0, wake - now);
            // Splits nanoseconds into a timespec; for example, a wait of 1'500'000'000 ns becomes
            // 1 s and 500'000'000 ns.
            timeout = {static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
            timeout_pointer = &timeout;
        }
        // EINTR is how a signal ends the wait; any other failure leaves the loop, and finish()
        // still runs.
        if (ppoll(fds, count, timeout_pointer, &wait_mask) < 0 && errno != EINTR)
            break;
        follow_plug_signals();
        serve();
    }
    return finish() ? 0 : 1;
}

// SIGUSR1 pulls the link out, SIGUSR2 puts it back at the same address; a device that loses
// its power with the cable would start afresh, but this one keeps its state, as a USB adapter
// between the computer and the instrument would.
void SIMULATOR::follow_plug_signals() {
    if (unplug_requested) {
        unplug_requested = 0;
        link_->unplug();
        // Forgets the unplugged client's queued output and any half-received command line, while
        // the device keeps its mode and settings.
        client_gone();
    }
    if (plug_requested) {
        plug_requested = 0;
        std::string error;
        // Closing the link first means a plug request that arrives while the link is already
        // plugged reopens it instead of opening it a second time.
        link_->unplug();
        if (!link_->open(error))
            std::fprintf(stderr, "korvex-sim: %s\n", error.c_str());
    }
}

// The flash is loaded before the instrument restarts, because the restart takes the firmware
// version from the image in flash.
bool SIMULATOR::prepare(std::string &error) {
    if (options_.stuck_byte != 0)
        flash_.set_stuck_byte(options_.stuck_byte);
    if (!load_flash(error))
        return false;
    if (!options_.pty_link.empty())
        link_ = std::make_unique<PTY_LINK>(options_.pty_link);
    else
        link_ = std::make_unique<TCP_LINK>(static_cast<uint16_t>(options_.tcp_port));
    if (!link_->open(error))
        return false;
    int64_t now = PACED_LINE::now_ns();
    instrument_.restart(firmware_version(), now);
    // Goes through started_mode, so "--mode scpi" on an LPC2000 part whose flash is not valid
    // starts in the ISP loader.
    mode_ = started_mode(options_.start_mode);
    update_baud();
    return true;
}

bool SIMULATOR::finish() {
    // The link is closed before the flash is written, so a pty client loses its port even when the
    // dump then fails.
    link_.reset();
    if (options_.dump_path.empty())
        return true;
    std::string error;
    if (lpc_flash_ ? lpc_flash_->dump(options_.dump_path, error) : flash_.dump(options_.dump_path, error))
        return true;
    std::fprintf(stderr, "korvex-sim: %s\n", error.c_str());
    return false;
}

// Returns the earliest of three times: the pending mode switch, the line's next paced transmission
// and, in instrument mode, the next stream sentence. Transmission is left out while a write is
// blocked, because POLLOUT wakes the loop for that.
int64_t SIMULATOR::next_wake(int64_t now) const {
    int64_t wake = switch_at_;
    if (!write_blocked_)
        wake = std::min(wake, line_.transmit_wake_ns(now));
    if (mode_ == DEVICE_MODE::INSTRUMENT)
        wake = std::min(wake, instrument_.next_timer_ns());
    return wake;
}

void SIMULATOR::serve() {
    int64_t now = PACED_LINE::now_ns();
    LINK::CLIENT_CHANGE change = LINK::CLIENT_CHANGE::NONE;
    if (link_->control_fd() >= 0)
        change = link_->handle_control();
    // A client that has just arrived starts with no output or partial line left over from the one
    // before.
    if (change == LINK::CLIENT_CHANGE::ARRIVED)
        client_gone(); // a fresh start: nothing of an earlier client's session
    // Runs on every pass, so a rate change that the pty client makes takes effect for the next
    // bytes.
    update_baud();
    // A client that wrote and closed at once still had its bytes heard.
    read_client(now);
    if (change == LINK::CLIENT_CHANGE::LEFT)
        client_gone();
    if (switch_at_ <= now)
        apply_switch(switch_at_);
    if (mode_ == DEVICE_MODE::INSTRUMENT)
        instrument_.on_timer(now);
    flush(now);
}

void SIMULATOR::update_baud() {
    if (options_.baud >= 0)
        line_.set_baud(static_cast<uint32_t>(options_.baud));
    else
        line_.set_baud(link_->client_baud());
}

void SIMULATOR::read_client(int64_t now) {
    // At most 16 reads of 4096 bytes (64 KiB) per pass, so a client that keeps sending cannot hold
    // off timers and writes.
    static constexpr int READS_PER_PASS = 16;
    uint8_t buffer[4096];
    for (int pass = 0; pass < READS_PER_PASS && link_->data_fd() >= 0; ++pass) {
        ssize_t count = link_->read(buffer, sizeof buffer);
        if (count < 0) {
            client_gone();
            return;
        }
        if (count == 0)
            return;
        // Bytes at a rate the instrument does not understand are still read, so they are used up,
        // and then dropped, like bytes lost to framing errors.
        if (understood())
            deliver(buffer, static_cast<size_t>(count), now);
    }
}

// Whether the instrument's UART can make sense of what the client sends at its rate (the
// bootloader measures the rate itself).
bool SIMULATOR::understood() const {
    // A client rate of 0, as over TCP, leaves nothing to compare against, so everything is
    // understood.
    if (options_.instrument_baud == 0 || mode_ != DEVICE_MODE::INSTRUMENT)
        return true;
    uint32_t client = link_->client_baud();
    return client == 0 || client == options_.instrument_baud;
}

void SIMULATOR::client_gone() {
    line_.clear();
    write_blocked_ = false;
    instrument_.client_closed();
}

// The switch is checked before each byte, so bytes that arrive on or after the switch instant go
// to the new mode. For example, with a 100 ms ISP delay, a "*OPC?" arriving 1 ms after the ISP
// command still reaches the instrument.
void SIMULATOR::deliver(const uint8_t *data, size_t length, int64_t now) {
    for (size_t i = 0; i < length; ++i) {
        int64_t arrival = line_.receive_byte(now);
        if (switch_at_ <= arrival)
            apply_switch(switch_at_);
        if (mode_ == DEVICE_MODE::BOOTLOADER)
            boot_loader_.receive(data[i], arrival);
        else if (mode_ == DEVICE_MODE::LPC_ISP)
            lpc_isp_->receive(data[i], arrival);
        else
            instrument_.receive(data[i], arrival);
    }
}

void SIMULATOR::transmit(const uint8_t *data, size_t length, int64_t not_before_ns) {
    // With no client data descriptor, output is dropped, just as bytes sent while nobody listens
    // are lost.
    if (link_ && link_->data_fd() >= 0)
        line_.transmit(data, length, not_before_ns);
}

void SIMULATOR::switch_mode(DEVICE_MODE mode, int64_t at_ns) {
    // Only one switch can be pending; a later call replaces the earlier mode and time.
    pending_mode_ = mode;
    switch_at_ = at_ns;
}

void SIMULATOR::apply_switch(int64_t time) {
    switch_at_ = PACED_LINE::NEVER;
    // Replies that the old mode scheduled to start after the switch instant are withdrawn, so they
    // do not reach a client that is now talking to the new mode.
    line_.cancel_transmit_after(time);
    mode_ = started_mode(pending_mode_);
    if (mode_ == DEVICE_MODE::BOOTLOADER) {
        boot_loader_.restart();
        return;
    }
    if (mode_ == DEVICE_MODE::LPC_ISP) {
        lpc_isp_->restart();
        return;
    }
    // Applied on every switch that ends in instrument mode, and from then on it replaces the
    // instrument's UART rate for good.
    if (options_.baud_after_go != 0)
        options_.instrument_baud = options_.baud_after_go;
    instrument_.restart(firmware_version(), time);
}

void SIMULATOR::flush(int64_t now) {
    std::string due;
    // When nothing is due or no client is present, whatever was due is counted as sent and so
    // discarded.
    if (line_.transmit_due(now, due) == 0 || !link_->client_present()) {
        line_.transmitted(due.size());
        write_blocked_ = false;
        return;
    }
    ssize_t written = link_->write(due.data(), due.size());
    if (written < 0) {
        client_gone();
        return;
    }
    line_.transmitted(static_cast<size_t>(written));
    // A partial write keeps the rest queued in the line and asks ppoll for POLLOUT.
    write_blocked_ = static_cast<size_t>(written) < due.size();
}
