// An ordered in-memory index of 32-bit keys: pages of 256 entries side by side in one growable global-heap
// block, linked by page index. The owner's comparison decides the order; keys are indexes of the owner's
// items.
#pragma once

#include <windows.h>

const int BTREE_PAGE_ENTRIES = 256;
const DWORD BTREE_DATA = 0x10000;  // a leaf entry holding a key
const DWORD BTREE_CHILD = 0x20000; // an internal entry; the low 16 bits are the child's page index
const DWORD BTREE_MAX_PAGES = 0x10000;

struct btree_entry {
    DWORD ref; // 0 empty, BTREE_DATA, or BTREE_CHILD + page
    int key;
};

struct btree_page {
    int count;  // occupied entries, always the first ones; every slot behind them is zero
    int parent; // -1 for the root
    btree_entry entries[BTREE_PAGE_ENTRIES];
};

// Negative, 0 or positive as the stored key sorts before, equal to or after the key being placed.
typedef int (*btree_compare_fn)(int stored, int placed, void *user);

class btree {
public:
    UINT grow_pages;
    UINT page_count;
    int mode; // -1: unique keys; anything else: equal keys allowed
    int root;
    btree_page *pages;
    void *user;
    btree_compare_fn compare;

    btree(int mode, UINT grow_pages);
    ~btree();
    int set_compare(btree_compare_fn compare, void *user);
    // 1 inserted; 2 (unique mode) an equal key is stored, *existing gets it; 0 no page could be had.
    int insert(int key, int *existing);
    // Writes every key in ascending order; out must have room for every key inserted.
    int walk(int *out);

private:
    UINT scan_from; // no page below it is free: pages are never freed, so first fit may start here

    btree(const btree &);
    btree &operator=(const btree &);
    int alloc_page();
    int grow_block(UINT min_free);
    int reserve_split_pages(int leaf);
    int insert_entry(int page, int position, DWORD ref, int key);
    bool search(int key, int *page, int *position);
    int insert_at(int page, int position, int key, DWORD ref);
    void walk_page(int page, int *out);
};
