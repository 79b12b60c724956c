/*
 * Runs the library's argument entry point with callbacks that record into a SERFLASH_CALL: every
 * message, each exit code, and a count of block callbacks. A poll callback fails the test if it is
 * ever called. narration and progress split the recorded messages by level, and PrintTo makes
 * gtest show carriage returns and newlines visibly. serflash_data builds paths into the test data
 * folder named by KORVEX_TEST_DATA.
 */
#include "tests/serflash/serflash_capture.h"

#include <gtest/gtest.h>

#include "serflash/serflash.h"

// gtest uses this overload to print messages in failures. For example, level 1 with "Done\r\n"
// prints as 1:"Done\r\n", with the escapes written out.
void PrintTo(const SERFLASH_MESSAGE &message, std::ostream *out)
{
    *out << message.level << ":\"";
    for (char c : message.text) {
        if (c == '\n')
            *out << "\\n";
        else if (c == '\r')
            *out << "\\r";
        else
            *out << c;
    }
    *out << '"';
}

static int record_message(void *user, int level, const char *text)
{
    auto *call = static_cast<SERFLASH_CALL *>(user);
    // rfind at position 0 is a prefix test. The message following a line starting with "   File: "
    // is stored as "(TIME)\n" whatever it says, so expectations do not depend on its text.
    const bool after_file_line = !call->messages.empty() && call->messages.back().text.rfind("   File: ", 0) == 0;
    call->messages.push_back({level, after_file_line ? std::string("(TIME)\n") : std::string(text)});
    return 1;
}

static void record_exit(void *user, int code)
{
    static_cast<SERFLASH_CALL *>(user)->exit_codes.push_back(code);
}

static void record_block(void *user, int value)
{
    // Every block callback must carry 255. The callbacks are counted in blocks.
    EXPECT_EQ(value, 255);
    ++static_cast<SERFLASH_CALL *>(user)->blocks;
}

// Records a test failure if called and returns 1.
static int refuse_poll(void *, int)
{
    ADD_FAILURE() << "the poll callback is never called";
    return 1;
}

SERFLASH_CALL call_serflash_raw(int argc, const char *const argv[])
{
    SERFLASH_CALL call;
    call.result = SERFLASH_ProgramArgs(argc, argv, &call, record_message, record_exit, refuse_poll, record_block);
    return call;
}

SERFLASH_CALL call_serflash(const std::vector<std::string> &arguments)
{
    // argv[0] is "serflash" and the list ends in a null. argc excludes that null, and the c_str
    // pointers stay valid while arguments lives.
    std::vector<const char *> argv{"serflash"};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    return call_serflash_raw(static_cast<int>(argv.size() - 1), argv.data());
}

std::vector<SERFLASH_MESSAGE> SERFLASH_CALL::narration() const
{
    std::vector<SERFLASH_MESSAGE> result;
    for (size_t index = 0; index < messages.size(); ++index)
        if (messages[index].level != SERFLASH_MSG_PROGRESS && !(index == 0 && messages[0].text == "\nserflash version 3.24\n"))
            result.push_back(messages[index]);
    return result;
}

std::vector<std::string> SERFLASH_CALL::progress() const
{
    std::vector<std::string> result;
    for (const SERFLASH_MESSAGE &message : messages)
        if (message.level == SERFLASH_MSG_PROGRESS)
            result.push_back(message.text);
    return result;
}

std::string serflash_data(const std::string &name)
{
    return std::string(KORVEX_TEST_DATA) + "/serflash/" + name;
}
