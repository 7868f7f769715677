// A compact list of strings known by index (0, 1, 2, ... in the order added): the strings back to back in one
// growable pool, a table of their pool offsets, and a B-tree of indexes that keeps add_unique from storing a
// string twice.
#pragma once

#include <windows.h>

class btree;

class LPSTRList {
public:
    btree *tree; // the uniqueness index; owned
    struct {
        char *data;     // NUL-terminated strings back to back
        DWORD nextaloc; // growth step in bytes
        DWORD alloced;  // block size as the allocator reports it
        DWORD counted;  // bytes in use: where the next string goes
    } string;
    struct {
        DWORD *data;    // pool offset of each string, in index order
        DWORD nextaloc; // growth step in entries
        DWORD alloced;  // block size in bytes as the allocator reports it
        DWORD counted;  // strings held: the index the next one gets
    } link;
    DWORD numstrcmp; // string comparisons made for add_unique

    LPSTRList(DWORD string_step, DWORD link_step);
    ~LPSTRList();
    int add(const char *text);        // the new index, or -1 when memory runs out
    int add_unique(const char *text); // the index of the equal string held or the new one, or -1
    char *get(int index);             // null for an index not held; valid until the next add
    int info();

    static int compare_strings(int a, int b, void *list);

private:
    LPSTRList(const LPSTRList &);
    LPSTRList &operator=(const LPSTRList &);
    int reserve(const char *text);
    int append(const char *text);
    void withdraw_last();
};
