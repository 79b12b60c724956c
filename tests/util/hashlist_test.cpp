/*
 * Checks HASHLIST, a name-keyed table of entries derived from HASH_ENTRY, together with the
 * hash_name function. Each test builds its own table, inserts names and then checks lookups,
 * positional access by insertion order, removal with entries recycled through a free list, growth
 * of the buckets and moves. Lookups are expected to ignore ASCII case and to return the most
 * recently inserted of equal names, and positional order is expected to stay insertion order
 * through removals and growth. A death test checks that a null name stops the process with an
 * assertion message.
 */
#include "util/hashlist.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Test entry: the payload lets a test tell which of several equally named entries a lookup
// returned, and whether a recycled entry was reset.
struct ITEM : HASH_ENTRY {
    int payload = 0;
};

// Builds names that differ only in their last six digits: %06d zero-pads, so 42 ends in 000042,
// and the 32-byte buffer holds the 21 characters plus the terminator.
std::string model_name(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "QUENDRIS-MODEL-%06d", number);
    return name;
}

TEST(HashName, HashesTheWholeNameInAnyCase)
{
    // The empty name hashes to 0, which the insertion test below checks again through an entry
    // named by the empty string.
    EXPECT_EQ(hash_name(""), 0u);
    EXPECT_EQ(hash_name("IP"), hash_name("iP"));
    EXPECT_EQ(hash_name("quendris-model-000001"), hash_name("QUENDRIS-MODEL-000001"));
    EXPECT_NE(hash_name("IPx"), hash_name("ip"));
    // Case folding is expected for ASCII letters only, so these two pairs of non-ASCII bytes must
    // hash apart.
    EXPECT_NE(hash_name("\xE9\xE8"), hash_name("\xC9\xC8")); // only ASCII letters fold
    // Names that share all but their last characters land in many different buckets.
    constexpr int NAMES = 100000;
    // A 17-bit mask gives 131072 buckets; the 100000 names with a shared prefix must fill more
    // than 50000 of them, which fails if the trailing digits are weakly mixed into the hash.
    constexpr uint32_t MASK = (1u << 17) - 1;
    std::set<uint32_t> buckets;
    for (int i = 0; i < NAMES; ++i)
        buckets.insert(hash_name(model_name(i).c_str()) & MASK);
    EXPECT_GT(buckets.size(), NAMES / 2u);
}

TEST(HashList, FindsNamesWithoutRegardToCaseAndPrefersTheNewest)
{
    HASHLIST<ITEM> table;
    table.insert("IP")->payload = 1;
    EXPECT_EQ(table.find("ip")->payload, 1);
    EXPECT_EQ(table.find("Ip")->payload, 1);
    // A name equal but for case is added as a separate entry, not a replacement: count becomes 2
    // and find returns the newer one.
    table.insert("iP")->payload = 2;
    EXPECT_EQ(table.find("IP")->payload, 2);
    EXPECT_EQ(table.count(), 2);
    // Only whole names match, so a prefix or a longer name finds nothing.
    EXPECT_EQ(table.find("I"), nullptr);
    EXPECT_EQ(table.find("IPX"), nullptr);
    ITEM *empty = table.insert("");
    EXPECT_EQ(empty->hash(), 0u);
    EXPECT_EQ(table.find(""), empty);
}

TEST(HashList, KeepsInsertionOrderAcrossBucketsAndPositionalAccess)
{
    HASHLIST<ITEM> table;
    const char *names[] = {"zeta", "alpha", "ab", "ba", "mid", "x"};
    for (const char *name : names)
        table.insert(name);
    // A second pass checks that reading by position leaves the order unchanged.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < table.count(); ++i)
            EXPECT_STREQ(table.at(i)->name(), names[i]);
    // Jumping back to earlier positions after a full forward walk must still return the right
    // entries.
    EXPECT_STREQ(table.at(3)->name(), "ba");  // out of cursor order
    EXPECT_STREQ(table.at(1)->name(), "alpha");
    // Positions outside 0 to count-1 give null.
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
    // Removing an entry twice or removing null is expected to be ignored, so count stays 1 and the
    // free list holds 2.
    table.remove(b);  // already removed: no effect
    table.remove(nullptr);
    EXPECT_FALSE(a->live());
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table.free_count(), 2);
    EXPECT_EQ(table.find("a"), nullptr);
    EXPECT_STREQ(table.at(0)->name(), "c");
    // The free list is last in, first out: b was removed after a, so d reuses b's storage and e
    // then reuses a's.
    ITEM *reused = table.insert("d");
    EXPECT_EQ(reused, b);
    EXPECT_EQ(reused->payload, 0);  // a recycled entry starts fresh
    EXPECT_EQ(table.insert("e"), a);
    // A reused entry joins the end of the insertion order, giving c, d, e.
    EXPECT_STREQ(table.at(2)->name(), "e");
    table.clear();
    EXPECT_EQ(table.count(), 0);
    // clear puts all three live entries on the free list.
    EXPECT_EQ(table.free_count(), 3);
}

TEST(HashList, GrowsWithItsEntriesAndKeepsOrderAndTheNewestName)
{
    HASHLIST<ITEM> table;
    // find on a table that never had an insertion must give null.
    EXPECT_EQ(table.find("anything"), nullptr); // before the first insertion
    constexpr int NAMES = 50000;
    std::vector<std::string> order = {"twin"};
    table.insert("twin")->payload = -1;
    for (int i = 0; i < NAMES; ++i) {
        order.push_back(model_name(i));
        table.insert(order.back().c_str())->payload = i;
        // A case variant of the first name is inserted midway, at position NAMES/2 + 2 of the
        // order, and must stay the newer twin through later bucket rebuilds.
        if (i == NAMES / 2) {
            order.push_back("TWIN");
            table.insert("TWIN")->payload = -2;
        }
    }
    EXPECT_EQ(table.count(), NAMES + 2);
    // The bucket count must stay between one and four times the entry count: for 50002 entries,
    // between 50002 and 200008.
    EXPECT_GE(table.bucket_count(), static_cast<uint32_t>(table.count()));
    EXPECT_LE(table.bucket_count(), 4u * static_cast<uint32_t>(table.count()));
    // Rebuilding the buckets kept the newer of two equal names in front.
    EXPECT_EQ(table.find("Twin")->payload, -2);
    for (int i = 0; i < NAMES; i += 97)
        EXPECT_EQ(table.find(model_name(i).c_str())->payload, i);
    EXPECT_EQ(table.find(model_name(NAMES).c_str()), nullptr);
    std::string lower = model_name(1234);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The lowercased name still finds the entry, since matching ignores ASCII case.
    EXPECT_EQ(table.find(lower.c_str())->payload, 1234);

    // Insertion order is untouched by the growth.
    std::vector<std::string> walked;
    for (int i = 0; i < table.count(); ++i)
        walked.push_back(table.at(i)->name());
    EXPECT_EQ(walked, order);

    // Removing the newer twin uncovers the older one; a cleared table finds nothing.
    table.remove(table.find("twin"));
    EXPECT_EQ(table.find("TWIN")->payload, -1);
    table.clear();
    EXPECT_EQ(table.find(model_name(7).c_str()), nullptr);
    // One entry was already free after the removal; clear adds the other NAMES + 1 live ones.
    EXPECT_EQ(table.free_count(), NAMES + 2);
    // An insertion after clear must be found, even though the same name was just reported missing.
    ITEM *again = table.insert(model_name(7).c_str());
    EXPECT_EQ(table.find(model_name(7).c_str()), again);
}

TEST(HashList, AMoveHandsOverEntriesOrderAndFreeList)
{
    HASHLIST<ITEM> table;
    table.insert("a")->payload = 1;
    ITEM *gone = table.insert("gone");
    table.insert("b")->payload = 2;
    table.remove(gone);
    // Move construction carries over the entries, their order and the one freed entry.
    HASHLIST<ITEM> moved(std::move(table));
    EXPECT_EQ(moved.find("A")->payload, 1);
    EXPECT_STREQ(moved.at(1)->name(), "b");
    EXPECT_EQ(moved.free_count(), 1);
    HASHLIST<ITEM> assigned;
    assigned.insert("old");
    // Move assignment replaces the target's contents: its own entry is no longer found and the
    // count is the source's.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.find("old"), nullptr);
    EXPECT_EQ(assigned.find("b")->payload, 2);
    EXPECT_EQ(assigned.count(), 2);
}

TEST(HashListDeathTest, NullNameIsAFatalAssertion)
{
    HASHLIST<ITEM> table;
    // EXPECT_DEATH matches the text against what the dying process writes to stderr, so the
    // assertion message must contain V != NULL.
    EXPECT_DEATH(table.insert(nullptr), "V != NULL");
}

}  // namespace
