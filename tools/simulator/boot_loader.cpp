/*
 * Runs the bootloader's serial protocol as a byte-driven state machine over FLASH_MEMORY. receive
 * hands each byte to the current STATE, and a command code whose complement matches goes to
 * start_command, which replies and picks the state that collects the next frame. Multi-byte frames
 * build up in frame_ until frame_complete sees their full length; finish_frame then checks the
 * complement or XOR checksum and passes the frame to a finish_ method, which acts on the flash and
 * returns to COMMAND. Every counted frame passes through accept_frame first, so injected NACKs and
 * silence land on exact frame numbers. Slow flash operations push busy_until_ forward, and later
 * bytes are handled as of that time.
 */
#include "tools/simulator/boot_loader.h"

#include <algorithm>

namespace {

// The options give durations in milliseconds, while arrival and reply times are in nanoseconds.
constexpr int64_t NS_PER_MS = 1'000'000;
// Extended Erase codes at or above this value are special erases, not sector counts.
constexpr uint16_t SPECIAL_ERASE = 0xFFF0;
// The only three special erase codes that are carried out; any other code from SPECIAL_ERASE
// upwards gets NACK.
constexpr uint16_t MASS_ERASE = 0xFFFF;
constexpr uint16_t BANK_0_ERASE = 0xFFFE;
constexpr uint16_t BANK_1_ERASE = 0xFFFD;

// The command list of Get, after the version byte: eleven codes, as a 3.1 bootloader with
// Extended Erase reports them (the protection commands are listed, but answered with NACK).
// A 2.2 bootloader lists the legacy Erase in the place of Extended Erase.
constexpr uint8_t COMMAND_LIST[] = {0x00, 0x01, 0x02, 0x11, 0x21, 0x31,
                                    0x44, 0x63, 0x73, 0x82, 0x92};
// Index of Extended Erase (0x44) in COMMAND_LIST, the entry a legacy-erase part replaces.
constexpr size_t ERASE_ENTRY = 6;
constexpr uint8_t LEGACY_VERSION = 0x22;
// A legacy erase frame starting with this byte is followed by its complement and means the whole
// flash.
constexpr uint8_t LEGACY_GLOBAL_ERASE = 0xFF;

} // namespace

// flash and host are held by reference and must outlive the bootloader; the options are copied
// into options_.
BOOT_LOADER::BOOT_LOADER(FLASH_MEMORY &flash, DEVICE_HOST &host, const BOOT_OPTIONS &options)
    : flash_(flash), host_(host), options_(options) {}

// frame_count_, silent_ and syncs_ignored_ are left as they are, so ignore_syncs takes effect only
// once per run and a fault frame number keeps counting across restarts.
void BOOT_LOADER::restart() {
    state_ = STATE::WAIT_SYNC;
    frame_.clear();
    busy_until_ = 0;
}

// Bytes arriving while silent are dropped before any state or count changes.
void BOOT_LOADER::receive(uint8_t byte, int64_t arrival_ns) {
    if (silent_)
        return;
    // A byte arriving while the flash is busy is handled as of busy_until_; e.g. a write at 0 ns
    // with write_ms 5 makes a byte arriving at 1 ms be answered at 5 ms.
    int64_t time = std::max(arrival_ns, busy_until_);
    switch (state_) {
    case STATE::WAIT_SYNC:
        // Ignored syncs get no reply and are not counted as frames, because accept_frame is not
        // called for them.
        if (byte == SYNC && syncs_ignored_ < options_.ignore_syncs) {
            ++syncs_ignored_;
            return;
        }
        // Any other byte before synchronisation is dropped silently, and a sync stopped by
        // accept_frame leaves the state at WAIT_SYNC.
        if (byte == SYNC && accept_frame(time)) {
            answer(ACK, time);
            state_ = STATE::COMMAND;
        }
        return;
    case STATE::COMMAND:
        // A repeated 0x7F is answered with ACK again and counts as a frame; with strict_sync it
        // becomes command code 0x7F, which start_command answers with NACK.
        if (byte == SYNC && !options_.strict_sync) {
            if (accept_frame(time))
                answer(ACK, time);
            return;
        }
        // The code alone is not a frame and gets no reply until its complement arrives.
        command_ = byte;
        state_ = STATE::COMMAND_CHECK;
        return;
    case STATE::COMMAND_CHECK:
        // A wrong complement counts as a frame and gets NACK, and the bootloader stays
        // synchronised in COMMAND.
        if (byte != static_cast<uint8_t>(command_ ^ 0xFF)) {
            if (accept_frame(time))
                reject(time);
            return;
        }
        start_command(time);
        return;
    default:
        // Only ADDRESS, READ_LENGTH, WRITE_DATA and ERASE_LIST reach this branch; frame_complete
        // decides from the state when the collected bytes form a whole frame.
        frame_.push_back(byte);
        if (frame_complete())
            finish_frame(time);
        return;
    }
}

// Counts the frame and applies the injected faults; false when the frame must not be handled.
bool BOOT_LOADER::accept_frame(int64_t time) {
    // The count is raised before the checks, so frame numbers start at 1.
    ++frame_count_;
    // Once silent_at is reached, silent_ stays set and receive drops every later byte.
    if (options_.silent_at > 0 && frame_count_ >= options_.silent_at) {
        silent_ = true;
        return false;
    }
    if (frame_count_ == options_.nack_at) {
        // Before synchronisation only the NACK is sent, because reject would move the state to
        // COMMAND.
        if (state_ != STATE::WAIT_SYNC)
            reject(time);
        else
            answer(NACK, time);
        return false;
    }
    return true;
}

void BOOT_LOADER::answer(uint8_t reply, int64_t time) { host_.transmit(&reply, 1, time); }

// The bootloader goes back to COMMAND rather than WAIT_SYNC, so the client can send its next
// command without synchronising again.
void BOOT_LOADER::reject(int64_t time) {
    answer(NACK, time);
    state_ = STATE::COMMAND;
    frame_.clear();
}

// The state and frame are reset before accept_frame, so a command stopped by fault injection
// leaves the bootloader waiting for a new command.
void BOOT_LOADER::start_command(int64_t time) {
    state_ = STATE::COMMAND;
    frame_.clear();
    if (!accept_frame(time))
        return;
    std::vector<uint8_t> reply;
    switch (static_cast<COMMAND>(command_)) {
    case COMMAND::GET:
        // The reply is ACK, the count byte (the list's length, 11), the version, the eleven codes
        // and a closing ACK.
        reply = {ACK, static_cast<uint8_t>(sizeof COMMAND_LIST), legacy_erase() ? LEGACY_VERSION : VERSION};
        reply.insert(reply.end(), std::begin(COMMAND_LIST), std::end(COMMAND_LIST));
        // Index 0 is ACK, 1 the count and 2 the version, so the Extended Erase entry sits at
        // reply[9] and is replaced by 0x43.
        if (legacy_erase())
            reply[3 + ERASE_ENTRY] = static_cast<uint8_t>(COMMAND::LEGACY_ERASE);
        reply.push_back(ACK);
        break;
    case COMMAND::GET_VERSION:
        // The version is followed by two zero bytes.
        reply = {ACK, legacy_erase() ? LEGACY_VERSION : VERSION, 0x00, 0x00, ACK};
        break;
    case COMMAND::GET_ID:
        // A one-byte count and the product id, high byte first; 0x450 is sent as 0x04 0x50.
        reply = {ACK, 0x01, static_cast<uint8_t>(options_.product_id >> 8),
                 static_cast<uint8_t>(options_.product_id), ACK};
        break;
    case COMMAND::READ_MEMORY:
    case COMMAND::GO:
    case COMMAND::WRITE_MEMORY:
        reply = {ACK};
        state_ = STATE::ADDRESS;
        break;
    case COMMAND::EXTENDED_ERASE:
    case COMMAND::LEGACY_ERASE:
        // Each erase command is accepted only when it matches the layout, so Extended Erase on a
        // legacy part gets NACK, and the reverse.
        if ((static_cast<COMMAND>(command_) == COMMAND::LEGACY_ERASE) != legacy_erase()) {
            reply = {NACK};
            break;
        }
        reply = {ACK};
        state_ = STATE::ERASE_LIST;
        break;
    default:
        reply = {NACK};
        break;
    }
    host_.transmit(reply.data(), reply.size(), time);
}

// Frame sizes include the checksum or complement. Write is N, N+1 data bytes and checksum, so N =
// 0xFF gives 258 bytes. Extended erase code 2 is two code bytes, three two-byte numbers and a
// checksum, 2 + 6 + 1 = 9 bytes.
bool BOOT_LOADER::frame_complete() const {
    size_t size = frame_.size();
    switch (state_) {
    case STATE::ADDRESS:
        return size == 5;
    case STATE::READ_LENGTH:
        return size == 2;
    case STATE::WRITE_DATA:
        return size == static_cast<size_t>(frame_[0]) + 3;
    case STATE::ERASE_LIST: {
        if (legacy_erase())
            return size >= 2 && size == (frame_[0] == LEGACY_GLOBAL_ERASE ? 2 : static_cast<size_t>(frame_[0]) + 3);
        if (size < 2)
            return false;
        uint16_t code = static_cast<uint16_t>(frame_[0] << 8 | frame_[1]);
        // Special codes carry no numbers, only the two code bytes and a checksum.
        if (code >= SPECIAL_ERASE)
            return size == 3;
        return size == 2 + 2 * (static_cast<size_t>(code) + 1) + 1;
    }
    default:
        return false;
    }
}

// With no layout, both checks are false, and the part behaves as a 3.1 bootloader offering every
// erase.
bool BOOT_LOADER::legacy_erase() const {
    return flash_.layout() != nullptr && flash_.layout()->erase_command == serflash::ERASE_COMMAND::LEGACY;
}

bool BOOT_LOADER::refuses_global_erase() const {
    return flash_.layout() != nullptr && !flash_.layout()->mass_erase;
}

// The XOR of all bytes but the last must equal the last byte; address 08 00 00 00 needs checksum
// 0x08.
bool BOOT_LOADER::checksum_ok() const {
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < frame_.size(); ++i)
        sum ^= frame_[i];
    return sum == frame_.back();
}

void BOOT_LOADER::finish_frame(int64_t time) {
    // The state is saved because accept_frame, through reject, can change state_ before the
    // dispatch below.
    STATE state = state_;
    if (!accept_frame(time))
        return;
    // Read lengths and the legacy global erase are a byte followed by its complement, not an XOR
    // checksum.
    const bool complemented = state == STATE::READ_LENGTH ||
                              (state == STATE::ERASE_LIST && legacy_erase() && frame_[0] == LEGACY_GLOBAL_ERASE);
    if (complemented ? frame_[1] != static_cast<uint8_t>(frame_[0] ^ 0xFF) : !checksum_ok()) {
        reject(time);
        return;
    }
    switch (state) {
    case STATE::ADDRESS:
        finish_address(time);
        break;
    case STATE::READ_LENGTH:
        finish_read(time);
        break;
    case STATE::WRITE_DATA:
        finish_write(time);
        break;
    default:
        if (legacy_erase())
            finish_legacy_erase(time);
        else
            finish_erase(time);
        break;
    }
    // Each finish_ method has already set the next state; only the collected bytes are dropped
    // here.
    frame_.clear();
}

void BOOT_LOADER::finish_address(int64_t time) {
    // The address is sent most significant byte first; only its first byte is checked here, and
    // Read and Write check their full length later.
    address_ = uint32_t{frame_[0]} << 24 | uint32_t{frame_[1]} << 16 | uint32_t{frame_[2]} << 8 | frame_[3];
    if (!flash_.readable(address_, 1)) {
        reject(time);
        return;
    }
    answer(ACK, time);
    switch (static_cast<COMMAND>(command_)) {
    case COMMAND::READ_MEMORY:
        state_ = STATE::READ_LENGTH;
        break;
    case COMMAND::WRITE_MEMORY:
        state_ = STATE::WRITE_DATA;
        break;
    default:
        // Go: the jump happens once the acknowledgement has been sent.
        state_ = STATE::WAIT_SYNC;
        // The ACK above goes out first, then the part restarts at the same time in instrument
        // mode.
        host_.switch_mode(DEVICE_MODE::INSTRUMENT, time);
        break;
    }
}

void BOOT_LOADER::finish_read(int64_t time) {
    // The length byte is one less than the count, so 0xFF reads 256 bytes.
    uint32_t length = frame_[0] + 1u;
    if (!flash_.readable(address_, length)) {
        reject(time);
        return;
    }
    std::vector<uint8_t> reply(1 + length);
    reply[0] = ACK;
    flash_.read(address_, reply.data() + 1, length);
    // A short read keeps at most 199 data bytes and always drops at least one: a 256-byte read
    // replies with 200 bytes, and a 100-byte read with 99 data bytes.
    if (options_.short_read)
        reply.resize(1 + std::min(length - 1, SHORT_READ_BYTES));
    host_.transmit(reply.data(), reply.size(), time);
    state_ = STATE::COMMAND;
}

void BOOT_LOADER::finish_write(int64_t time) {
    uint32_t length = frame_[0] + 1u;
    if (!flash_.readable(address_, length)) {
        reject(time);
        return;
    }
    flash_.program(address_, frame_.data() + 1, length);
    // The ACK is timed at the end of the write; with the default write_ms of 0 it goes out at
    // once.
    busy_until_ = time + options_.write_ms * NS_PER_MS;
    answer(ACK, busy_until_);
    state_ = STATE::COMMAND;
}

void BOOT_LOADER::finish_erase(int64_t time) {
    uint16_t code = static_cast<uint16_t>(frame_[0] << 8 | frame_[1]);
    if (code >= SPECIAL_ERASE) {
        // Parts without mass erase refuse all three special codes.
        if (refuses_global_erase() || (code != MASS_ERASE && code != BANK_0_ERASE && code != BANK_1_ERASE)) {
            reject(time);
            return;
        }
        if (code == MASS_ERASE)
            flash_.erase_all();
        else
            flash_.erase_bank(code == BANK_0_ERASE ? 0 : 1);
        // A whole bank costs the same mass_erase_ms as the whole flash.
        busy_until_ = time + options_.mass_erase_ms * NS_PER_MS;
        answer(ACK, busy_until_);
        state_ = STATE::COMMAND;
        return;
    }
    std::vector<uint32_t> numbers;
    // Two-byte numbers, high byte first, start after the code and stop before the checksum.
    for (size_t i = 2; i + 1 < frame_.size(); i += 2)
        numbers.push_back(static_cast<uint32_t>(frame_[i] << 8 | frame_[i + 1]));
    erase_numbers(numbers, time);
}

// Legacy Erase: N, then N + 1 one-byte page numbers, or 0xFF 0x00 for the whole flash.
void BOOT_LOADER::finish_legacy_erase(int64_t time) {
    if (frame_[0] == LEGACY_GLOBAL_ERASE) {
        flash_.erase_all();
        busy_until_ = time + options_.mass_erase_ms * NS_PER_MS;
        answer(ACK, busy_until_);
        state_ = STATE::COMMAND;
        return;
    }
    // The page numbers are the bytes between the count byte and the checksum.
    erase_numbers(std::vector<uint32_t>(frame_.begin() + 1, frame_.end() - 1), time);
}

// The whole list is checked before anything is erased.
void BOOT_LOADER::erase_numbers(const std::vector<uint32_t> &numbers, int64_t time) {
    // Every number is checked before the first erase, so one unknown sector leaves the flash
    // untouched.
    for (uint32_t number : numbers)
        if (!flash_.has_sector(number)) {
            reject(time);
            return;
        }
    for (uint32_t number : numbers)
        flash_.erase_sector(number);
    // The busy time grows with the number of sectors: 3 sectors at 10 ms give an ACK 30 ms later.
    busy_until_ = time + static_cast<int64_t>(numbers.size()) * options_.sector_erase_ms * NS_PER_MS;
    answer(ACK, busy_until_);
    state_ = STATE::COMMAND;
}
