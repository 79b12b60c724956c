/*
 * Exercises the message ring and the log line each message describes itself with. A push stamps a
 * sequence number and a time, and the ring rejects pushes once full; a failed push prints the
 * message. pop gives a consumer record only messages that are older than that record's serial, and
 * it leaves the serial in place. Because of this, a loop can push back what it could not handle
 * without seeing it again. Merging of repeated commands, mouse id mapping, copying between queues
 * and pushes from several threads are checked as well.
 */
#include "framework/msg_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "window/osw_messages.h"

using BV::MSG_QUEUE;

TEST(MsgQueue, HoldsOneLessThanItsCapacityAndReportsTheRejectedMessage)
{
    // A ring of 32 accepts 31 messages, and the 32nd push is refused.
    MSG_QUEUE queue(32);
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(queue.push_char('a' + i % 26, false, false, false)) << i;
    EXPECT_EQ(queue.count(), 31);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(queue.push_char('Z', false, true, false));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(queue.count(), 31);
    // A record that was never queued carries sequence 0.
    EXPECT_EQ(printed.rfind("push() failed: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" (00000000): MSG_CHAR (0x5A, 'Z'): shift=0, alt=0, ctrl=1, user=0\n"), std::string::npos)
        << printed;
}

TEST(MsgQueue, CountWrapsAroundTheRing)
{
    // Ten pushes and pops over four slots carry the read and write positions past the ring's end
    // several times, and count must stay right across each wrap.
    MSG_QUEUE queue(4);
    MSG consumer;
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(queue.push_vk(0x21, false, false, false));
        EXPECT_TRUE(queue.push_vk(0x22, false, false, false));
        EXPECT_EQ(queue.count(), 2);
        // Made after both pushes, this record's serial is newer than theirs, so pop hands them
        // over.
        MSG record;
        EXPECT_TRUE(queue.pop(record));
        EXPECT_EQ(queue.count(), 1);
        EXPECT_TRUE(queue.pop(record));
        EXPECT_EQ(queue.count(), 0);
    }
}

TEST(MsgQueue, MergesRepeatedCommandsOnlyWhenAsked)
{
    MSG_QUEUE queue;
    // The second argument asks for merging: an equal message already queued, with the same kind,
    // command and user value, has its repeat raised instead of a new entry being added.
    EXPECT_TRUE(queue.push_app_cmd(0, true, nullptr, 7));
    EXPECT_TRUE(queue.push_app_cmd(0, true, nullptr, 7));
    EXPECT_EQ(queue.count(), 1);
    EXPECT_TRUE(queue.push_app_cmd(0, true, nullptr, 8));  // another user value is another message
    EXPECT_TRUE(queue.push_sys_cmd(0, true, nullptr, 7));  // and so is another kind
    EXPECT_EQ(queue.count(), 3);
    MSG record;
    ASSERT_TRUE(queue.pop(record));
    EXPECT_TRUE(record.is_app_cmd(0));
    EXPECT_EQ(record.repeat, 2);  // pushed with 1, merged once

    // Without the merge flag, identical pushes stay separate entries.
    MSG_QUEUE plain;
    EXPECT_TRUE(plain.push_app_cmd(0, false, nullptr, 7));
    EXPECT_TRUE(plain.push_app_cmd(0, false, nullptr, 7));
    EXPECT_EQ(plain.count(), 2);
}

TEST(MsgQueue, PopTakesOnlyMessagesMadeBeforeTheConsumerStarted)
{
    MSG_QUEUE queue;
    queue.push_char('a', false, false, false);
    MSG consumer;  // a dispatch loop starts here
    queue.push_char('b', false, false, false);

    // pop fills the record with the message but keeps the record's own serial, so the same record
    // keeps acting as the loop's cut-off.
    int64_t own_serial = consumer.serial;
    ASSERT_TRUE(queue.pop(consumer));
    EXPECT_TRUE(consumer.is_char('a'));
    EXPECT_EQ(consumer.serial, own_serial);
    EXPECT_FALSE(queue.pop(consumer));  // 'b' was made after the loop started
    EXPECT_EQ(queue.count(), 1);

    // A record made now has a serial newer than 'b', so it gets it.
    MSG later;
    ASSERT_TRUE(queue.pop(later));
    EXPECT_TRUE(later.is_char('b'));
}

TEST(MsgQueue, ARejectedMessagePushedBackWaitsForTheNextConsumer)
{
    MSG_QUEUE queue;
    queue.push_char('a', false, false, false);
    queue.push_char('b', false, false, false);

    MSG first_loop;
    std::vector<int> seen;
    // The pushed-back 'a' carries this loop's own serial, so this loop does not take it again and
    // ends after 'b' instead of cycling on it.
    while (queue.pop(first_loop)) {
        seen.push_back(first_loop.key);
        if (first_loop.key == 'a')
            queue.push(first_loop);  // not handled: back into the queue with this loop's serial
    }
    EXPECT_EQ(seen, (std::vector<int>{'a', 'b'}));

    MSG second_loop;
    ASSERT_TRUE(second_loop.serial > first_loop.serial);
    ASSERT_TRUE(queue.pop(second_loop));
    EXPECT_TRUE(second_loop.is_char('a'));
    EXPECT_FALSE(queue.pop(second_loop));
}

TEST(MsgQueue, QueuingStampsSequenceAndTime)
{
    MSG_QUEUE queue;
    // Pushing the same record twice gives two entries. Each gets its own sequence above the
    // record's serial, in push order.
    MSG record(MSG_APP_CMD);
    record.cmd = 4;
    ASSERT_TRUE(queue.push(record));
    ASSERT_TRUE(queue.push(record));
    MSG first;
    ASSERT_TRUE(queue.pop(first));
    MSG second;
    ASSERT_TRUE(queue.pop(second));
    EXPECT_GT(first.sequence, record.serial);
    EXPECT_GT(second.sequence, first.sequence);
    EXPECT_GT(first.time_us, 11644473600LL * 1'000'000);  // after 1970, in microseconds since 1601
}

TEST(MsgQueue, MouseMessagesMapFromThePlatformIds)
{
    struct CASE {
        uint32_t platform;
        int32_t kind;
    };
    const CASE cases[] = {
        {OSW::WM_LBUTTONDOWN, MSG_L_CLICK}, {OSW::WM_LBUTTONUP, MSG_L_RELEASE}, {OSW::WM_RBUTTONDOWN, MSG_R_CLICK},
        {OSW::WM_RBUTTONUP, MSG_R_RELEASE}, {OSW::WM_MBUTTONDOWN, MSG_M_CLICK}, {OSW::WM_MBUTTONUP, MSG_M_RELEASE},
        {OSW::WM_MOUSEWHEEL, MSG_WHEEL},
    };
    for (const CASE &c : cases) {
        MSG_QUEUE queue;
        // The user value survives only for the wheel; clicks and releases carry 0.
        ASSERT_TRUE(queue.push_mouse(c.platform, 10, -20, true, false, true, 120));
        MSG record;
        ASSERT_TRUE(queue.pop(record));
        EXPECT_EQ(record.kind, c.kind);
        EXPECT_TRUE(record.is_mouse());
        EXPECT_EQ(record.x, 10);
        EXPECT_EQ(record.y, -20);
        EXPECT_EQ(record.alt, 1);
        EXPECT_EQ(record.shift, 1);
        EXPECT_EQ(record.user, c.kind == MSG_WHEEL ? 120 : 0);
    }
    MSG_QUEUE queue;
    // A mouse move has no kind among these, so the push is refused and nothing is queued.
    EXPECT_FALSE(queue.push_mouse(OSW::WM_MOUSEMOVE, 1, 1, false, false, false, 0));
    EXPECT_EQ(queue.count(), 0);
}

TEST(MsgQueue, CopyToStopsAtTheFirstRejectedMessage)
{
    // copy_to pushes the queued messages into the target and leaves the source as it was.
    MSG_QUEUE source(8);
    for (int i = 0; i < 5; ++i)
        source.push_char('0' + i, false, false, false);
    MSG_QUEUE roomy;
    EXPECT_TRUE(source.copy_to(roomy));
    EXPECT_EQ(roomy.count(), 5);
    EXPECT_EQ(source.count(), 5);

    // A ring of four holds '0' to '2'. The push of '3' fails, its line is printed and copying
    // stops there.
    MSG_QUEUE small(4);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(source.copy_to(small));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(small.count(), 3);
    EXPECT_NE(printed.find("MSG_CHAR (0x33, '3')"), std::string::npos) << printed;
}

TEST(MsgQueue, PushesFromManyThreadsAreAllCounted)
{
    // Four threads push 200 messages each, 800 in all, which fits below the capacity of 1024.
    MSG_QUEUE queue(1024);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&queue] {
            for (int i = 0; i < 200; ++i)
                queue.push_app_cmd(i, false, nullptr, 0);
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(queue.count(), 800);
    // Made after the joins, this consumer is newer than all 800 messages. Their sequences must
    // come out strictly rising, so no two pushes share a number.
    MSG consumer;
    int64_t last_sequence = 0;
    while (queue.pop(consumer)) {
        EXPECT_GT(consumer.sequence, last_sequence);
        last_sequence = consumer.sequence;
    }
}

TEST(MsgDescribe, EveryKindHasItsLogLine)
{
    struct CASE {
        int32_t kind;
        const char *expected;
    };
    // Each line is the time, then the sequence as eight digits in brackets, then the kind's own
    // fields. Commands show user in hex and the others in decimal, and kind 12 is past the known
    // kinds.
    const CASE cases[] = {
        {MSG_NONE, " (00000042): *** NONE ***\n"},
        {MSG_APP_CMD, " (00000042): MSG_APP_CMD: cmd=3, user_ptr=(nil), user=0xFFFFFFFF\n"},
        {MSG_SYS_CMD, " (00000042): MSG_SYS_CMD: cmd=3, user_ptr=(nil), user=0xFFFFFFFF\n"},
        {MSG_L_CLICK, " (00000042): MSG_L_CLICK     12,  -3: shift=1, alt=0, ctrl=1\n"},
        {MSG_L_RELEASE, " (00000042): MSG_L_RELEASE   12,  -3: shift=1, alt=0, ctrl=1\n"},
        {MSG_M_CLICK, " (00000042): MSG_M_CLICK     12,  -3: shift=1, alt=0, ctrl=1\n"},
        {MSG_M_RELEASE, " (00000042): MSG_M_RELEASE   12,  -3: shift=1, alt=0, ctrl=1\n"},
        {MSG_R_CLICK, " (00000042): MSG_R_CLICK     12,  -3: shift=1, alt=0, ctrl=1\n"},
        {MSG_R_RELEASE, " (00000042): MSG_R_RELEASE   12,  -3: shift=1, alt=0, ctrl=1\n"},
        {MSG_WHEEL, " (00000042): MSG_WHEEL       12,  -3: shift=1, alt=0, ctrl=1, user=-1\n"},
        {MSG_CHAR, " (00000042): MSG_CHAR (0x41, 'A'): shift=1, alt=0, ctrl=1, user=-1\n"},
        {MSG_VK, " (00000042): MSG_VK (0x41, 'A'): shift=1, alt=0, ctrl=1\n"},
        {12, " (00000042): *** INVALID ***\n"},
    };
    for (const CASE &c : cases) {
        MSG record(c.kind);
        record.sequence = 42;
        record.time_us = 13'000'000'000'000'000LL;
        record.cmd = 3;
        record.user = -1;
        record.x = 12;
        record.y = -3;
        record.key = 'A';
        record.shift = 1;
        record.ctrl = 1;
        char line[512];
        std::string text = record.describe(line, sizeof line);
        // Only the text from " (" on is compared; the time before it must merely be there.
        size_t cut = text.find(" (");
        ASSERT_NE(cut, std::string::npos) << text;
        EXPECT_GT(cut, 0u) << "the time comes first: " << text;
        EXPECT_EQ(text.substr(cut), c.expected);
    }
}

TEST(MsgDescribe, UnprintableKeysDoNotBreakTheLine)
{
    // Key 0 is printed as '.' inside the quotes, so the line stays one readable line.
    MSG record(MSG_CHAR);
    record.key = 0;
    char line[512];
    std::string text = record.describe(line, sizeof line);
    EXPECT_NE(text.find("MSG_CHAR (0x00, '.'): shift=0, alt=0, ctrl=0, user=0\n"), std::string::npos) << text;
}
