/*
 * Turns the argument vector into CALL_ARGUMENTS in a fixed order. The order is: port, speed text,
 * command text, then options, start address, command word, and argument count. The first failure
 * stops the parse after its message. Options are read from the command text before the word is
 * matched. So an unknown option is reported before an unknown command, and options are matched
 * after upper-casing. The speed is only copied here; checked_speed turns it into a number later.
 */
#include "serflash/call_arguments.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace serflash {

static constexpr int SUPPORTED_SPEEDS[] = {9600, 14400, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

void emit_usage_line()
{
    call_context().message(SERFLASH_MSG_ERROR,
                           "Format: serflash <COMXX> <COMSPEED> <COMMAND[,NOPAUSE][,MASSERASE]> "
                           "[<File_name.hex[,section]> <hex address to run>] <cmd to send>\n");
}

void report_too_long(int index, const char *text, int limit)
{
    call_context().message(SERFLASH_MSG_ERROR, "Argument %d '%s' is too long (at most %d characters)\n", index, text,
                           limit);
    emit_usage_line();
}

// Copies text into a field of the given size; false (after the usage error) when it does not fit.
static bool copy_field(char *field, int size, int index, const char *text)
{
    // The text must leave room for the terminating zero: a 32-byte field takes at most 31
    // characters.
    if (std::strlen(text) >= static_cast<size_t>(size)) {
        report_too_long(index, text, size - 1);
        return false;
    }
    std::snprintf(field, static_cast<size_t>(size), "%s", text);
    return true;
}

static bool copy_port_name(CALL_ARGUMENTS &arguments, const char *name)
{
    // "ttyUSB0" opens /dev/ttyUSB0. A name containing '/' is kept as given, so the limit drops by
    // the prefix: 259 - 5 = 254 characters for a bare name.
    const char *prefix = std::strchr(name, '/') != nullptr ? "" : "/dev/";
    const int limit = DEVICE_PATH_SIZE - 1 - static_cast<int>(std::strlen(prefix));
    if (std::strlen(name) > static_cast<size_t>(limit)) {
        report_too_long(1, name, limit);
        return false;
    }
    std::snprintf(arguments.port_name, sizeof arguments.port_name, "%s", name);
    std::snprintf(arguments.device_path, sizeof arguments.device_path, "%s%s", prefix, name);
    return true;
}

static bool apply_options(CALL_ARGUMENTS &arguments)
{
    // Cuts the command word at the first comma, leaving the word alone for find_command.
    char *comma = std::strchr(arguments.command_text, ',');
    if (comma == nullptr)
        return true;
    *comma = 0;
    char *save = nullptr;
    for (char *piece = strtok_r(comma + 1, ",", &save); piece != nullptr; piece = strtok_r(nullptr, ",", &save)) {
        if (std::strcmp(piece, "NOPAUSE") == 0) {
            arguments.nopause = true;
        } else if (std::strcmp(piece, "MASSERASE") == 0) {
            arguments.masserase = true;
        } else if (std::strcmp(piece, "RESUME") == 0) {
            arguments.resume = true;
        } else if (std::strncmp(piece, "ENTER=", 6) == 0 || std::strncmp(piece, "EXIT=", 5) == 0) {
            // Tells ENTER= from EXIT= by the second letter, 'N' against 'X'.
            const bool enter = piece[1] == 'N';
            LINE_SEQUENCE &sequence = enter ? arguments.enter_lines : arguments.exit_lines;
            // The sequence text after '=' was upper-cased along with the command.
            if (!sequence.parse(std::strchr(piece, '=') + 1)) {
                call_context().message(SERFLASH_MSG_ERROR, "Invalid DTR/RTS sequence '%s'\n", piece);
                return false;
            }
        } else {
            call_context().message(SERFLASH_MSG_ERROR, "Unknown command option '%s'\n", piece);
            return false;
        }
    }
    return true;
}

static bool parse_start_address(const char *text, uint32_t &address)
{
    unsigned int value = 0;
    // Tries "0x%X" first. "08000000" fails at 'x' there, then "%X" reads it as 0x08000000. Note
    // that FFFFFFFF equals NO_START_ADDRESS, so it means no jump.
    if (std::sscanf(text, "0x%X", &value) != 1 && std::sscanf(text, "%X", &value) != 1) {
        call_context().message(SERFLASH_MSG_ERROR, "'%s' not a valid hexadecimal address\n", text);
        return false;
    }
    address = value;
    return true;
}

static bool find_command(CALL_ARGUMENTS &arguments)
{
    static constexpr struct {
        const char *word;
        COMMAND command;
    } COMMANDS[] = {{"WRITE", COMMAND::WRITE},
                    {"READ", COMMAND::READ},
                    {"WRITEREAD", COMMAND::WRITEREAD},
                    {"ERASE", COMMAND::ERASE},
                    {"SEND", COMMAND::SEND},
                    {"DUMP", COMMAND::DUMP}};
    for (const auto &entry : COMMANDS) {
        if (std::strcmp(arguments.command_text, entry.word) == 0) {
            arguments.command = entry.command;
            return true;
        }
    }
    call_context().message(SERFLASH_MSG_ERROR, "Invalid command\n");
    return false;
}

// The commands that need argument 4 and its message when it is missing.
static bool check_argument_count(int argc, const CALL_ARGUMENTS &arguments)
{
    // With four arguments only ERASE passes. SEND and DUMP get their own message, and the rest
    // share the WRITE/READ/WRITEREAD one.
    if (argc > 4)
        return true;
    if (arguments.command == COMMAND::SEND || arguments.command == COMMAND::DUMP) {
        call_context().message(SERFLASH_MSG_ERROR, "Wrong number of input arguments for %s command\n",
                               arguments.command_text);
    } else if (arguments.command != COMMAND::ERASE) {
        call_context().message(SERFLASH_MSG_ERROR,
                               "Wrong number of input arguments for WRITE/READ/WRITEREAD command\n");
    } else {
        return true;
    }
    emit_usage_line();
    return false;
}

// A missing entry of the vector (a null pointer where argc promised a string) reads as empty.
static const char *argument_text(int argc, const char *const argv[], int index)
{
    if (argv == nullptr || index >= argc || argv[index] == nullptr)
        return "";
    return argv[index];
}

OUTCOME parse_call_arguments(int argc, const char *const argv[], CALL_ARGUMENTS &arguments)
{
    const auto text = [&](int index) { return argument_text(argc, argv, index); };
    // Three arguments are needed even for ERASE; argc == 1 means nothing was given at all.
    if (argc < 4) {
        call_context().message(SERFLASH_MSG_ERROR,
                               argc == 1 ? "No input argument supplied\n" : "Wrong number of input arguments\n");
        emit_usage_line();
        return OUTCOME::ABORTED;
    }
    if (!copy_port_name(arguments, text(1)) || !copy_field(arguments.speed_text, SPEED_TEXT_SIZE, 2, text(2)) ||
        !copy_field(arguments.command_text, COMMAND_TEXT_SIZE, 3, text(3)))
        return OUTCOME::ABORTED;
    // Upper-casing runs before options and command are matched, so "write,nopause" is accepted.
    for (char *c = arguments.command_text; *c != 0; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (!apply_options(arguments))
        return OUTCOME::ABORTED;
    // The start address is optional argument 5 and is only parsed when a sixth slot exists.
    if (argc >= 6 && !parse_start_address(text(5), arguments.start_address))
        return OUTCOME::ABORTED;
    if (!find_command(arguments) || !check_argument_count(argc, arguments))
        return OUTCOME::ABORTED;
    arguments.read_only = arguments.command == COMMAND::READ;
    if (argc > 4)
        arguments.file_argument = text(4);
    // The text to send before synchronising sits at index 6, after the file and address.
    if (argc > 6)
        arguments.pre_sync_text = text(6);
    return OUTCOME::FINISHED;
}

int checked_speed(const CALL_ARGUMENTS &arguments)
{
    // atoi stops at the first non-digit, so "115200baud" passes as 115200, and text with no
    // leading number becomes 0 and is rejected.
    const int speed = std::atoi(arguments.speed_text);
    for (int supported : SUPPORTED_SPEEDS)
        if (speed == supported)
            return speed;
    call_context().message(SERFLASH_MSG_ERROR, "Wrong COM port speed....\n");
    call_context().message(SERFLASH_MSG_ERROR,
                           "Supported speeds: 9600, 14400, 19200, 38400, 57600, 115200, 230400, 460800, 921600\n");
    return 0;
}

} // namespace serflash
