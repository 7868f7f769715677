// The reports the runs write beside the program ("duplicate.txt", "crccheck.txt"): where they go, what they
// hold and in which encoding.
#pragma once

#include <windows.h>

class report_file {
public:
    // The file beside the program; without a usable path (logged, with what the program does without) the
    // lines are kept but nothing is written and there is nothing to offer.
    report_file(const char *file_name, const char *going_without);
    ~report_file();
    report_file(const report_file &) = delete;
    report_file &operator=(const report_file &) = delete;
    // One line of UTF-8 parts (null parts are skipped), ended with CR LF. A line that cannot be stored is
    // logged.
    void add(const char *a, const char *b = NULL, const char *c = NULL, const char *d = NULL);
    // Replaces the file with the lines added (none: an empty file). Code page 932, as the reports always
    // were, when it holds every line exactly; otherwise the whole file is UTF-8 with a byte-order mark, which
    // Notepad and Japanese spreadsheets read right.
    void write();
    const char *path() const { return path_; } // code page 932, like the program's own path; empty: none

private:
    char path_[520];
    char *data_;
    SIZE_T used_;
};
