/*
 * Emulates the LPC2000 serial boot loader's ISP protocol on bytes fed to receive(). A state
 * machine goes from waiting for '?' through the "Synchronized" and crystal-frequency lines into
 * COMMAND. There each line is split, parsed and run, and replies leave through the host at the
 * later of the arrival time and busy_until_, so erase and copy times hold back every later answer.
 * W and R switch to WRITE_DATA or READ_DATA, which exchange UU-encoded lines with a decimal
 * byte-sum checksum after each group. Options inject faults: ignored syncs, a fixed error code at
 * one command, going silent, and one corrupted data line.
 */
#include "tools/simulator/lpc_isp.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <numeric>

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
// The only byte counts the C command accepts.
constexpr uint32_t COPY_SIZES[] = {256, 512, 1024, 4096};
constexpr uint32_t FLASH_PAGE = 256;
// The boot loader's own RAM: its variables at 0x40000120..0x400001FF and its stack at the top.
constexpr uint32_t ISP_RAM_END = 0x40000200;
// Reserved at the top of RAM; a W transfer may not reach into it.
constexpr uint32_t ISP_STACK_SIZE = 256 + 32;
constexpr int MIN_CRYSTAL_KHZ = 10;
constexpr int MAX_CRYSTAL_KHZ = 25000;
// The part answers Go before it jumps; the answer must leave before the code takes the port.
constexpr int64_t GO_DELAY_NS = 50 * NS_PER_MS;

// Splits on single spaces; runs of spaces yield no empty words, and tabs are not separators.
std::vector<std::string> split_words(const std::string &line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        size_t end = line.find(' ', start);
        words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// Only plain digits are accepted, so signs, spaces and hex are rejected before strtoul runs.
// Values above UINT32_MAX fail even where long is 64 bits.
bool parse_decimal(const std::string &text, uint32_t &value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    unsigned long parsed = std::strtoul(text.c_str(), nullptr, 10);
    if (errno != 0 || parsed > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Masking to 6 bits makes '`' (0x60) decode as 0, the same as a space.
uint8_t uu_value(char c) { return static_cast<uint8_t>((c - 0x20) & 0x3F); }
// Zero is sent as '`' rather than a space.
char uu_char(uint32_t value) { return value == 0 ? '`' : static_cast<char>(0x20 + value); }

// False when the line is not a whole UU-encoded line.
bool uu_decode(const std::string &line, std::vector<uint8_t> &out) {
    out.clear();
    if (line.empty())
        return false;
    // The first character carries the byte count, and every 4 characters hold 3 bytes. A count of
    // 5 needs 2 groups, so at least 9 characters; any extra characters are ignored.
    uint32_t count = uu_value(line[0]);
    size_t groups = (count + 2) / 3;
    if (count > LPC_ISP::BYTES_PER_LINE || line.size() < 1 + groups * 4)
        return false;
    for (size_t group = 0; group < groups; ++group) {
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i)
            bits = bits << 6 | uu_value(line[1 + group * 4 + i]);
        // The last group yields only the bytes still needed to reach count.
        for (int shift = 16; shift >= 0 && out.size() < count; shift -= 8)
            out.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return true;
}

std::string uu_encode(const uint8_t *data, uint32_t count) {
    // A short final group is padded with zero bytes; 4 data bytes become the count character plus
    // 8 characters.
    std::string line(1, uu_char(count));
    for (uint32_t at = 0; at < count; at += 3) {
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 3; ++i)
            bits = bits << 8 | (at + i < count ? data[at + i] : 0);
        for (int shift = 18; shift >= 0; shift -= 6)
            line += uu_char(bits >> shift & 0x3F);
    }
    return line + "\r\n";
}

// The 0u start makes the sum unsigned; it wraps modulo 2^32.
uint32_t byte_sum(const std::vector<uint8_t> &bytes) { return std::accumulate(bytes.begin(), bytes.end(), 0u); }

} // namespace

LPC_ISP::LPC_ISP(LPC_FLASH &flash, DEVICE_HOST &host, const LPC_ISP_OPTIONS &options)
    : flash_(flash), host_(host), options_(options), prepared_(flash.sectors().size(), false) {}

// Only the protocol state is reset. command_count_, syncs_ignored_, silent_ and data_line_count_
// keep their values, so fault injection counts across restarts and silence is never lifted.
void LPC_ISP::restart() {
    state_ = STATE::WAIT_SYNC;
    line_.clear();
    echo_ = true;
    unlocked_ = false;
    prepared_.assign(prepared_.size(), false);
    busy_until_ = 0;
}

void LPC_ISP::send(const std::string &text, int64_t time) {
    // A reply never leaves before the part is done with a running erase or copy.
    if (!silent_)
        host_.transmit(text, std::max(time, busy_until_));
}

void LPC_ISP::answer(int code, int64_t time) { send(std::to_string(code) + "\r\n", time); }

void LPC_ISP::receive(uint8_t byte, int64_t arrival_ns) {
    if (silent_)
        return;
    // Before synchronisation only '?' counts; every other byte is dropped unseen.
    if (state_ == STATE::WAIT_SYNC) {
        if (byte != '?')
            return;
        if (syncs_ignored_ < options_.ignore_syncs) {
            ++syncs_ignored_;
            return;
        }
        state_ = STATE::SYNC_LINE;
        line_.clear();
        send("Synchronized\r\n", arrival_ns);
        return;
    }
    // CR is dropped and LF ends the line, so CRLF and LF hosts both work.
    if (byte == '\r')
        return;
    if (byte != '\n') {
        // A line longer than any the protocol has is noise; keep the memory bounded.
        if (line_.size() < 256)
            line_.push_back(static_cast<char>(byte));
        return;
    }
    std::string line;
    // The swap leaves line_ empty for the next line and keeps this text intact even if handling it
    // calls restart().
    line.swap(line_);
    handle_line(line, arrival_ns);
}

void LPC_ISP::handle_line(const std::string &line, int64_t time) {
    // Each line is echoed before its answer, data and checksum lines included, until "A 0" turns
    // echo off.
    if (echo_ && state_ != STATE::WAIT_SYNC)
        send(line + "\r\n", time);
    switch (state_) {
    case STATE::WAIT_SYNC:
        break;
    case STATE::SYNC_LINE:
        // Anything but the handshake word starts the synchronisation over.
        state_ = line == "Synchronized" ? STATE::CRYSTAL_LINE : STATE::WAIT_SYNC;
        if (state_ == STATE::CRYSTAL_LINE)
            send("OK\r\n", time);
        break;
    case STATE::CRYSTAL_LINE: {
        uint32_t khz = 0;
        // A bad or out-of-range value gets no answer and leaves the state as it is, so the host
        // can try again; "12000" passes, "9" does not.
        if (parse_decimal(line, khz) && khz >= MIN_CRYSTAL_KHZ && khz <= MAX_CRYSTAL_KHZ) {
            state_ = STATE::COMMAND;
            send("OK\r\n", time);
        }
        break;
    }
    case STATE::COMMAND:
        handle_command(line, time);
        break;
    case STATE::WRITE_DATA:
        write_data_line(line, time);
        break;
    case STATE::READ_DATA:
        read_reply(line, time);
        break;
    }
}

void LPC_ISP::handle_command(const std::string &line, int64_t time) {
    std::vector<std::string> words = split_words(line);
    // Empty lines are not counted as commands.
    if (words.empty())
        return;
    ++command_count_;
    // Every non-empty command line is counted, failed ones too. Silence wins over error_at, and
    // once silent the part never answers again.
    if (options_.silent_at > 0 && command_count_ >= options_.silent_at) {
        silent_ = true;
        return;
    }
    if (command_count_ == options_.error_at) {
        answer(options_.error_code, time);
        return;
    }
    // values, such as the part ID or a mismatch offset, follow the return code.
    std::string values;
    int code = run_command(words, time, values);
    answer(code, time);
    send(values, time);
    if (code != CMD_SUCCESS)
        return;
    // A successful R is followed at once by its first data group.
    if (state_ == STATE::READ_DATA)
        send_read_group(time);
}

int LPC_ISP::run_command(const std::vector<std::string> &words, int64_t &time, std::string &values) {
    std::vector<uint32_t> arguments;
    const std::string &name = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
        uint32_t value = 0;
        // G's second argument is a mode letter, not a number, so parsing stops before it.
        if (name == "G" && i == 2)
            break;
        // Arguments are parsed before the name is looked up, so "X abc" gives PARAM_ERROR, not
        // INVALID_COMMAND.
        if (!parse_decimal(words[i], value))
            return PARAM_ERROR;
        arguments.push_back(value);
    }
    static const std::vector<std::pair<std::string, size_t>> ARITY = {
        {"U", 1}, {"A", 1}, {"J", 0}, {"K", 0}, {"P", 2}, {"E", 2}, {"I", 2},
        {"W", 2}, {"R", 2}, {"C", 3}, {"M", 3}, {"G", 1}};
    auto known = std::find_if(ARITY.begin(), ARITY.end(), [&](const auto &entry) { return entry.first == name; });
    if (known == ARITY.end())
        return INVALID_COMMAND;
    // The argument count must match exactly; G needs its address and its mode word.
    if (arguments.size() != known->second || (name == "G" && words.size() != 3))
        return PARAM_ERROR;
    // An exact match in ARITY makes each name a single letter, so the first character picks the
    // command and the default case is G.
    switch (name[0]) {
    case 'U': return unlock(arguments);
    case 'A':
        if (arguments[0] > 1)
            return PARAM_ERROR;
        echo_ = arguments[0] == 1;
        return CMD_SUCCESS;
    case 'J': values = std::to_string(flash_.part().part_id) + "\r\n"; return CMD_SUCCESS;
    // A fixed boot code version, sent as two lines.
    case 'K': values = "2\r\n12\r\n"; return CMD_SUCCESS;
    case 'P': return prepare(arguments);
    case 'E': return erase(arguments, time);
    case 'I': return blank_check(arguments, values);
    case 'W': return start_write(arguments);
    case 'R': return start_read(arguments);
    case 'C': return copy(arguments, time);
    case 'M': return compare(arguments, values);
    default: return go(words, arguments, time);
    }
}

int LPC_ISP::unlock(const std::vector<uint32_t> &arguments) {
    // A wrong code leaves unlocked_ as it was.
    if (arguments[0] != UNLOCK_CODE)
        return INVALID_CODE;
    unlocked_ = true;
    return CMD_SUCCESS;
}

// CMD_SUCCESS when first..last is a range of user sectors, else INVALID_SECTOR.
int LPC_ISP::sectors_checked(uint32_t first, uint32_t last) const {
    // On a part with 27 sectors, "P 0 26" passes and "P 0 27" gives INVALID_SECTOR.
    return first <= last && last < flash_.sectors().size() ? CMD_SUCCESS : INVALID_SECTOR;
}

int LPC_ISP::prepare(const std::vector<uint32_t> &arguments) {
    if (int code = sectors_checked(arguments[0], arguments[1]); code != CMD_SUCCESS)
        return code;
    // Prepare works whether the part is unlocked or not.
    for (uint32_t sector = arguments[0]; sector <= arguments[1]; ++sector)
        prepared_[sector] = true;
    return CMD_SUCCESS;
}

int LPC_ISP::erase(const std::vector<uint32_t> &arguments, int64_t &time) {
    if (!unlocked_)
        return CMD_LOCKED;
    if (int code = sectors_checked(arguments[0], arguments[1]); code != CMD_SUCCESS)
        return code;
    // Every sector is checked before any is erased, so a partly prepared range erases nothing.
    for (uint32_t sector = arguments[0]; sector <= arguments[1]; ++sector)
        if (!prepared_[sector])
            return SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION;
    for (uint32_t sector = arguments[0]; sector <= arguments[1]; ++sector)
        flash_.erase_sector(static_cast<int>(sector));
    // All flags are cleared, not just this range's, so each E or C needs a fresh P.
    prepared_.assign(prepared_.size(), false);
    // Erasing 3 sectors at 100 ms each adds 300 ms after the later of now and the current busy
    // time. Moving time forward delays this command's own answer.
    busy_until_ = std::max(busy_until_, time) + (arguments[1] - arguments[0] + 1) * options_.sector_erase_ms * NS_PER_MS;
    time = busy_until_;
    return CMD_SUCCESS;
}

int LPC_ISP::blank_check(const std::vector<uint32_t> &arguments, std::string &values) {
    if (int code = sectors_checked(arguments[0], arguments[1]); code != CMD_SUCCESS)
        return code;
    for (uint32_t sector = arguments[0]; sector <= arguments[1]; ++sector) {
        uint32_t dirty = 0;
        if (!flash_.sector_blank(static_cast<int>(sector), dirty)) {
            uint32_t word = 0;
            // Reports the word-aligned address of the first non-blank byte and the word there in
            // host byte order; dirty 0x1006 gives 4100.
            flash_.read(dirty & ~3u, reinterpret_cast<uint8_t *>(&word), 4);
            values = std::to_string(dirty & ~3u) + "\r\n" + std::to_string(word) + "\r\n";
            return SECTOR_NOT_BLANK;
        }
    }
    return CMD_SUCCESS;
}

int LPC_ISP::start_write(const std::vector<uint32_t> &arguments) {
    const uint32_t address = arguments[0];
    const uint32_t count = arguments[1];
    if (address % 4 != 0)
        return ADDR_ERROR;
    if (count % 4 != 0)
        return COUNT_ERROR;
    // The range must lie above the boot loader's variables and end below its stack. On a 32 KiB
    // part the end may be at most 0x40008000 - 288 = 0x40007EE0.
    if (!flash_.in_ram(address, count) || address < ISP_RAM_END ||
        address + count > LPC_FLASH::RAM_BASE + flash_.part().ram_size - ISP_STACK_SIZE)
        return ADDR_NOT_MAPPED;
    transfer_address_ = address;
    transfer_left_ = count;
    group_.clear();
    group_lines_ = 0;
    // A count of 0 succeeds and stays in COMMAND.
    if (count > 0)
        state_ = STATE::WRITE_DATA;
    return CMD_SUCCESS;
}

int LPC_ISP::start_read(const std::vector<uint32_t> &arguments) {
    const uint32_t address = arguments[0];
    const uint32_t count = arguments[1];
    if (address % 4 != 0)
        return ADDR_ERROR;
    if (count % 4 != 0)
        return COUNT_ERROR;
    // R may read flash or any RAM, including the boot loader's own area.
    if (!flash_.in_flash(address, count) && !flash_.in_ram(address, count))
        return ADDR_NOT_MAPPED;
    transfer_address_ = address;
    transfer_left_ = count;
    if (count > 0)
        state_ = STATE::READ_DATA;
    return CMD_SUCCESS;
}

bool LPC_ISP::sectors_prepared(uint32_t address, uint32_t length) const {
    // Requires every sector from the one holding the first byte to the one holding the last to be
    // prepared. copy calls this only after in_flash and with a nonzero count.
    for (int sector = flash_.sector_of(address); sector >= 0 && sector <= flash_.sector_of(address + length - 1);
         ++sector)
        if (!prepared_[static_cast<size_t>(sector)])
            return false;
    return true;
}

int LPC_ISP::copy(const std::vector<uint32_t> &arguments, int64_t &time) {
    const uint32_t destination = arguments[0];
    const uint32_t source = arguments[1];
    const uint32_t count = arguments[2];
    // The order of the checks decides which code a request with several faults gets: lock first,
    // then the two alignments, the size, the mapping and finally preparation.
    if (!unlocked_)
        return CMD_LOCKED;
    if (destination % FLASH_PAGE != 0)
        return DST_ADDR_ERROR;
    if (source % 4 != 0)
        return SRC_ADDR_ERROR;
    if (std::find(std::begin(COPY_SIZES), std::end(COPY_SIZES), count) == std::end(COPY_SIZES))
        return COUNT_ERROR;
    if (!flash_.in_flash(destination, count))
        return DST_ADDR_NOT_MAPPED;
    if (!flash_.in_ram(source, count))
        return SRC_ADDR_NOT_MAPPED;
    if (!sectors_prepared(destination, count))
        return SECTOR_NOT_PREPARED_FOR_WRITE_OPERATION;
    std::vector<uint8_t> data(count);
    flash_.read(source, data.data(), count);
    // program ANDs, so copying over unerased flash leaves the AND of old and new; M then reports a
    // mismatch.
    flash_.program(destination, data.data(), count);
    prepared_.assign(prepared_.size(), false);
    busy_until_ = std::max(busy_until_, time) + options_.copy_ms * NS_PER_MS;
    time = busy_until_;
    return CMD_SUCCESS;
}

int LPC_ISP::compare(const std::vector<uint32_t> &arguments, std::string &values) {
    const uint32_t count = arguments[2];
    if (arguments[0] % 4 != 0 || arguments[1] % 4 != 0)
        return ADDR_ERROR;
    if (count % 4 != 0)
        return COUNT_ERROR;
    // Each of the two addresses may lie in flash or in RAM, independently of the other.
    const auto mapped = [this, count](uint32_t address) {
        return flash_.in_flash(address, count) || flash_.in_ram(address, count);
    };
    if (!mapped(arguments[0]) || !mapped(arguments[1]))
        return ADDR_NOT_MAPPED;
    std::vector<uint8_t> first(count), second(count);
    flash_.read(arguments[0], first.data(), count);
    flash_.read(arguments[1], second.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        if (first[i] != second[i]) {
            // The offset of the first differing byte, rounded down to a word: a mismatch at byte 6
            // reports 4.
            values = std::to_string(i & ~3u) + "\r\n";
            return COMPARE_ERROR;
        }
    }
    return CMD_SUCCESS;
}

int LPC_ISP::go(const std::vector<std::string> &words, const std::vector<uint32_t> &, int64_t time) {
    // The mode letter is checked before the lock and the address is ignored, so an invalid mode
    // gives PARAM_ERROR even while locked.
    if (words[2] != "A" && words[2] != "T")
        return PARAM_ERROR;
    if (!unlocked_)
        return CMD_LOCKED;
    // The code runs only when the boot loader would start it after a reset: without valid
    // vectors the part falls back into the boot loader, unsynchronised.
    if (flash_.valid_user_code())
        host_.switch_mode(DEVICE_MODE::INSTRUMENT, std::max(time, busy_until_) + GO_DELAY_NS);
    else
        restart();
    return CMD_SUCCESS;
}

void LPC_ISP::write_data_line(const std::string &line, int64_t time) {
    // The line is taken as a checksum once LINES_PER_CHECKSUM data lines are gathered, or earlier
    // when the group already covers the rest of the count.
    const bool checksum_due = group_lines_ == LINES_PER_CHECKSUM || group_.size() >= transfer_left_;
    if (checksum_due) {
        uint32_t sum = 0;
        // On OK only the bytes still owed are stored, which drops the UU padding. On RESEND the
        // group is thrown away and the address is unchanged, so the host sends the same lines
        // again.
        if (parse_decimal(line, sum) && sum == byte_sum(group_)) {
            uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(group_.size()), transfer_left_);
            flash_.write_ram(transfer_address_, group_.data(), length);
            transfer_address_ += length;
            transfer_left_ -= length;
            send("OK\r\n", time);
        } else {
            send("RESEND\r\n", time);
        }
        group_.clear();
        group_lines_ = 0;
        if (transfer_left_ == 0)
            state_ = STATE::COMMAND;
        return;
    }
    std::vector<uint8_t> bytes;
    // A malformed line adds no bytes but still counts as one line of the group.
    uu_decode(line, bytes);
    // data_line_count_ counts data lines in both directions over the whole session. Flipping one
    // bit changes the byte sum, so the checksum line draws RESEND.
    if (++data_line_count_ == options_.corrupt_line && !bytes.empty())
        bytes[0] ^= 0x01;
    group_.insert(group_.end(), bytes.begin(), bytes.end());
    ++group_lines_;
}

void LPC_ISP::send_read_group(int64_t time) {
    // Rereading from transfer_address_ on each call makes a RESEND repeat exactly the same group.
    uint32_t group_size = std::min(transfer_left_, BYTES_PER_LINE * LINES_PER_CHECKSUM);
    group_.resize(group_size);
    flash_.read(transfer_address_, group_.data(), group_size);
    std::string text;
    for (uint32_t at = 0; at < group_size; at += BYTES_PER_LINE) {
        uint32_t length = std::min(BYTES_PER_LINE, group_size - at);
        std::string line = uu_encode(group_.data() + at, length);
        // The first data character is flipped between '!' and '"', or set to '!'. The sum line
        // below is computed from the real bytes, so the host sees a mismatch.
        if (++data_line_count_ == options_.corrupt_line)
            line[1] = line[1] == '!' ? '"' : '!';
        text += line;
    }
    send(text + std::to_string(byte_sum(group_)) + "\r\n", time);
}

void LPC_ISP::read_reply(const std::string &line, int64_t time) {
    if (line == "RESEND") {
        send_read_group(time);
        return;
    }
    // Any line other than RESEND or OK ends the transfer and is run as the next command.
    if (line != "OK") {
        // Anything else ends the transfer and is taken as the next command.
        state_ = STATE::COMMAND;
        handle_command(line, time);
        return;
    }
    // group_ still holds the group just sent, so its size is how far OK moves the transfer.
    transfer_address_ += static_cast<uint32_t>(group_.size());
    transfer_left_ -= static_cast<uint32_t>(group_.size());
    if (transfer_left_ == 0)
        state_ = STATE::COMMAND;
    else
        send_read_group(time);
}
