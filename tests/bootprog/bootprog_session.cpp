/*
 * Drives the bootprog library in the test process against a simulated part on a pseudo-terminal,
 * and records what the library reports into a BOOTPROG_CALL through four callbacks. A test calls
 * start_part first, which launches the simulator and fixes dump_path. run and call then build a
 * null-terminated argv and pass the BOOTPROG_CALL as the user pointer, so each callback casts it
 * back and appends to it. make_image and image_bytes build reference images with separate
 * simulator runs, and final_flash stops the simulator before reading its flash dump.
 */
#include "tests/bootprog/bootprog_session.h"

#include <fstream>
#include <iterator>

#include "bootprog/bootprog.h"

namespace {

// Text the library reports once the part has answered; record_poll uses it to tell polls made
// before identification from polls made after.
constexpr const char *PART_IDENTIFIED = "Part: ";

int record_message(void *user, int level, const char *text)
{
    // Keeps each message with its level, in arrival order, for said and transcript; the callback
    // answers 1 for every message.
    static_cast<BOOTPROG_CALL *>(user)->messages.push_back({level, text});
    return 1;
}

void record_exit(void *user, int code)
{
    static_cast<BOOTPROG_CALL *>(user)->exit_codes.push_back(code);
}

void record_block(void *user, int value)
{
    // Adds each reported value to a running total, so two reports of 4096 give 8192.
    static_cast<BOOTPROG_CALL *>(user)->bytes += value;
}

int record_poll(void *user, int)
{
    auto &call = *static_cast<BOOTPROG_CALL *>(user);
    ++call.polls;
    // said scans every recorded message on each poll, so once the part line is in the list, each
    // later poll is counted here.
    if (call.said(PART_IDENTIFIED))
        ++call.polls_after_sync;
    // Answers 1 while there is no limit or fewer polls than allowed have been made. With
    // polls_allowed 3, polls 1 and 2 answer 1 and poll 3 answers 0, so a caller that stops then
    // sees polls == 3.
    return call.polls_allowed < 0 || call.polls < call.polls_allowed ? 1 : 0;
}

} // namespace

bool BOOTPROG_CALL::said(const std::string &text) const
{
    // Substring match, so a test can look for part of a line.
    for (const BOOTPROG_MESSAGE &message : messages)
        if (message.text.find(text) != std::string::npos)
            return true;
    return false;
}

bool BOOTPROG_CALL::said(int level, const std::string &text) const
{
    for (const BOOTPROG_MESSAGE &message : messages)
        if (message.level == level && message.text.find(text) != std::string::npos)
            return true;
    return false;
}

std::string BOOTPROG_CALL::transcript() const
{
    std::string text;
    for (const BOOTPROG_MESSAGE &message : messages)
        text += std::to_string(message.level) + ": " + message.text + (message.text.empty() || message.text.back() != '\n' ? "\n" : "");
    return text;
}

void BOOTPROG_SESSION::start_part(const std::vector<std::string> &options)
{
    // Kept so final_flash can read the dump after the simulator ends.
    dump_path = simulator.temp_path("flash.bin");
    // The part starts in boot mode with baud 0 and dumps its flash to dump_path. Options appended
    // after these add behaviour such as --silent-at.
    std::vector<std::string> arguments = {"--pty", simulator.temp_path("dev"), "--dump", dump_path, "--lpc", PART,
                                          "--mode", "boot", "--baud", "0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // ASSERT_TRUE returns only from this void helper; the calling test carries on unless it checks
    // for a fatal failure.
    ASSERT_TRUE(simulator.start(arguments)) << simulator.last_error();
}

BOOTPROG_CALL BOOTPROG_SESSION::call(const std::vector<std::string> &arguments, int polls_allowed)
{
    // argv[0] is the program name, so the given arguments start at index 1, as on a command line.
    std::vector<const char *> argv{"bootprog"};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    // The null entry ends argv but is not counted in argc, hence size() - 1.
    argv.push_back(nullptr);
    BOOTPROG_CALL result;
    // Set before the call, because record_poll reads it from this same object during the call.
    result.polls_allowed = polls_allowed;
    result.result = BOOTPROG_ProgramArgs(static_cast<int>(argv.size() - 1), argv.data(), &result, record_message,
                                         record_exit, record_poll, record_block, 0, 0, 0, 0, 0);
    return result;
}

BOOTPROG_CALL BOOTPROG_SESSION::run(const std::string &command, const std::vector<std::string> &rest,
                                    int polls_allowed)
{
    // Builds the argument list 'port speed command rest...', with the simulator's pty as the port
    // and 115200 as the speed.
    std::vector<std::string> arguments = {simulator.path(), "115200", command};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return call(arguments, polls_allowed);
}

std::string BOOTPROG_SESSION::make_image(const std::string &name, const std::string &version, uint32_t size)
{
    const std::string path = simulator.temp_path(name);
    // A non-zero status from the image-making run is a non-fatal failure, and the path is returned
    // either way.
    EXPECT_EQ(SIMULATOR_PROCESS::run_to_end(
                  {"--make-hex", path, "--fw-version", version, "--size", std::to_string(size), "--lpc", PART}),
              0);
    return path;
}

std::vector<uint8_t> BOOTPROG_SESSION::image_bytes(const std::string &version, uint32_t size)
{
    // The simulator loads the HEX file into a part of its own and dumps that flash raw.
    SIMULATOR_PROCESS loader;
    const std::string hex = make_image("expected_" + version + ".hex", version, size);
    const std::string raw = loader.temp_path("raw.bin");
    EXPECT_TRUE(loader.start({"--pty", loader.temp_path("dev"), "--lpc", PART, "--mode", "boot", "--load", hex,
                              "--dump", raw}))
        << loader.last_error();
    EXPECT_TRUE(loader.stop());
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Cuts the dump to the image size; an 8192-byte image read from a 500 KiB dump keeps 8192
    // bytes, and a shorter dump is left as it is.
    bytes.resize(std::min<size_t>(bytes.size(), size));
    return bytes;
}

std::vector<uint8_t> BOOTPROG_SESSION::final_flash()
{
    // The simulator is stopped before the dump file is opened.
    EXPECT_TRUE(simulator.stop());
    std::ifstream in(dump_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t word_at(const std::vector<uint8_t> &bytes, size_t offset)
{
    // Byte 0 is the least significant, so the bytes 01 02 03 04 give 0x04030201. at() throws if
    // fewer than four bytes remain from offset.
    uint32_t value = 0;
    for (size_t index = 0; index < 4; ++index)
        value |= static_cast<uint32_t>(bytes.at(offset + index)) << (8 * index);
    return value;
}
