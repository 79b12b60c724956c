#include "util/hashlist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ITEM : HASH_ENTRY {
    int payload = 0;
};

TEST(HashName, UsesTheFirstTwoCharactersInAnyCase)
{
    EXPECT_EQ(hash_name(""), 0u);
    EXPECT_EQ(hash_name("a"), static_cast<uint32_t>('A') % 31);
    EXPECT_EQ(hash_name("ip"), static_cast<uint32_t>('I' ^ 'P') % 31);
    EXPECT_EQ(hash_name("IP"), hash_name("iP"));
    EXPECT_EQ(hash_name("IPx"), hash_name("ip"));
    // Bytes above 127 are taken unsigned.
    EXPECT_EQ(hash_name("\xE9\xE8"), static_cast<uint32_t>(0xE9 ^ 0xE8) % 31);
}

TEST(HashList, FindsNamesWithoutRegardToCaseAndPrefersTheNewest)
{
    HASHLIST<ITEM> table;
    table.insert("IP")->payload = 1;
    EXPECT_EQ(table.find("ip")->payload, 1);
    EXPECT_EQ(table.find("Ip")->payload, 1);
    table.insert("iP")->payload = 2;
    EXPECT_EQ(table.find("IP")->payload, 2);
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.find("I"), nullptr);
    EXPECT_EQ(table.find("IPX"), nullptr);
    ITEM *empty = table.insert("");
    EXPECT_EQ(empty->bucket(), 0u);
    EXPECT_EQ(table.find(""), empty);
}

TEST(HashList, KeepsInsertionOrderAcrossBucketsAndPositionalAccess)
{
    HASHLIST<ITEM> table;
    const char *names[] = {"zeta", "alpha", "ab", "ba", "mid", "x"};
    for (const char *name : names)
        table.insert(name);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < table.count(); ++i)
            EXPECT_STREQ(table.at(i)->name(), names[i]);
    EXPECT_STREQ(table.at(3)->name(), "ba");  // out of cursor order
    EXPECT_STREQ(table.at(1)->name(), "alpha");
    EXPECT_EQ(table.at(-1), nullptr);
    EXPECT_EQ(table.at(6), nullptr);
}

TEST(HashList, RemovedEntriesAreRecycledNewestFirst)
{
    HASHLIST<ITEM> table;
    ITEM *a = table.insert("a");
    ITEM *b = table.insert("b");
    table.insert("c");
    a->payload = 7;
    table.remove(a);
    table.remove(b);
    table.remove(b);  // already removed: no effect
    table.remove(nullptr);
    EXPECT_FALSE(a->live());
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table.free_count(), 2);
    EXPECT_EQ(table.find("a"), nullptr);
    EXPECT_STREQ(table.at(0)->name(), "c");
    ITEM *reused = table.insert("d");
    EXPECT_EQ(reused, b);
    EXPECT_EQ(reused->payload, 0);  // a recycled entry starts fresh
    EXPECT_EQ(table.insert("e"), a);
    EXPECT_STREQ(table.at(2)->name(), "e");
    table.clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.free_count(), 3);
}

TEST(HashListDeathTest, NullNameIsAFatalAssertion)
{
    HASHLIST<ITEM> table;
    EXPECT_DEATH(table.insert(nullptr), "V != NULL");
}

}  // namespace
