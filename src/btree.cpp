// The paged B-tree: ordered index of the string lists (unique keys) and sorter of the file list.
#include "veltdup.h"

#include "btree.h"

static const int s_half = BTREE_PAGE_ENTRIES / 2;

// One running output position for every walk of every tree: walks never overlap (one thread, no callbacks).
static int s_walk_pos;

btree::btree(int mode, UINT grow_pages)
    : grow_pages(grow_pages), page_count(0), mode(mode), root(0), pages(NULL), user(NULL), compare(NULL),
      scan_from(1) {
    if (this->grow_pages == 0)
        this->grow_pages = 1;
    if (this->grow_pages > BTREE_MAX_PAGES)
        this->grow_pages = BTREE_MAX_PAGES;
    pages = (btree_page *)heap_alloc((SIZE_T)this->grow_pages * sizeof(btree_page));
    if (!pages) {
        // Left without a block: every insert fails cleanly and a walk writes nothing.
        TraceLog.log_error(GetLastError(), "::GlobalAllocでエラー");
        return;
    }
    page_count = this->grow_pages;
}

btree::~btree() {
    heap_free(pages);
}

int btree::set_compare(btree_compare_fn compare, void *user) {
    this->compare = compare;
    this->user = user;
    return 0;
}

// Grows the block until at least min_free new pages exist; the number added, or 0 with the block as it was.
// The entry kind lives in bits 16 and 17 of a ref, so no page index may reach 65536.
int btree::grow_block(UINT min_free) {
    UINT added = 0;
    while (added < min_free) {
        UINT target = page_count + grow_pages;
        if (target > BTREE_MAX_PAGES)
            target = BTREE_MAX_PAGES;
        if (target <= page_count) {
            TraceLog.log("ページ数が上限(%d)に達しました", (int)BTREE_MAX_PAGES);
            return 0;
        }
        btree_page *grown = (btree_page *)heap_grow(pages, (SIZE_T)target * sizeof(btree_page));
        if (!grown) {
            TraceLog.log_error(GetLastError(), "::GlobalReAllocでエラー");
            return 0;
        }
        pages = grown;
        added += target - page_count;
        page_count = target;
    }
    return (int)added;
}

// First fit from page 1 (page 0 is the first root and is never handed out). The scan starts at the lowest
// page that can still be free, which gives the same page as a scan from 1 without reading every page in use
// on each split: that made inserting sorted keys cost time in proportion to the pages squared.
int btree::alloc_page() {
    for (UINT i = scan_from; i < page_count; ++i)
        if (pages[i].entries[0].ref == 0) {
            scan_from = i;
            return (int)i;
        }
    UINT first_new = page_count;
    if (!grow_block(1))
        return 0;
    scan_from = first_new;
    return (int)first_new;
}

// Makes sure the splits an insert into this leaf will cause can all get their pages, so that an insert either
// completes or leaves the tree exactly as it was. 1 when they can, 0 when the block cannot grow far enough.
int btree::reserve_split_pages(int leaf) {
    UINT need = 0;
    for (int p = leaf; pages[p].count == BTREE_PAGE_ENTRIES; p = pages[p].parent) {
        ++need;
        if (pages[p].parent == -1) {
            ++need; // the new root
            break;
        }
    }
    UINT free_pages = 0;
    for (UINT i = scan_from; i < page_count && free_pages < need; ++i)
        if (pages[i].entries[0].ref == 0)
            ++free_pages;
    if (free_pages >= need)
        return 1;
    return grow_block(need - free_pages) ? 1 : 0;
}

int btree::insert_entry(int page, int position, DWORD ref, int key) {
    btree_page *p = &pages[page];
    if (p->count >= BTREE_PAGE_ENTRIES)
        return 1;
    MoveMemory(&p->entries[position + 1], &p->entries[position], (p->count - position) * sizeof(btree_entry));
    p->entries[position].ref = ref;
    p->entries[position].key = key;
    ++p->count;
    return 0;
}

// Descends into the last child whose smallest key is not greater than key, and in the leaf stops at the first
// entry that does not sort before key. The first entry of an internal page stands below every key.
// Entries of a page are in ascending order, so both searches halve the page instead of walking it: the
// same position as a walk from the left, with about 8 comparisons instead of up to 256 (a comparison of
// directory paths costs most of a microsecond under Wine).
bool btree::search(int key, int *page, int *position) {
    int p = root;
    while (pages[p].entries[0].ref & BTREE_CHILD) {
        // The last child whose smallest key is not greater than key; the first entry is never compared.
        const btree_entry *e = pages[p].entries;
        int lo = 1, hi = pages[p].count;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (compare(e[mid].key, key, user) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        p = (int)(e[lo - 1].ref & 0xFFFF);
    }
    // The first entry of the leaf that does not sort before key.
    const btree_entry *e = pages[p].entries;
    int lo = 0, hi = pages[p].count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compare(e[mid].key, key, user) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *page = p;
    *position = lo;
    return lo < pages[p].count && compare(e[lo].key, key, user) == 0;
}

static int child_slot(const btree_page *parent, int child) {
    for (int i = 0; i < parent->count; ++i)
        if (parent->entries[i].ref == BTREE_CHILD + (DWORD)child)
            return i;
    return -1;
}

// Page pointers are taken again after every alloc_page: growing may move the block.
int btree::insert_at(int page, int position, int key, DWORD ref) {
    int parent = pages[page].parent;
    if (position == 0 && parent != -1) {
        int slot = child_slot(&pages[parent], page);
        if (slot >= 0)
            pages[parent].entries[slot].key = key;
    }
    if (pages[page].count < BTREE_PAGE_ENTRIES) {
        insert_entry(page, position, ref, key);
        return 1;
    }

    int added = alloc_page();
    if (!added) {
        TraceLog.log("空きページがありません");
        return 0;
    }
    btree_page *old_page = &pages[page];
    btree_page *new_page = &pages[added];
    CopyMemory(new_page->entries, &old_page->entries[s_half], s_half * sizeof(btree_entry));
    ZeroMemory(&old_page->entries[s_half], s_half * sizeof(btree_entry));
    old_page->count = s_half;
    new_page->count = s_half;
    new_page->parent = parent;
    if (position < s_half)
        insert_entry(page, position, ref, key);
    else
        insert_entry(added, position - s_half, ref, key);
    if (new_page->entries[0].ref & BTREE_CHILD)
        for (int i = 0; i < new_page->count; ++i)
            pages[new_page->entries[i].ref & 0xFFFF].parent = added;

    if (parent == -1) {
        int new_root = alloc_page();
        if (!new_root) {
            TraceLog.log("空きページがありません");
            return 0;
        }
        btree_page *r = &pages[new_root];
        r->entries[0].ref = BTREE_CHILD + (DWORD)page;
        r->entries[0].key = pages[page].entries[0].key;
        r->entries[1].ref = BTREE_CHILD + (DWORD)added;
        r->entries[1].key = pages[added].entries[0].key;
        r->count = 2;
        r->parent = -1;
        pages[page].parent = new_root;
        pages[added].parent = new_root;
        root = new_root;
        return 1;
    }

    // The new page goes right behind the page that split. Placing it by comparing keys would put it behind
    // every sibling whose smallest key equals its own, and with equal keys allowed such a sibling may also
    // hold greater keys, which would then come out of the walk before the new page's.
    int slot = child_slot(&pages[parent], page);
    return insert_at(parent, slot + 1, pages[added].entries[0].key, BTREE_CHILD + (DWORD)added);
}

int btree::insert(int key, int *existing) {
    if (!pages) {
        TraceLog.log("空きページがありません");
        return 0;
    }
    if (pages[root].entries[0].ref == 0) {
        int leaf = alloc_page();
        if (!leaf)
            return 0;
        btree_page *r = &pages[root];
        r->entries[0].ref = BTREE_CHILD + (DWORD)leaf;
        r->entries[0].key = key;
        r->count = 1;
        r->parent = -1;
        btree_page *l = &pages[leaf];
        l->entries[0].ref = BTREE_DATA;
        l->entries[0].key = key;
        l->count = 1;
        l->parent = root;
        return 1;
    }
    int page, position;
    bool found = search(key, &page, &position);
    if (mode == -1 && found) {
        if (existing)
            *existing = pages[page].entries[position].key;
        return 2;
    }
    if (!reserve_split_pages(page)) {
        TraceLog.log("空きページがありません");
        return 0;
    }
    return insert_at(page, position, key, BTREE_DATA);
}

void btree::walk_page(int page, int *out) {
    const btree_page *p = &pages[page];
    for (int i = 0; i < p->count; ++i) {
        if (p->entries[i].ref & BTREE_CHILD)
            walk_page((int)(p->entries[i].ref & 0xFFFF), out);
        else if (p->entries[i].ref & BTREE_DATA)
            out[s_walk_pos++] = p->entries[i].key;
    }
}

int btree::walk(int *out) {
    s_walk_pos = 0;
    if (pages)
        walk_page(root, out);
    return 0;
}
