// The paged B-tree, checked like a model checker: a sorted std::vector is the model, and after inserts the
// walk must equal it and every page invariant must hold.
#include "harness.h"

#include "crc_fixtures.h"
#include "btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

int compare_ints(int stored, int placed, void *) {
    return stored < placed ? -1 : stored > placed ? 1 : 0;
}

// Keys that share a tens digit compare equal: the tree must hand back the stored key, not the new one.
int compare_tens(int stored, int placed, void *) {
    return compare_ints(stored / 10, placed / 10, NULL);
}

std::vector<int> walk_all(btree &t, size_t n) {
    std::vector<int> out(n + 8, -7);
    t.walk(out.data());
    for (size_t i = n; i < out.size(); ++i)
        if (out[i] != -7)
            ADD_FAILURE() << "walk wrote past the keys it holds, at " << i;
    out.resize(n);
    return out;
}

// Checks one subtree; returns its smallest and largest key and its leaf depth.
std::string check_page(const btree &t, int page, int parent, std::vector<char> &seen, int *smallest,
                       int *largest, int *depth) {
    std::string where = "page " + std::to_string(page) + ": ";
    if (page < 0 || (UINT)page >= t.page_count)
        return where + "index outside the block";
    if (seen[page])
        return where + "reached twice";
    seen[page] = 1;
    const btree_page &p = t.pages[page];
    if (p.parent != parent)
        return where + "parent " + std::to_string(p.parent) + ", expected " + std::to_string(parent);
    if (p.count < 1 || p.count > BTREE_PAGE_ENTRIES)
        return where + "count " + std::to_string(p.count);
    for (int i = p.count; i < BTREE_PAGE_ENTRIES; ++i)
        if (p.entries[i].ref != 0 || p.entries[i].key != 0)
            return where + "slot " + std::to_string(i) + " behind count is not zero";
    bool leaf = p.entries[0].ref == BTREE_DATA;
    for (int i = 0; i < p.count; ++i) {
        DWORD ref = p.entries[i].ref;
        if (leaf ? ref != BTREE_DATA : (ref & ~0xFFFFu) != BTREE_CHILD)
            return where + "entry " + std::to_string(i) + " of the wrong kind";
    }
    if (leaf) {
        for (int i = 1; i < p.count; ++i)
            if (p.entries[i - 1].key > p.entries[i].key)
                return where + "leaf keys out of order at " + std::to_string(i);
        *smallest = p.entries[0].key;
        *largest = p.entries[p.count - 1].key;
        *depth = 1;
        return "";
    }
    int child_depth = -1;
    for (int i = 0; i < p.count; ++i) {
        int sub_smallest, sub_largest, sub_depth;
        std::string fault = check_page(t, (int)(p.entries[i].ref & 0xFFFF), page, seen, &sub_smallest,
                                       &sub_largest, &sub_depth);
        if (!fault.empty())
            return fault;
        if (i == 0) {
            *smallest = sub_smallest;
            child_depth = sub_depth;
        } else {
            if (p.entries[i].key != sub_smallest)
                return where + "separator " + std::to_string(i) + " is not its subtree's smallest key";
            if (sub_smallest < *largest)
                return where + "subtrees out of order at " + std::to_string(i);
            if (sub_depth != child_depth)
                return where + "leaves at different depths";
        }
        *largest = sub_largest;
    }
    *depth = child_depth + 1;
    return "";
}

// "" when every page invariant holds, else the first fault found.
std::string tree_fault(const btree &t) {
    if (!t.pages)
        return "no page block";
    std::vector<char> seen(t.page_count, 0);
    const btree_page &r = t.pages[t.root];
    if (r.entries[0].ref == 0) {
        if (t.root != 0 || r.count != 0)
            return "empty tree with a moved or counted root";
    } else {
        if (r.entries[0].ref == BTREE_DATA)
            return "a tree holding keys must have an internal root";
        int smallest, largest, depth;
        std::string fault = check_page(t, t.root, -1, seen, &smallest, &largest, &depth);
        if (!fault.empty())
            return fault;
    }
    // Pages outside the tree are free and all zero: nothing is lost to the walk.
    for (UINT i = 0; i < t.page_count; ++i) {
        if (seen[i])
            continue;
        const char *bytes = (const char *)&t.pages[i];
        if (std::any_of(bytes, bytes + sizeof(btree_page), [](char c) { return c != 0; }))
            return "page " + std::to_string(i) + " is outside the tree but not empty";
    }
    return "";
}

int pages_in_use(const btree &t) {
    int n = 0;
    for (UINT i = 1; i < t.page_count; ++i)
        n += t.pages[i].entries[0].ref != 0;
    return n;
}

std::vector<char> block_bytes(const btree &t) {
    const char *p = (const char *)t.pages;
    return std::vector<char>(p, p + t.page_count * sizeof(btree_page));
}

TEST(BTree, FirstInsertMakesRootAndLeafOnly) {
    for (int mode : {-1, 0}) {
        btree t(mode, 1024);
        t.set_compare(compare_ints, NULL);
        int existing = -5;
        EXPECT_EQ(1, t.insert(42, &existing));
        EXPECT_EQ(-5, existing);
        EXPECT_EQ(1024u, t.page_count);
        EXPECT_EQ(0, t.root);
        EXPECT_EQ(1, t.pages[0].count);
        EXPECT_EQ(-1, t.pages[0].parent);
        EXPECT_EQ(BTREE_CHILD + 1, t.pages[0].entries[0].ref);
        EXPECT_EQ(1, t.pages[1].count);
        EXPECT_EQ(0, t.pages[1].parent);
        EXPECT_EQ(BTREE_DATA, t.pages[1].entries[0].ref);
        EXPECT_EQ(42, t.pages[1].entries[0].key);
        EXPECT_EQ(1, pages_in_use(t));
        EXPECT_EQ("", tree_fault(t));
        EXPECT_EQ(std::vector<int>{42}, walk_all(t, 1));
    }
}

TEST(BTree, WalkOfAnEmptyTreeWritesNothing) {
    btree t(0, 1024);
    t.set_compare(compare_ints, NULL);
    EXPECT_EQ(0, t.walk(NULL)); // nothing may be written, so no array at all is fine
    EXPECT_TRUE(walk_all(t, 0).empty());
    EXPECT_EQ("", tree_fault(t));
}

// A full leaf takes a 257th key: the page keeps 128 and the new page right behind it gets 128, one of them
// taking the new key, whichever half it falls in.
TEST(BTree, FullLeafSplitsInto128And129) {
    struct Case {
        int new_key;
        int left_count, right_count;
    } cases[] = {{-1, 129, 128}, {253, 129, 128}, {255, 128, 129}, {1000, 128, 129}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.new_key);
        btree t(0, 1024);
        t.set_compare(compare_ints, NULL);
        std::vector<int> model;
        for (int k = 0; k < 512; k += 2) {
            ASSERT_EQ(1, t.insert(k, NULL));
            model.push_back(k);
        }
        ASSERT_EQ(256, t.pages[1].count);
        ASSERT_EQ(1, pages_in_use(t));
        ASSERT_EQ(1, t.insert(c.new_key, NULL));
        model.push_back(c.new_key);
        std::sort(model.begin(), model.end());
        EXPECT_EQ(c.left_count, t.pages[1].count);
        EXPECT_EQ(c.right_count, t.pages[2].count);
        EXPECT_EQ(2, t.pages[0].count);
        EXPECT_EQ(BTREE_CHILD + 2, t.pages[0].entries[1].ref);
        EXPECT_EQ("", tree_fault(t));
        EXPECT_EQ(model, walk_all(t, model.size()));
    }
}

// Ascending keys fill the root with 256 children; the next split grows a new root holding exactly two.
TEST(BTree, RootSplitAddsALevel) {
    btree t(0, 1024);
    t.set_compare(compare_ints, NULL);
    int k = 0;
    while (t.pages[0].count < BTREE_PAGE_ENTRIES)
        ASSERT_EQ(1, t.insert(k++, NULL));
    ASSERT_EQ(0, t.root);
    ASSERT_EQ("", tree_fault(t));
    while (t.root == 0)
        ASSERT_EQ(1, t.insert(k++, NULL));
    const btree_page &r = t.pages[t.root];
    EXPECT_EQ(2, r.count);
    EXPECT_EQ(-1, r.parent);
    EXPECT_EQ(BTREE_CHILD + 0, r.entries[0].ref);
    EXPECT_EQ(t.root, t.pages[0].parent);
    int second = (int)(r.entries[1].ref & 0xFFFF);
    EXPECT_EQ(t.root, t.pages[second].parent);
    EXPECT_EQ(t.pages[second].entries[0].key, r.entries[1].key);
    EXPECT_EQ(BTREE_CHILD, t.pages[second].entries[0].ref & ~0xFFFFu) << "the new level is internal";
    EXPECT_EQ("", tree_fault(t));
    std::vector<int> model(k);
    for (int i = 0; i < k; ++i)
        model[i] = i;
    EXPECT_EQ(model, walk_all(t, k));
}

TEST(BTree, BlockGrowsWhenPages1To1023AreInUse) {
    btree t(-1, 1024);
    t.set_compare(compare_ints, NULL);
    int k = 0;
    int existing;
    while (t.page_count == 1024)
        ASSERT_EQ(1, t.insert(k++, &existing));
    EXPECT_EQ(2048u, t.page_count);
    // First fit: the growth came only once pages 1..1023 were all taken, and its first page was handed out.
    for (UINT i = 1; i < t.page_count; ++i)
        ASSERT_EQ(i <= 1024, t.pages[i].entries[0].ref != 0) << "page " << i;
    EXPECT_EQ("", tree_fault(t));
    std::vector<int> model(k);
    for (int i = 0; i < k; ++i)
        model[i] = i;
    EXPECT_EQ(model, walk_all(t, k));
}

TEST(BTree, UniqueModeHandsBackTheStoredKeyAndChangesNothing) {
    btree t(-1, 1024);
    t.set_compare(compare_tens, NULL);
    int existing = 0;
    for (int k : {53, 10, 99, 31})
        ASSERT_EQ(1, t.insert(k, &existing));
    std::vector<char> before = block_bytes(t);
    for (int k : {57, 50, 19, 90, 38}) {
        existing = -1;
        EXPECT_EQ(2, t.insert(k, &existing)) << k;
        EXPECT_EQ(k / 10 == 5 ? 53 : k / 10 == 1 ? 10 : k / 10 == 9 ? 99 : 31, existing) << k;
    }
    EXPECT_TRUE(before == block_bytes(t));
    EXPECT_EQ((std::vector<int>{10, 31, 53, 99}), walk_all(t, 4));
}

TEST(BTree, EqualKeysAreStoredEveryTime) {
    btree t(0, 1024);
    t.set_compare(compare_ints, NULL);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(1, t.insert(7, NULL));
    EXPECT_EQ(std::vector<int>(1000, 7), walk_all(t, 1000));
    EXPECT_EQ("", tree_fault(t));
}

// A leaf whose upper half holds only the key its right sibling starts with splits: the new page belongs right
// behind it, not behind the sibling (which also holds greater keys).
TEST(BTree, SplitPageLandsRightBehindItsOldPageAmongEqualKeys) {
    btree t(0, 1024);
    t.set_compare(compare_ints, NULL);
    std::vector<int> model;
    auto add = [&](int k, int times) {
        for (int i = 0; i < times; ++i) {
            ASSERT_EQ(1, t.insert(k, NULL));
            model.insert(std::upper_bound(model.begin(), model.end(), k), k);
        }
    };
    add(50, 257); // two leaves of 50s
    add(90, 1);   // the second leaf now also holds a greater key
    add(10, 128); // the first leaf fills with smaller keys in front and splits
    EXPECT_EQ(3, t.pages[0].count);
    EXPECT_EQ("", tree_fault(t));
    EXPECT_EQ(model, walk_all(t, model.size()));
}

// Random inserts against the model: both modes, few and many distinct keys (long runs of equal keys across
// pages), and small growth steps so that the block moves many times under the tree.
TEST(BTree, RandomInsertsMatchTheSortedModel) {
    struct Case {
        int mode;
        UINT grow_pages;
        int inserts;
        int key_range;
        int check_every;
    } cases[] = {
        {0, 1024, 3000, 1 << 30, 7},     {-1, 1024, 3000, 1 << 30, 7},
        {-1, 2, 3000, 2500, 1},          {0, 3, 3000, 20, 1},
        {0, 1, 40000, 300, 997},         {-1, 7, 80000, 1 << 30, 4999},
        {0, 1024, 80000, 1 << 30, 9973},
    };
    std::mt19937 rng(20051024);
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " grow " + std::to_string(c.grow_pages) + " range " +
                     std::to_string(c.key_range));
        btree t(c.mode, c.grow_pages);
        t.set_compare(compare_ints, NULL);
        std::vector<int> model;
        std::uniform_int_distribution<int> key(0, c.key_range - 1);
        for (int i = 1; i <= c.inserts; ++i) {
            int k = key(rng);
            int existing = -1;
            auto at = std::lower_bound(model.begin(), model.end(), k);
            bool held = at != model.end() && *at == k;
            if (c.mode == -1 && held) {
                ASSERT_EQ(2, t.insert(k, &existing));
                ASSERT_EQ(k, existing);
            } else {
                ASSERT_EQ(1, t.insert(k, &existing));
                model.insert(at, k);
            }
            if (i % c.check_every == 0 || i == c.inserts) {
                ASSERT_EQ("", tree_fault(t)) << "after insert " << i;
                ASSERT_EQ(model, walk_all(t, model.size())) << "after insert " << i;
            }
        }
    }
}

TEST(BTree, ConstructionWithoutABlockLeavesATreeThatRefusesEveryInsert) {
    LogCapture log;
    heap_fail_after(0);
    btree t(-1, 1024);
    EXPECT_EQ(NULL, t.pages);
    EXPECT_EQ(0u, t.page_count);
    t.set_compare(compare_ints, NULL);
    int existing = -3;
    EXPECT_EQ(0, t.insert(1, &existing));
    EXPECT_EQ(0, t.insert(2, &existing));
    EXPECT_EQ(-3, existing);
    EXPECT_TRUE(walk_all(t, 0).empty());
    EXPECT_EQ((std::vector<std::string>{err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalAllocでエラー"),
                                        "空きページがありません", "空きページがありません"}),
              log.bodies());
}

TEST(BTree, EmptyTreeThatGetsNoLeafStaysEmpty) {
    btree t(0, 1); // only the root page: the first leaf needs a growth
    t.set_compare(compare_ints, NULL);
    LogCapture log;
    heap_fail_after(0);
    EXPECT_EQ(0, t.insert(5, NULL));
    EXPECT_EQ(1u, t.page_count);
    EXPECT_EQ("", tree_fault(t));
    EXPECT_TRUE(walk_all(t, 0).empty());
    EXPECT_EQ(std::vector<std::string>{err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalReAllocでエラー")},
              log.bodies());
    EXPECT_EQ(1, t.insert(5, NULL));
    EXPECT_EQ(2u, t.page_count);
    EXPECT_EQ(std::vector<int>{5}, walk_all(t, 1));
}

// A split that cannot get its pages leaves the tree exactly as it was, at any level and whichever growth
// fails, and the same insert succeeds once memory is back. With one page per growth the block is always full.
TEST(BTree, FailedSplitLeavesTheTreeUnchanged) {
    struct Case {
        bool full_root; // else a two-level tree with one full leaf
        int new_key;
        int growths_that_succeed;
    } cases[] = {
        {false, 1 << 30, 0}, {false, -1, 0}, {true, 1 << 30, 0}, {true, 1 << 30, 1}, {true, 1 << 30, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.full_root) + " " + std::to_string(c.new_key) + " " +
                     std::to_string(c.growths_that_succeed));
        btree t(0, 1);
        t.set_compare(compare_ints, NULL);
        std::vector<int> model;
        auto last_leaf = [&t]() {
            const btree_page &r = t.pages[t.root];
            return (int)(r.entries[r.count - 1].ref & 0xFFFF);
        };
        do {
            ASSERT_EQ(1, t.insert((int)model.size(), NULL));
            model.push_back((int)model.size());
        } while (t.pages[last_leaf()].count < BTREE_PAGE_ENTRIES ||
                 (c.full_root && t.pages[t.root].count < BTREE_PAGE_ENTRIES));
        ASSERT_EQ(0, t.root);
        std::vector<char> before = block_bytes(t);
        UINT pages_before = t.page_count;

        LogCapture log;
        heap_fail_after(c.growths_that_succeed);
        EXPECT_EQ(0, t.insert(c.new_key, NULL));
        EXPECT_EQ(pages_before + c.growths_that_succeed, t.page_count);
        std::vector<char> after = block_bytes(t);
        before.resize(after.size(), 0); // pages the failed insert added stay free and zero
        EXPECT_TRUE(before == after) << "the failed insert changed the tree";
        EXPECT_EQ((std::vector<std::string>{err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalReAllocでエラー"),
                                            "空きページがありません"}),
                  log.bodies());
        EXPECT_EQ("", tree_fault(t));
        EXPECT_EQ(model, walk_all(t, model.size()));

        ASSERT_EQ(1, t.insert(c.new_key, NULL));
        model.insert(std::lower_bound(model.begin(), model.end(), c.new_key), c.new_key);
        if (c.full_root)
            EXPECT_NE(0, t.root) << "the root split";
        else
            EXPECT_EQ(2, t.pages[0].count) << "the leaf split";
        EXPECT_EQ("", tree_fault(t));
        EXPECT_EQ(model, walk_all(t, model.size()));
    }
}

// Page indexes carry the entry kind in bits 16 and 17, so the block stops at 65536 pages: the last growth is
// cut to that size and the next page request fails cleanly instead of corrupting refs.
TEST(BTree, BlockNeverGrowsPast65536Pages) {
    btree t(-1, 60000);
    t.set_compare(compare_ints, NULL);
    for (UINT i = 1; i < t.page_count; ++i)
        t.pages[i].entries[0].ref = BTREE_DATA; // stand-ins for pages in use
    EXPECT_EQ(1, t.insert(5, NULL));
    EXPECT_EQ(65536u, t.page_count);
    EXPECT_EQ(BTREE_CHILD + 60000, t.pages[0].entries[0].ref);

    ZeroMemory(&t.pages[0], sizeof(btree_page)); // an empty tree again, with every page taken
    for (UINT i = 60001; i < t.page_count; ++i)
        t.pages[i].entries[0].ref = BTREE_DATA;
    LogCapture log;
    EXPECT_EQ(0, t.insert(6, NULL));
    EXPECT_EQ(65536u, t.page_count);
    EXPECT_EQ(0u, t.pages[0].entries[0].ref);
    EXPECT_EQ(std::vector<std::string>{"ページ数が上限(65536)に達しました"}, log.bodies());
}

} // namespace
