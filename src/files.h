// The file list of one run: every file below a directory as a compact record, the sums the runs report, and
// the sort that groups files of identical content.
#pragma once

#include <windows.h>

#include "btree.h"
#include "crc2_LPSTRList.h"
#include "textbuf.h"

// Fourteen 32-bit words. attributes .. size_lo are the first nine words of the file's WIN32_FIND_DATA.
struct filerec {
    int dir;  // index in files::dirs
    int name; // index in files::names
    DWORD attributes;
    FILETIME creation_time;
    FILETIME last_access_time;
    FILETIME last_write_time;
    DWORD size_hi;
    DWORD size_lo;
    int has_crc; // 1 when crc holds the file's CRC-32
    DWORD crc;
    int group; // duplicate group number, 0 for none
};

class run_context;

class tools {};

const int FIND_CANCELLED = 2;

class files : public tools {
public:
    LPSTRList *dirs;  // directory paths ending in a backslash, each stored once; owned
    LPSTRList *names; // file names, one per record in record order, then names the runs add; owned
    filerec *records;
    DWORD all_size_hi, all_size_lo;
    DWORD nocrc_size_hi, nocrc_size_lo;
    int nocrc_count;
    int *sorted; // record indexes in sorted order, record_count of them; null until find_duplicates
    btree tree;
    int record_step;
    DWORD record_bytes;
    DWORD record_count;
    int skipped_count;     // names the code page cannot hold, left out: files, and folders not entered
    int windows_own_count; // items Windows keeps for itself, left alone: files, and folders not entered
    run_context *context;  // the polls of the run the list serves; null: every 1000th file, as designed

    explicit files(int record_step, run_context *context = NULL);
    ~files();
    int file_count();
    int scan(const char *directory, int recurse); // 0
    int add(const char *path, const WIN32_FIND_DATAA *found);
    int add(const char *path, const WIN32_FIND_DATAW *found);
    static int compare_records(int a, int b, void *list);
    // 0 with sorted holding every record index exactly once; 1 (sorted null) when it cannot be allocated;
    // FIND_CANCELLED when a poll of the run's context said stop (the groups then are not complete).
    int find_duplicates();
    void log_totals() const; // what scan found, as both runs report it

private:
    files(const files &);
    files &operator=(const files &);
    int scan_into(path_buf &path, size_t prefix, int recurse);
    int add_found(const char *path, const DWORD *found);
    void sort_without_tree();
    bool keep_window_alive(DWORD done);
    path_buf dir_scratch_; // the folder of the path being added
};
