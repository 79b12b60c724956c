/*
 * Reads and writes Intel HEX text. read() takes one line at a time: decode turns the hex digits
 * into bytes, check_record tests length and checksum, and the record type decides what happens
 * next. Data records go to the caller's sink at the current extended base plus their 16-bit
 * offset. write() builds the whole text in memory with put_record, adding an extended linear
 * address record wherever the upper 16 address bits change, and only then creates the file.
 */
#include "tools/simulator/hex_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Accepts upper- and lower-case hex digits; -1 marks any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes the characters after ':' into bytes; false on an odd count or a non-hex digit.
bool decode(const std::string &line, std::vector<uint8_t> &bytes) {
    bytes.clear();
    // line[0] is the ':' and is not decoded. A ':' on its own decodes to no bytes, which
    // check_record then rejects.
    if ((line.size() - 1) % 2 != 0)
        return false;
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
        int high = hex_digit(line[i]);
        int low = hex_digit(line[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

bool check_record(const std::vector<uint8_t> &bytes, std::string &why) {
    // A record is length, two address bytes, type, data and checksum, which is five bytes plus
    // bytes[0]. ":00000001FF" decodes to 00 00 00 01 FF: five bytes for a length of 0.
    if (bytes.size() < 5 || bytes.size() != static_cast<size_t>(bytes[0]) + 5) {
        why = "bad record length";
        return false;
    }
    // All bytes, checksum included, must add to zero modulo 256; the five bytes above add to
    // 0x100, which wraps to 0.
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = static_cast<uint8_t>(sum + byte);
    if (sum != 0) {
        why = "bad checksum";
        return false;
    }
    return true;
}

void put_record(std::string &out, uint8_t type, uint16_t address, const uint8_t *data,
                size_t length) {
    // The running sum starts with the length, both address bytes and the type; the length is cut
    // to 8 bits by the cast.
    uint8_t sum = static_cast<uint8_t>(length + (address >> 8) + (address & 0xFF) + type);
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(length),
                  static_cast<unsigned>(address), static_cast<unsigned>(type));
    out += text;
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(data[i]));
        out += text;
        sum = static_cast<uint8_t>(sum + data[i]);
    }
    // The two's complement of the running sum makes the record total zero. For the end-of-file
    // record the sum is 1, so the checksum is 0xFF.
    std::snprintf(text, sizeof text, "%02X\n", static_cast<unsigned>(static_cast<uint8_t>(-sum)));
    out += text;
}

} // namespace

bool HEX_IMAGE::read(const std::string &path, const SINK &sink, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // upper holds the last extended linear address already shifted into bits 31..16; it starts at
    // 0.
    uint32_t upper = 0;
    std::string line;
    std::vector<uint8_t> bytes;
    int number = 0;
    bool ok = true;
    // The loop stops at end of file or at the first error. A last line with no newline is still
    // handled, because c is only tested again after the body runs.
    for (int c = 0; ok && c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n')
            if (c != '\r')
                line += static_cast<char>(c);
        // Every line is counted, empty ones too, so the number in an error matches the line in the
        // file.
        ++number;
        if (line.empty())
            continue;
        std::string why;
        if (line[0] != ':' || !decode(line, bytes))
            why = "not a record";
        else if (check_record(bytes, why)) {
            // The 16-bit offset is big-endian in bytes 1 and 2.
            uint16_t offset = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
            // A sink that refuses without a reason gets a generic one. Type 1 ends reading at
            // once, so lines after it are never looked at. Other types match no branch and pass
            // without effect.
            if (bytes[3] == 0 && !sink(upper + offset, bytes.data() + 4, bytes[0], why) &&
                why.empty())
                why = "data rejected";
            else if (bytes[3] == 1)
                break;
            else if (bytes[3] == 4 && bytes[0] == 2)
                upper = uint32_t{bytes[4]} << 24 | uint32_t{bytes[5]} << 16;
            else if (bytes[3] == 4)
                why = "bad extended address record";
        }
        if (!why.empty()) {
            // The error names the file and the line, for example "image.hex:7: bad checksum".
            error = path + ":" + std::to_string(number) + ": " + why;
            ok = false;
        }
    }
    std::fclose(file);
    return ok;
}

bool HEX_IMAGE::write(const std::string &path, uint32_t base, const std::vector<uint8_t> &data,
                      std::string &error) {
    static constexpr size_t RECORD_BYTES = 16;
    if (base % RECORD_BYTES != 0) {
        error = "the image must start on a 16-byte boundary";
        return false;
    }
    std::string out;
    // No address shifted right by 16 can equal 0xFFFFFFFF, so the first record is always preceded
    // by an extended address record.
    uint32_t upper = 0xFFFFFFFF;
    for (size_t at = 0; at < data.size(); at += RECORD_BYTES) {
        uint32_t address = base + static_cast<uint32_t>(at);
        if ((address >> 16) != upper) {
            upper = address >> 16;
            const uint8_t extended[2] = {static_cast<uint8_t>(upper >> 8),
                                         static_cast<uint8_t>(upper)};
            put_record(out, 4, 0, extended, 2);
        }
        // A record never crosses a 64 KiB boundary because base is 16-byte aligned.
        size_t length = std::min(RECORD_BYTES, data.size() - at);
        // Only the low 16 bits of the address go into the record; the extended record above
        // carries the rest.
        put_record(out, 0, static_cast<uint16_t>(address), data.data() + at, length);
    }
    put_record(out, 1, 0, nullptr, 0);
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // The write counts only if fwrite wrote every byte and fclose also succeeded.
    bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
