// A bootloader simulator on a pseudo-terminal and serflash calls against it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/serflash/serflash_messages.h"
#include "tests/support/simulator_process.h"

class SERFLASH_SESSION : public testing::Test {
protected:
    SIMULATOR_PROCESS simulator;
    std::string dump_path;

    // Starts the simulator as a bootloader without pacing, dumping its flash at the end; extra
    // options follow.
    void start_bootloader(const std::vector<std::string> &options = {});
    void start_simulator(const std::vector<std::string> &options);

    // serflash <pty> <speed> <command> [file [address [text]]]
    SERFLASH_CALL run(const std::string &command, const std::vector<std::string> &rest = {},
                      const std::string &speed = "115200");

    // The flash after the simulator has ended.
    std::vector<uint8_t> final_flash();

    // The summary lines from the empty first line through the closing empty line.
    std::vector<SERFLASH_MESSAGE> summary(const std::string &file, const std::vector<std::string> &bank_and_tail,
                                          const std::string &speed = "115200") const;
    // Synchronisation, version and ID lines.
    std::vector<SERFLASH_MESSAGE> identified(const std::string &id_text) const;
};

std::vector<SERFLASH_MESSAGE> operator+(std::vector<SERFLASH_MESSAGE> first, const std::vector<SERFLASH_MESSAGE> &second);

// Writes an Intel HEX file of the bytes at the address (16 data bytes a record).
void write_hex_file(const std::string &path, uint32_t address, const std::vector<uint8_t> &bytes);

// The byte pattern of the test images: (index * 7 + seed) & 0xFF.
std::vector<uint8_t> image_pattern(size_t count, unsigned seed);
