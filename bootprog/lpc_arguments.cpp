/*
 * Takes bootprog's additions out of the argument vector and hands the rest to serflash's parser:
 * "-check" only when it is the first argument after argument 0, and every XTAL= option of the
 * command word, whose value must be decimal kHz from 10 to 25000. The rewritten vector points into
 * a local string, so it is used only before parse returns.
 */
#include "bootprog/lpc_arguments.h"

#include "bootprog/bootprog.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace bootprog {

namespace {

constexpr const char *CHECK_ARGUMENT = "-check";
constexpr const char *CRYSTAL_OPTION = "XTAL=";
constexpr uint32_t MIN_CRYSTAL_KHZ = 10;
constexpr uint32_t MAX_CRYSTAL_KHZ = 25000;
constexpr int COMMAND_INDEX = 3;

bool parse_crystal(const char *text, uint32_t &khz)
{
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != 0 || value < MIN_CRYSTAL_KHZ || value > MAX_CRYSTAL_KHZ) {
        serflash::call_context().message(BOOTPROG_MSG_ERROR, "Crystal frequency '%s' is not %u to %u kHz\n", text,
                                         MIN_CRYSTAL_KHZ, MAX_CRYSTAL_KHZ);
        return false;
    }
    khz = static_cast<uint32_t>(value);
    return true;
}

// The command word with its XTAL option removed (any letter case, anywhere among the options).
bool remove_crystal_option(const char *command, std::string &rest, uint32_t &khz)
{
    std::string text = command;
    size_t start = 0;
    // start may equal the size when the text ends in a comma, which yields an empty last piece.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        // start > 0 leaves the first piece, the command itself, untouched.
        if (start > 0 && strncasecmp(piece.c_str(), CRYSTAL_OPTION, std::strlen(CRYSTAL_OPTION)) == 0) {
            if (!parse_crystal(piece.c_str() + std::strlen(CRYSTAL_OPTION), khz))
                return false;
            // Erasing from start - 1 removes the piece with its leading comma, and start stays
            // put, so the next piece is examined at the same place; "PROG,XTAL=14746,NOPAUSE"
            // becomes "PROG,NOPAUSE", and with several XTAL options the last one wins.
            text.erase(start - 1, end - start + 1);
            continue;
        }
        start = end + 1;
    }
    rest = text;
    return true;
}

} // namespace

serflash::OUTCOME LPC_ARGUMENTS::parse(int argc, const char *const argv[])
{
    std::vector<const char *> vector;
    // A null argv gives an empty vector, and null entries become empty strings, so serflash's
    // parser never sees a null pointer.
    for (int index = 0; argv != nullptr && index < argc; ++index)
        vector.push_back(argv[index] != nullptr ? argv[index] : "");
    if (vector.size() > 1 && std::strcmp(vector[1], CHECK_ARGUMENT) == 0) {
        check_only = true;
        // Removing "-check" moves the command word back to COMMAND_INDEX, where serflash's grammar
        // expects it.
        vector.erase(vector.begin() + 1);
    }
    std::string command;
    if (vector.size() > COMMAND_INDEX) {
        if (!remove_crystal_option(vector[COMMAND_INDEX], command, crystal_khz))
            return serflash::OUTCOME::ABORTED;
        vector[COMMAND_INDEX] = command.c_str();
    }
    return serflash::parse_call_arguments(static_cast<int>(vector.size()), vector.data(), call);
}

} // namespace bootprog
