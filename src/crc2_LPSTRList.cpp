// The string list: directory paths and file names of a file list, stored compactly and known by index.
#include "veltdup.h"

#include "btree.h"
#include "crc2_LPSTRList.h"
#include "sysname.h"

#include <new>

static const UINT s_tree_grow_pages = 1024;

LPSTRList::LPSTRList(DWORD string_step, DWORD link_step) : tree(NULL), string(), link(), numstrcmp(0) {
    string.nextaloc = string_step ? string_step : 1;
    link.nextaloc = link_step ? link_step : 1;
    tree = new (std::nothrow) btree(-1, s_tree_grow_pages);
    if (tree)
        tree->set_compare(compare_strings, this);
}

LPSTRList::~LPSTRList() {
    heap_free(string.data);
    heap_free(link.data);
    delete tree;
}

// Makes room for one more offset and for the string with its NUL. 0, or -1 with the block as it was.
int LPSTRList::reserve(const char *text) {
    // Sizes in whole entries: the next offset must lie entirely inside the block.
    if ((SIZE_T)(link.counted + 1) * sizeof(DWORD) > link.alloced) {
        SIZE_T want = grown_size(link.alloced / sizeof(DWORD), link.nextaloc) * sizeof(DWORD);
        DWORD *grown = (DWORD *)heap_grow_logged(link.data, want);
        if (!grown)
            return -1;
        link.data = grown;
        link.alloced = (DWORD)heap_size(grown);
    }
    SIZE_T length = lstrlenA(text);
    if (length + string.counted + 2 < string.alloced)
        return 0;
    // Then by whole steps, as many as the string needs: one growth alone would leave a string longer than the
    // step running past the end of the pool.
    SIZE_T want = grown_size(string.alloced, string.nextaloc);
    while (length + string.counted + 2 >= want)
        want += string.nextaloc;
    char *grown = (char *)heap_grow_logged(string.data, want);
    if (!grown)
        return -1;
    string.data = grown;
    string.alloced = (DWORD)heap_size(grown);
    return 0;
}

// After a successful reserve: stores the string under the next index.
int LPSTRList::append(const char *text) {
    int index = (int)link.counted;
    DWORD length = lstrlenA(text);
    link.data[index] = string.counted;
    ++link.counted;
    CopyMemory(string.data + string.counted, text, length + 1);
    string.counted += length + 1;
    return index;
}

// Takes the last string back out: the pool and the table are as they were before it came.
void LPSTRList::withdraw_last() {
    --link.counted;
    DWORD offset = link.data[link.counted];
    ZeroMemory(string.data + offset, string.counted - offset);
    string.counted = offset;
    link.data[link.counted] = 0;
}

int LPSTRList::add(const char *text) {
    if (!text) {
        TraceLog.log("引数がNULL");
        return -1;
    }
    if (reserve(text) != 0)
        return -1;
    return append(text);
}

int LPSTRList::add_unique(const char *text) {
    if (!text) {
        TraceLog.log("引数がNULL");
        return -1;
    }
    if (reserve(text) != 0) {
        TraceLog.log("ERROR:メモリalloc");
        return -1;
    }
    int index = append(text);
    int existing = -1;
    int rc = tree ? tree->insert(index, &existing) : 0;
    if (rc == 2) {
        withdraw_last();
        return existing;
    }
    if (rc == 0) {
        // A string outside the index could be stored a second time later: take it back out.
        TraceLog.log("ERROR:btreeエラー");
        withdraw_last();
        return -1;
    }
    return index;
}

char *LPSTRList::get(int index) {
    if ((DWORD)index >= link.counted)
        return NULL;
    return string.data + link.data[index];
}

int LPSTRList::info() {
    TraceLog.log("this->string.nextaloc = %d", (int)string.nextaloc);
    TraceLog.log("this->string.alloced  = %d", (int)string.alloced);
    TraceLog.log("this->string.counted  = %d", (int)string.counted);
    TraceLog.log("this->link.nextaloc   = %d", (int)link.nextaloc);
    TraceLog.log("this->link.alloced    = %d", (int)link.alloced);
    TraceLog.log("this->link.counted    = %d", (int)link.counted);
    TraceLog.log("this->numstrcmp       = %d", (int)numstrcmp);
    return 0;
}

// The locale's case-sensitive order, so C:\A\ and C:\a\ are two strings. The locale only orders: it calls
// some different texts equal (the half-width voiced mark and the full-width one), and two folders taken for
// one would have the files of one looked up in the other; order_names decides those by their bytes.
int LPSTRList::compare_strings(int a, int b, void *list) {
    LPSTRList *self = (LPSTRList *)list;
    ++self->numstrcmp;
    return order_names(self->get(a), self->get(b));
}
