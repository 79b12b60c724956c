/*
 * Starts the bootloader simulator for serflash tests, runs serflash against it and builds the
 * messages and input files the tests compare with. start_bootloader adds boot-mode options in
 * front of the caller's and hands them to start_simulator, which adds the pty and dump-file
 * options and asserts that the simulator came up. run needs a started simulator because it passes
 * the simulator's path as the port. final_flash stops the simulator and then reads the dump file
 * it left. summary and identified assemble expected message lines, and write_hex_file and
 * image_pattern produce test images.
 */
#include "tests/serflash/session_fixture.h"

#include <cstdio>
#include <fstream>

void SERFLASH_SESSION::start_simulator(const std::vector<std::string> &options)
{
    // dump_path is kept on the fixture so final_flash reads the same file; temp_path creates the
    // simulator's temporary folder on first use.
    dump_path = simulator.temp_path("flash.bin");
    std::vector<std::string> arguments = {"--pty", simulator.temp_path("dev"), "--dump", dump_path};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // A failing ASSERT only returns from this helper, so the calling test carries on after a
    // failed start.
    ASSERT_TRUE(simulator.start(arguments)) << simulator.last_error();
}

void SERFLASH_SESSION::start_bootloader(const std::vector<std::string> &options)
{
    // Caller options come after these defaults; "--baud 0" is the unpaced mode the header
    // describes.
    std::vector<std::string> arguments = {"--mode", "boot", "--baud", "0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    start_simulator(arguments);
}

SERFLASH_CALL SERFLASH_SESSION::run(const std::string &command, const std::vector<std::string> &rest,
                                    const std::string &speed)
{
    // serflash takes the port first, then the speed and command, then the optional file, run
    // address and text.
    std::vector<std::string> arguments = {simulator.path(), speed, command};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return call_serflash(arguments);
}

std::vector<uint8_t> SERFLASH_SESSION::final_flash()
{
    // stop reports true only when the simulator exited with status 0, so an unclean end fails the
    // test here.
    EXPECT_TRUE(simulator.stop());
    return SIMULATOR_PROCESS::read_dump(dump_path);
}

std::vector<SERFLASH_MESSAGE> SERFLASH_SESSION::summary(const std::string &file,
                                                        const std::vector<std::string> &bank_and_tail,
                                                        const std::string &speed) const
{
    // The file line is split into the name and "(TIME)\n" because the capture replaces the file
    // time with that marker; the bank lines and the closing empty line come from the caller.
    std::vector<SERFLASH_MESSAGE> lines = {info_line("\n"), info_line("   File: " + file + " "), info_line("(TIME)\n"),
                                           info_line("   Port: " + simulator.path() + "\n"),
                                           info_line("   Baud: " + speed + "\n")};
    for (const std::string &line : bank_and_tail)
        lines.push_back(info_line(line));
    return lines;
}

std::vector<SERFLASH_MESSAGE> SERFLASH_SESSION::identified(const std::string &id_text) const
{
    // id_text is used as given, for example "0x450".
    return {info_line("Synchronizing with device at " + simulator.path() + "...\n"),
            info_line("STM32 UART bootloader version = 3.1\r\n"), info_line("STM32 device ID = " + id_text + "\r\n")};
}

// first is taken by value, so it can be extended and returned without touching the caller's
// vector.
std::vector<SERFLASH_MESSAGE> operator+(std::vector<SERFLASH_MESSAGE> first, const std::vector<SERFLASH_MESSAGE> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

void write_hex_file(const std::string &path, uint32_t address, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path);
    char line[64];
    // at >> 16 is at most 0xFFFF, so this start value forces an extended linear address record
    // before the first data record.
    uint32_t upper = 0xFFFFFFFF;
    for (size_t offset = 0; offset < bytes.size(); offset += 16) {
        const uint32_t at = address + static_cast<uint32_t>(offset);
        if (at >> 16 != upper) {
            upper = at >> 16;
            // The type-4 checksum covers the count 2, the type 4 and the two bytes of the upper
            // address; for upper 0x0800 the sum is 14 and the record is ":020000040800F2".
            const unsigned sum = 2 + 4 + (upper >> 8) + (upper & 0xFF);
            std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, (0x100 - (sum & 0xFF)) & 0xFF);
            out << line;
        }
        // The last record may be short: 1000 bytes give 62 full records and one of 8.
        const size_t count = std::min<size_t>(16, bytes.size() - offset);
        unsigned sum = static_cast<unsigned>(count) + ((at >> 8) & 0xFF) + (at & 0xFF);
        // Only the low 16 address bits go into a data record; the upper half comes from the
        // preceding type-4 record.
        std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(count), at & 0xFFFF);
        out << line;
        for (size_t index = 0; index < count; ++index) {
            std::snprintf(line, sizeof line, "%02X", bytes[offset + index]);
            out << line;
            sum += bytes[offset + index];
        }
        // Two's complement of the low byte, so all record bytes plus the checksum add up to 0
        // modulo 256.
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out << line;
    }
    // End-of-file record.
    out << ":00000001FF\n";
}

std::vector<uint8_t> image_pattern(size_t count, unsigned seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<uint8_t>(index * 7 + seed);
    return bytes;
}
