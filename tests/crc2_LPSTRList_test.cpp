// The string list: its two blocks and their growth, the uniqueness index, and running out of memory.
#include "harness.h"

#include "crc_fixtures.h"
#include "btree.h"
#include "crc2_LPSTRList.h"
#include "sysname.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Every index gives back its string, offsets strictly increase, nothing lies past the blocks' ends, and the
// pool behind the strings is still zero.
void expect_holds(LPSTRList &list, const std::vector<std::string> &model) {
    ASSERT_EQ(model.size(), list.link.counted);
    ASSERT_LE(list.link.counted * sizeof(DWORD), list.link.alloced);
    ASSERT_LE(list.string.counted, list.string.alloced);
    DWORD used = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(used, list.link.data[i]) << i;
        ASSERT_NE(nullptr, list.get((int)i));
        ASSERT_EQ(model[i], list.get((int)i)) << i;
        used += (DWORD)model[i].size() + 1;
    }
    ASSERT_EQ(used, list.string.counted);
    for (DWORD i = list.string.counted; i < list.string.alloced; ++i)
        ASSERT_EQ(0, list.string.data[i]) << "pool byte " << i;
    for (DWORD i = list.link.counted; i < list.link.alloced / sizeof(DWORD); ++i)
        ASSERT_EQ(0u, list.link.data[i]) << "table entry " << i;
    EXPECT_EQ(nullptr, list.get((int)list.link.counted));
    EXPECT_EQ(nullptr, list.get(-1));
}

TEST(LPSTRList, StartsEmptyAndTheFirstAddAllocatesBothBlocks) {
    LPSTRList list(65536, 1024);
    EXPECT_EQ(nullptr, list.string.data);
    EXPECT_EQ(nullptr, list.link.data);
    EXPECT_EQ(0u, list.string.alloced);
    EXPECT_EQ(0u, list.link.alloced);
    EXPECT_EQ(nullptr, list.get(0));
    ASSERT_NE(nullptr, list.tree);
    EXPECT_EQ(-1, list.tree->mode);
    EXPECT_EQ(1024u, list.tree->grow_pages);

    EXPECT_EQ(0, list.add("abc"));
    EXPECT_EQ(65536u, list.string.alloced);
    EXPECT_EQ(4096u, list.link.alloced);
    EXPECT_EQ(4u, list.string.counted);
    expect_holds(list, {"abc"});
}

TEST(LPSTRList, EmptyStringIsOneNulByte) {
    LPSTRList list(65536, 1024);
    EXPECT_EQ(0, list.add("a"));
    EXPECT_EQ(1, list.add(""));
    EXPECT_EQ(2, list.add_unique(""));
    EXPECT_EQ(2, list.add_unique(""));
    EXPECT_EQ(3, list.add("b"));
    expect_holds(list, {"a", "", "", "b"});
}

TEST(LPSTRList, TableGrowsBeforeThe1025thString) {
    LPSTRList list(65536, 1024);
    std::vector<std::string> model;
    for (int i = 0; i < 1024; ++i) {
        model.push_back(std::to_string(i));
        ASSERT_EQ(i, list.add(model.back().c_str()));
    }
    EXPECT_EQ(4096u, list.link.alloced);
    model.push_back("1024");
    EXPECT_EQ(1024, list.add_unique("1024"));
    EXPECT_EQ(8192u, list.link.alloced);
    expect_holds(list, model);
}

TEST(LPSTRList, PoolGrowsByItsStepAndKeepsEveryString) {
    LPSTRList list(65536, 1024);
    std::vector<std::string> model;
    std::string name(99, 'n'); // 100 bytes with its NUL
    while (list.string.alloced <= 65536) {
        name[0] = (char)('A' + model.size() % 26);
        model.push_back(name);
        ASSERT_EQ((int)model.size() - 1, list.add(name.c_str()));
    }
    EXPECT_EQ(131072u, list.string.alloced);
    expect_holds(list, model);
}

// Both blocks grow by their step, and by half their size once that is more: a block grown by a fixed step
// alone is copied again and again as a list of a million names fills it.
TEST(LPSTRList, BlocksGrowByTheirStepThenByHalf) {
    LPSTRList list(65536, 1024);
    std::vector<DWORD> table_sizes, pool_sizes;
    std::string name(99, 'n');
    for (int i = 0; i < 9000; ++i) {
        list.add(name.c_str());
        if (table_sizes.empty() || table_sizes.back() != list.link.alloced)
            table_sizes.push_back(list.link.alloced);
        if (pool_sizes.empty() || pool_sizes.back() != list.string.alloced)
            pool_sizes.push_back(list.string.alloced);
    }
    EXPECT_EQ((std::vector<DWORD>{4096, 8192, 12288, 18432, 27648, 41472}), table_sizes);
    EXPECT_EQ((std::vector<DWORD>{65536, 131072, 196608, 294912, 442368, 663552, 995328}), pool_sizes);
}

// One step alone could not hold a string longer than the step: the pool grows by as many whole steps as it
// takes, and never holds a string past its end.
TEST(LPSTRList, StringLongerThanThePoolStepFits) {
    LPSTRList list(16, 4);
    std::vector<std::string> model = {"short", std::string(100, 'x'), "s", std::string(40, 'y')};
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ((int)i, list.add_unique(model[i].c_str()));
    expect_holds(list, model);
}

TEST(LPSTRList, AddUniqueGivesTheEarlierIndexAndChangesNothing) {
    LPSTRList list(65536, 1024);
    EXPECT_EQ(0, list.add_unique("C:\\a\\"));
    EXPECT_EQ(1, list.add_unique("C:\\b\\"));
    EXPECT_EQ(2, list.add_unique("C:\\A\\")) << "letter case makes another string";
    DWORD pool = list.string.counted;
    DWORD count = list.link.counted;
    DWORD compared = list.numstrcmp;
    EXPECT_EQ(0, list.add_unique("C:\\a\\"));
    EXPECT_EQ(2, list.add_unique("C:\\A\\"));
    EXPECT_EQ(pool, list.string.counted);
    EXPECT_EQ(count, list.link.counted);
    EXPECT_LT(compared, list.numstrcmp);
    expect_holds(list, {"C:\\a\\", "C:\\b\\", "C:\\A\\"});
}

// The locale's order calls the half-width voiced marks equal to the full-width ones: the list still keeps
// each text (UTF-8, as the runs hold names) once, and its order between them is their bytes', the same both
// ways round.
TEST(LPSTRList, TextsTheLocaleCallsEqualStayApart) {
    struct Pair {
        const char *cp932[2];
        const char *utf8[2];
    } pairs[] = {{{"C:\\xﾞ\\", "C:\\x゛\\"}, {u8"C:\\xﾞ\\", u8"C:\\x゛\\"}},
                 {{"C:\\xﾟ\\", "C:\\x゜\\"}, {u8"C:\\xﾟ\\", u8"C:\\x゜\\"}}};
    for (const Pair &pair : pairs) {
        SCOPED_TRACE(pair.cp932[0]);
        ASSERT_EQ(0, lstrcmpA(pair.cp932[0], pair.cp932[1])) << "the locale no longer calls them equal";
        LPSTRList list(65536, 1024);
        EXPECT_EQ(0, list.add_unique(pair.utf8[0]));
        EXPECT_EQ(1, list.add_unique(pair.utf8[1]));
        EXPECT_EQ(0, list.add_unique(pair.utf8[0]));
        EXPECT_EQ(1, list.add_unique(pair.utf8[1]));
        expect_holds(list, {pair.utf8[0], pair.utf8[1]});
        EXPECT_GT(0, order_names(pair.utf8[1], pair.utf8[0])) << "U+309x sorts before U+FF9x";
        EXPECT_LT(0, order_names(pair.utf8[0], pair.utf8[1]));
        EXPECT_EQ(0, order_names(pair.utf8[0], pair.utf8[0]));
    }
    EXPECT_GT(0, order_names("C:\\a\\", "C:\\A\\")) << "the locale's order stands where it decides";
}

// add and add_unique mixed against a model: a plain add may repeat a string, add_unique never stores one
// that add_unique stored before.
TEST(LPSTRList, MixedAddsMatchTheModel) {
    LPSTRList list(256, 8); // small steps: many growths that move the blocks
    std::vector<std::string> model;
    std::map<std::string, int> unique_index;
    std::mt19937 rng(1024);
    for (int i = 0; i < 20000; ++i) {
        std::string s = "d" + std::to_string(rng() % 3000) + "\\表ソ";
        if (rng() % 2) {
            ASSERT_EQ((int)model.size(), list.add(s.c_str()));
            model.push_back(s);
            continue;
        }
        auto it = unique_index.find(s);
        int index = list.add_unique(s.c_str());
        if (it != unique_index.end()) {
            ASSERT_EQ(it->second, index);
        } else {
            ASSERT_EQ((int)model.size(), index);
            unique_index[s] = index;
            model.push_back(s);
        }
    }
    expect_holds(list, model);
}

TEST(LPSTRList, InfoWritesTheSevenCounters) {
    LPSTRList list(65536, 1024);
    list.add_unique("b");
    list.add_unique("a");
    LogCapture log;
    EXPECT_EQ(0, list.info());
    EXPECT_EQ((std::vector<std::string>{"this->string.nextaloc = 65536", "this->string.alloced  = 65536",
                                        "this->string.counted  = 4", "this->link.nextaloc   = 1024",
                                        "this->link.alloced    = 4096", "this->link.counted    = 2",
                                        "this->numstrcmp       = 2"}),
              log.bodies());
}

// Memory running out at each block: the call fails with its lines, and the strings held before stay intact.
TEST(LPSTRList, AllocationFailuresLeaveTheHeldStrings) {
    struct Case {
        int strings_before;
        int length;          // of every string
        int successes_first; // allocations that succeed before the one that fails
        bool unique;
        const char *call;
    } cases[] = {
        {0, 5, 0, false, "::GlobalAllocでエラー"},
        {0, 5, 0, true, "::GlobalAllocでエラー"}, // the table
        {0, 5, 1, false, "::GlobalAllocでエラー"},
        {0, 5, 1, true, "::GlobalAllocでエラー"}, // the pool
        {1024, 5, 0, false, "::GlobalReAllocでエラー"},
        {1024, 5, 0, true, "::GlobalReAllocでエラー"}, // table
        {648, 100, 0, false, "::GlobalReAllocでエラー"},
        {648, 100, 0, true, "::GlobalReAllocでエラー"}, // pool
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.strings_before) + (c.unique ? " unique " : " add ") +
                     std::to_string(c.successes_first));
        LPSTRList list(65536, 1024);
        std::vector<std::string> model;
        for (int i = 0; i <= c.strings_before; ++i) {
            std::string s = std::to_string(i);
            s.resize(c.length, 'p');
            if (i == c.strings_before) {
                DWORD pool_size = list.string.alloced;
                DWORD table_size = list.link.alloced;
                LogCapture log;
                heap_fail_after(c.successes_first);
                EXPECT_EQ(-1, c.unique ? list.add_unique(s.c_str()) : list.add(s.c_str()));
                std::vector<std::string> lines = {err_body(ERROR_NOT_ENOUGH_MEMORY, c.call)};
                if (c.unique)
                    lines.push_back("ERROR:メモリalloc");
                EXPECT_EQ(lines, log.bodies());
                EXPECT_EQ(pool_size, list.string.alloced);
                EXPECT_EQ(c.successes_first ? 4096u : table_size, list.link.alloced);
                break;
            }
            ASSERT_EQ(i, list.add_unique(s.c_str()));
            model.push_back(s);
        }
        expect_holds(list, model);
        EXPECT_EQ((int)model.size(), list.add_unique("after")) << "the list goes on once memory is back";
    }
}

// A uniqueness index that cannot take the string: the string is taken back out, so that it can never be
// stored twice, and the list goes on working for plain adds.
TEST(LPSTRList, IndexWithoutPagesRefusesAddUniqueAndKeepsTheListConsistent) {
    heap_fail_after(0); // the tree's page block
    LPSTRList list(65536, 1024);
    ASSERT_NE(nullptr, list.tree);
    ASSERT_EQ(nullptr, list.tree->pages);
    EXPECT_EQ(0, list.add("kept"));
    LogCapture log;
    EXPECT_EQ(-1, list.add_unique("C:\\dir\\"));
    EXPECT_EQ((std::vector<std::string>{"空きページがありません", "ERROR:btreeエラー"}), log.bodies());
    expect_holds(list, {"kept"});
    EXPECT_EQ(1, list.add("next"));
    expect_holds(list, {"kept", "next"});
}

} // namespace
