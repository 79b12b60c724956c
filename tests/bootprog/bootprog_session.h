// A simulated LPC2000 part on a pseudo-terminal and bootprog calls against it, with callbacks
// that record everything the library reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/simulator_process.h"

struct BOOTPROG_MESSAGE {
    int level = 0;
    std::string text;
};

struct BOOTPROG_CALL {
    int result = -1;
    std::vector<BOOTPROG_MESSAGE> messages;
    std::vector<int> exit_codes;
    int64_t bytes = 0;       // the sum the block callback reported
    int polls = 0;           // poll callbacks
    int polls_after_sync = 0; // poll callbacks after the part was identified
    int polls_allowed = -1;  // the poll callback answers 0 once this many were made; -1 = never

    bool said(const std::string &text) const;
    bool said(int level, const std::string &text) const;
    std::string transcript() const;
};

class BOOTPROG_SESSION : public testing::Test {
protected:
    static constexpr const char *PART = "LPC2138";

    SIMULATOR_PROCESS simulator;
    std::string dump_path;

    // Starts the part in its boot loader without pacing, dumping its flash at the end; extra
    // options follow.
    void start_part(const std::vector<std::string> &options = {});

    // bootprog <pty> <speed> <command> [file [address [text]]]
    BOOTPROG_CALL run(const std::string &command, const std::vector<std::string> &rest = {},
                      int polls_allowed = -1);
    // Arguments 1 onward as given.
    static BOOTPROG_CALL call(const std::vector<std::string> &arguments, int polls_allowed = -1);

    // A firmware image of the given size carrying "KVXFW:<version>", as a HEX file at 0.
    std::string make_image(const std::string &name, const std::string &version, uint32_t size = 8192);
    // The raw bytes the HEX file describes from address 0 (what the simulator writes).
    std::vector<uint8_t> image_bytes(const std::string &version, uint32_t size = 8192);

    // The user flash after the simulator has ended.
    std::vector<uint8_t> final_flash();
};

// The little-endian word at the offset.
uint32_t word_at(const std::vector<uint8_t> &bytes, size_t offset);
